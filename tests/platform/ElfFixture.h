#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <QByteArray>

namespace kz::test {

// A minimal little-endian ELF file: header, the given sections' contents, a
// section-name table and the section header table (in that order), so that
// tests can make program files with any version section and then damage
// them.
struct ElfSectionSpec {
    QByteArray name;
    QByteArray contents;
    // SHT_PROGBITS; SHT_NOBITS (8) marks a section that takes no room in the
    // file, although its contents are still written at its offset.
    std::uint32_t type = 1;
};
struct ElfLayout {
    bool bits32 = false; // ELFCLASS32 headers instead of ELFCLASS64
    // The section count and the name table's index kept in section 0, as in
    // files with more sections than the header's 16-bit fields can count.
    bool extendedNumbering = false;
};
QByteArray MakeElf(const std::vector<ElfSectionSpec>& sections, ElfLayout layout = {});

// Offsets of the 64-bit header fields tests damage.
constexpr int kElfShoffOffset = 0x28;     // 8 bytes: section header table offset
constexpr int kElfShentsizeOffset = 0x3A; // 2 bytes
constexpr int kElfShnumOffset = 0x3C;     // 2 bytes
constexpr int kElfShstrndxOffset = 0x3E;  // 2 bytes
constexpr int kElfHeaderSize = 64;
constexpr int kElfSectionHeaderSize = 64;

// Writes a little-endian value of size bytes at offset.
void PutLittleEndian(QByteArray& bytes, int offset, quint64 value, int size);
quint64 GetLittleEndian(const QByteArray& bytes, int offset, int size);

} // namespace kz::test
