#pragma once

// Builds a version record in the layout VerQueryValue reads. Everything here
// is constexpr, so that a program can build its own record at compile time
// and place it in its version section:
//
//   constexpr std::size_t kSize = BuildVersionRecord(kContent).size();
//   [[gnu::used, gnu::retain, gnu::section(KZ_VERSION_SECTION)]]
//   const auto kRecord = VersionRecordArray<kSize>(kContent);
//
// Tests call the same functions at run time to make records of their own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "VersionInfo.h"

namespace kz::platform {

struct VersionString {
    std::u16string_view key;
    std::u16string_view value;
};

struct VersionRecordContent {
    VS_FIXEDFILEINFO fixed{};
    // Name of the one string table, language and code page in hexadecimal
    // (u"040904E4"); when empty the record has no "StringFileInfo".
    std::u16string_view stringTable;
    std::span<const VersionString> strings;
    // The "VarFileInfo\Translation" entry.
    std::uint16_t language = 0x0409;
    std::uint16_t codePage = 0x04E4;
};

namespace version_record_detail {

using Bytes = std::vector<std::uint8_t>;

constexpr void PutWord(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

constexpr void PutDword(Bytes& out, std::uint32_t value) {
    PutWord(out, static_cast<std::uint16_t>(value & 0xFFFF));
    PutWord(out, static_cast<std::uint16_t>(value >> 16));
}

constexpr void PadTo4(Bytes& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// One block: header, null-terminated key, value and children, each value and
// child starting on a four-byte boundary. The length covers no padding after
// the last part. Blocks start aligned, so alignment within a block is
// alignment within the record.
constexpr Bytes MakeBlock(std::u16string_view key, std::uint16_t type, std::uint16_t valueLength,
                          const Bytes& value, const std::vector<Bytes>& children) {
    Bytes out;
    PutWord(out, 0); // length, patched below
    PutWord(out, valueLength);
    PutWord(out, type);
    for (const char16_t unit : key)
        PutWord(out, static_cast<std::uint16_t>(unit));
    PutWord(out, 0);
    if (!value.empty()) {
        PadTo4(out);
        out.insert(out.end(), value.begin(), value.end());
    }
    for (const Bytes& child : children) {
        PadTo4(out);
        out.insert(out.end(), child.begin(), child.end());
    }
    if (out.size() > 0xFFFF)
        throw std::length_error("version record block longer than 65535 bytes");
    out[0] = static_cast<std::uint8_t>(out.size() & 0xFF);
    out[1] = static_cast<std::uint8_t>(out.size() >> 8);
    return out;
}

constexpr Bytes MakeText(std::u16string_view key, std::u16string_view text) {
    Bytes value;
    for (const char16_t unit : text)
        PutWord(value, static_cast<std::uint16_t>(unit));
    PutWord(value, 0);
    return MakeBlock(key, 1, static_cast<std::uint16_t>(text.size() + 1), value, {});
}

constexpr Bytes FixedBytes(const VS_FIXEDFILEINFO& f) {
    Bytes out;
    for (const std::uint32_t word :
         {f.dwSignature, f.dwStrucVersion, f.dwFileVersionMS, f.dwFileVersionLS,
          f.dwProductVersionMS, f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags, f.dwFileOS,
          f.dwFileType, f.dwFileSubtype, f.dwFileDateMS, f.dwFileDateLS})
        PutDword(out, word);
    return out;
}

} // namespace version_record_detail

constexpr std::vector<std::uint8_t> BuildVersionRecord(const VersionRecordContent& content) {
    using namespace version_record_detail;
    std::vector<Bytes> children;
    if (!content.stringTable.empty()) {
        std::vector<Bytes> strings;
        for (const VersionString& entry : content.strings)
            strings.push_back(MakeText(entry.key, entry.value));
        const Bytes table = MakeBlock(content.stringTable, 1, 0, {}, strings);
        children.push_back(MakeBlock(u"StringFileInfo", 1, 0, {}, {table}));
    }
    Bytes translation;
    PutWord(translation, content.language);
    PutWord(translation, content.codePage);
    const Bytes var = MakeBlock(u"Translation", 0, 4, translation, {});
    children.push_back(MakeBlock(u"VarFileInfo", 1, 0, {}, {var}));
    return MakeBlock(u"VS_VERSION_INFO", 0, sizeof(VS_FIXEDFILEINFO), FixedBytes(content.fixed),
                     children);
}

// The record as an array of its exact size N, for placing in a section.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> VersionRecordArray(const VersionRecordContent& content) {
    const auto bytes = BuildVersionRecord(content);
    if (bytes.size() != N)
        throw std::length_error("version record size differs from the array size");
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = bytes[i];
    return out;
}

} // namespace kz::platform
