/*
 * Builds little-endian ELF images in memory for tests, in the 32- or 64-bit class, laid out as
 * header, section contents back to back, section-name table and then the section header table. The
 * two byte-order helpers write and read the multi-byte fields. A per-class layout table supplies
 * the offsets and widths that SectionHeader and MakeElf write through. MakeElf appends the
 * contents first and patches the header's table offset and counts last, because those depend on
 * the file's final size.
 */
#include "ElfFixture.h"

namespace kz::test {

// Writes the low byte first, so 0x1234 with size 2 becomes 0x34 0x12. Bits above size bytes are
// dropped.
void PutLittleEndian(QByteArray& bytes, int offset, quint64 value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Walks from the highest byte down, shifting left each time, so the byte at offset ends up lowest.
// It is the inverse of PutLittleEndian for size up to 8.
quint64 GetLittleEndian(const QByteArray& bytes, int offset, int size) {
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

namespace {

// Where the fields differ between the two classes: offsets into the file
// header and into a section header, and the widths of addresses and sizes.
struct ClassLayout {
    int headerSize, sectionHeaderSize, word;
    int shoff, ehsize, shentsize, shnum, shstrndx;
    int shType, shOffset, shSize, shLink, shAlign;
    unsigned char elfClass;
    quint16 machine;
};
// The 64-bit entries reuse the header's exported offsets, so a test that damages kElfShoffOffset
// and friends hits the very fields MakeElf wrote.
constexpr ClassLayout k64{.headerSize = kElfHeaderSize,
                          .sectionHeaderSize = kElfSectionHeaderSize,
                          .word = 8,
                          .shoff = kElfShoffOffset,
                          .ehsize = 0x34,
                          .shentsize = kElfShentsizeOffset,
                          .shnum = kElfShnumOffset,
                          .shstrndx = kElfShstrndxOffset,
                          .shType = 0x04,
                          .shOffset = 0x18,
                          .shSize = 0x20,
                          .shLink = 0x28,
                          .shAlign = 0x30,
                          .elfClass = 2,
                          .machine = 0x3E}; // x86-64
constexpr ClassLayout k32{.headerSize = 52,
                          .sectionHeaderSize = 40,
                          .word = 4,
                          .shoff = 0x20,
                          .ehsize = 0x28,
                          .shentsize = 0x2E,
                          .shnum = 0x30,
                          .shstrndx = 0x32,
                          .shType = 0x04,
                          .shOffset = 0x10,
                          .shSize = 0x14,
                          .shLink = 0x18,
                          .shAlign = 0x20,
                          .elfClass = 1,
                          .machine = 3}; // i386

// Section type 3 is SHT_STRTAB, used for the section-name table.
constexpr quint32 kStrtab = 3;
constexpr quint16 kExtendedIndex = 0xFFFF; // SHN_XINDEX

// Name is an offset into the section-name table, and address and size fields take the class's word
// width. Alignment is 1 and all other fields stay zero.
QByteArray SectionHeader(const ClassLayout& c, quint32 name, quint32 type, quint64 offset,
                         quint64 size, quint32 link = 0) {
    QByteArray header(c.sectionHeaderSize, '\0');
    PutLittleEndian(header, 0x00, name, 4);
    PutLittleEndian(header, c.shType, type, 4);
    PutLittleEndian(header, c.shOffset, offset, c.word);
    PutLittleEndian(header, c.shSize, size, c.word);
    PutLittleEndian(header, c.shLink, link, 4);
    PutLittleEndian(header, c.shAlign, 1, c.word);
    return header;
}

} // namespace

QByteArray MakeElf(const std::vector<ElfSectionSpec>& sections, ElfLayout layout) {
    const ClassLayout& c = layout.bits32 ? k32 : k64;
    // The header starts zeroed, so every field not set below, such as entry point and program
    // headers, is 0.
    QByteArray file(c.headerSize, '\0');
    file[0] = 0x7F; // the ELF magic
    file[1] = 'E';
    file[2] = 'L';
    file[3] = 'F';
    file[4] = static_cast<char>(c.elfClass);
    file[5] = 1;                       // little-endian
    file[6] = 1;                       // current version
    PutLittleEndian(file, 0x10, 2, 2); // executable
    PutLittleEndian(file, 0x12, c.machine, 2);
    PutLittleEndian(file, 0x14, 1, 4);
    PutLittleEndian(file, c.ehsize, static_cast<quint64>(c.headerSize), 2);

    // The table begins with a NUL so that offset 0 is the empty name, which the null section uses.
    QByteArray names(1, '\0');
    QByteArray headers;
    for (const ElfSectionSpec& section : sections) {
        // Each name's offset is the table's size before it is appended. With sections ".a" and
        // ".b", these are 1 and 4.
        const auto nameOffset = static_cast<quint32>(names.size());
        names += section.name + '\0';
        // The section's offset is the file's size before its contents are appended, so sections
        // follow the header with no padding.
        headers += SectionHeader(c, nameOffset, section.type, static_cast<quint64>(file.size()),
                                 static_cast<quint64>(section.contents.size()));
        file += section.contents;
    }
    const auto nameTableName = static_cast<quint32>(names.size());
    names += QByteArray(".shstrtab") + '\0';
    headers += SectionHeader(c, nameTableName, kStrtab, static_cast<quint64>(file.size()),
                             static_cast<quint64>(names.size()));
    file += names;

    // The count adds the null section and the name table to the given sections. With two sections
    // it is 4, and the name table sits at index 3.
    const auto count = static_cast<quint64>(sections.size() + 2);
    const quint64 nameTable = count - 1;
    // Section 0, the null section, holds the real count and name-table index
    // when the header's fields say to look there.
    headers.prepend(layout.extendedNumbering
                        ? SectionHeader(c, 0, 0, 0, count, static_cast<quint32>(nameTable))
                        : SectionHeader(c, 0, 0, 0, 0));
    // The header table goes at the current end of the file, just after the name table.
    PutLittleEndian(file, c.shoff, static_cast<quint64>(file.size()), c.word);
    PutLittleEndian(file, c.shentsize, static_cast<quint64>(c.sectionHeaderSize), 2);
    // A count of 0 together with SHN_XINDEX as the name-table index sends a reader to section 0
    // for both values.
    PutLittleEndian(file, c.shnum, layout.extendedNumbering ? 0 : count, 2);
    PutLittleEndian(file, c.shstrndx, layout.extendedNumbering ? kExtendedIndex : nameTable, 2);
    file += headers;
    return file;
}

} // namespace kz::test
