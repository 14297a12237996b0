#include "ElfFixture.h"

namespace kz::test {

void PutLittleEndian(QByteArray& bytes, int offset, quint64 value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

quint64 GetLittleEndian(const QByteArray& bytes, int offset, int size) {
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

namespace {

QByteArray SectionHeader(quint32 name, quint32 type, quint64 offset, quint64 size) {
    QByteArray header(kElfSectionHeaderSize, '\0');
    PutLittleEndian(header, 0x00, name, 4);
    PutLittleEndian(header, 0x04, type, 4);
    PutLittleEndian(header, 0x18, offset, 8);
    PutLittleEndian(header, 0x20, size, 8);
    PutLittleEndian(header, 0x30, 1, 8); // alignment
    return header;
}

} // namespace

QByteArray MakeElf(const std::vector<ElfSectionSpec>& sections) {
    constexpr quint32 kProgbits = 1;
    constexpr quint32 kStrtab = 3;
    QByteArray file(kElfHeaderSize, '\0');
    file[0] = 0x7F; // the ELF magic
    file[1] = 'E';
    file[2] = 'L';
    file[3] = 'F';
    file[4] = 2;                          // 64-bit
    file[5] = 1;                          // little-endian
    file[6] = 1;                          // current version
    PutLittleEndian(file, 0x10, 2, 2);    // executable
    PutLittleEndian(file, 0x12, 0x3E, 2); // x86-64
    PutLittleEndian(file, 0x14, 1, 4);
    PutLittleEndian(file, 0x34, kElfHeaderSize, 2);

    QByteArray names(1, '\0');
    QByteArray headers = SectionHeader(0, 0, 0, 0); // the null section
    for (const ElfSectionSpec& section : sections) {
        const auto nameOffset = static_cast<quint32>(names.size());
        names += section.name + '\0';
        headers += SectionHeader(nameOffset, kProgbits, static_cast<quint64>(file.size()),
                                 static_cast<quint64>(section.contents.size()));
        file += section.contents;
    }
    const auto nameTableName = static_cast<quint32>(names.size());
    names += QByteArray(".shstrtab") + '\0';
    headers += SectionHeader(nameTableName, kStrtab, static_cast<quint64>(file.size()),
                             static_cast<quint64>(names.size()));
    file += names;

    const auto count = static_cast<quint64>(sections.size() + 2);
    PutLittleEndian(file, kElfShoffOffset, static_cast<quint64>(file.size()), 8);
    PutLittleEndian(file, kElfShentsizeOffset, kElfSectionHeaderSize, 2);
    PutLittleEndian(file, kElfShnumOffset, count, 2);
    PutLittleEndian(file, kElfShstrndxOffset, count - 1, 2);
    file += headers;
    return file;
}

} // namespace kz::test
