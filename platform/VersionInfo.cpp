#include "VersionInfo.h"

#include <cstring>
#include <optional>
#include <string>

#include <QStringList>

#include "ElfSection.h"

namespace kz::platform {

namespace {

// A record's root length is a 16-bit field, so no record is longer.
constexpr qint64 kMaxRecordSize = 0xFFFF;
constexpr std::size_t kBlockHeaderSize = 6; // length, value length, type
constexpr std::uint16_t kTextValue = 1;

std::uint16_t Word(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::size_t Align4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// One block of a record: where its value and children lie, all offsets from
// the start of the record.
struct Block {
    std::u16string key;
    std::uint16_t valueLength = 0; // characters for text values, else bytes
    bool text = false;
    std::size_t valueOffset = 0;
    std::size_t childrenOffset = 0;
    std::size_t end = 0;
};

// Parses the block at offset, which must lie wholly before limit.
std::optional<Block> ParseBlock(const unsigned char* record, std::size_t offset,
                                std::size_t limit) {
    if (offset > limit || limit - offset < kBlockHeaderSize)
        return std::nullopt;
    const std::size_t length = Word(record + offset);
    if (length < kBlockHeaderSize || length > limit - offset)
        return std::nullopt;
    Block block;
    block.end = offset + length;
    block.valueLength = Word(record + offset + 2);
    const std::uint16_t type = Word(record + offset + 4);
    block.text = type == kTextValue;
    std::size_t at = offset + kBlockHeaderSize;
    for (;; at += 2) {
        if (block.end - at < 2)
            return std::nullopt; // the key runs out of the block
        const std::uint16_t unit = Word(record + at);
        if (unit == 0)
            break;
        block.key.push_back(static_cast<char16_t>(unit));
    }
    const std::size_t valueBytes =
        type == kTextValue ? std::size_t{block.valueLength} * 2 : block.valueLength;
    block.valueOffset = std::min(Align4(at + 2), block.end);
    if (valueBytes > block.end - block.valueOffset)
        return std::nullopt;
    block.childrenOffset = std::min(Align4(block.valueOffset + valueBytes), block.end);
    return block;
}

std::optional<Block> ParseRoot(const unsigned char* record, std::size_t available) {
    if (available < 2)
        return std::nullopt;
    auto root = ParseBlock(record, 0, std::min<std::size_t>(available, Word(record)));
    if (!root || root->key != u"VS_VERSION_INFO")
        return std::nullopt;
    return root;
}

std::optional<Block> FindChild(const unsigned char* record, const Block& parent,
                               const QString& key) {
    std::size_t at = parent.childrenOffset;
    while (at < parent.end) {
        const auto child = ParseBlock(record, at, parent.end);
        if (!child)
            return std::nullopt;
        if (QStringView(child->key).compare(key, Qt::CaseInsensitive) == 0)
            return child;
        at = Align4(child->end);
    }
    return std::nullopt;
}

// The record of a program file, cut to the length its root declares.
std::optional<QByteArray> ReadRecord(const QString& fileName) {
    auto section =
        ReadElfSection(fileName, QByteArrayLiteral(KZ_VERSION_SECTION), kMaxRecordSize + 3);
    if (!section)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(section->constData());
    const auto size = static_cast<std::size_t>(section->size());
    if (!ParseRoot(bytes, size) || Word(bytes) > size)
        return std::nullopt;
    section->truncate(Word(bytes));
    return section;
}

} // namespace

std::uint32_t GetFileVersionInfoSize(const QString& fileName, std::uint32_t* handle) {
    if (handle)
        *handle = 0;
    const auto record = ReadRecord(fileName);
    return record ? static_cast<std::uint32_t>(record->size()) : 0;
}

bool GetFileVersionInfo(const QString& fileName, std::uint32_t /*handle*/, std::uint32_t len,
                        void* data) {
    const auto record = ReadRecord(fileName);
    if (!record || !data || static_cast<std::uint32_t>(record->size()) > len)
        return false;
    std::memcpy(data, record->constData(), static_cast<std::size_t>(record->size()));
    return true;
}

bool VerQueryValue(const void* block, const QString& subBlock, const void** buffer,
                   std::uint32_t* len) {
    if (buffer)
        *buffer = nullptr;
    if (len)
        *len = 0;
    if (!block || !buffer || !len)
        return false;
    const auto* record = static_cast<const unsigned char*>(block);
    auto found = ParseRoot(record, Word(record));
    if (!found)
        return false;
    const QStringList keys = subBlock.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& key : keys) {
        found = FindChild(record, *found, key);
        if (!found)
            return false;
    }
    if (keys.isEmpty() && found->valueLength != sizeof(VS_FIXEDFILEINFO))
        return false; // a root without its fixed part
    // An entry of a string table is text, its length counted in characters;
    // one marked as binary counts bytes, and read as a string it would run
    // past its value.
    if (keys.size() == 3 &&
        keys.front().compare(QStringLiteral("StringFileInfo"), Qt::CaseInsensitive) == 0 &&
        !found->text)
        return false;
    *buffer = record + found->valueOffset;
    *len = found->valueLength;
    return true;
}

QString VersionStringText(const void* value, std::uint32_t len) {
    QString text;
    const auto* units = static_cast<const unsigned char*>(value);
    for (std::uint32_t i = 0; units && i < len; ++i) {
        const std::uint16_t unit = Word(units + 2 * i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace kz::platform
