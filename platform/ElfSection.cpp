/*
 * Finds a named section of an ELF file and returns its bytes. ReadElfSection checks the
 * identification bytes (magic, host byte order, current version) and picks the 32- or 64-bit
 * header types. FindSection then reads the file header, the whole section header table and the
 * section-name table, and matches each header's name against the wanted one. Every read goes
 * through ReadAt, which refuses any range that does not lie wholly inside the file.
 */
#include "ElfSection.h"

#include <bit>
#include <cstring>
#include <vector>

#include <QFile>
#include <elf.h>

namespace kz::platform {

namespace {

// Section names are short; a larger name table means a damaged file.
constexpr quint64 kMaxNameTable = 1 << 20;

// Reads size bytes at offset, refusing anything that reaches past the end.
bool ReadAt(QFile& file, quint64 offset, void* target, quint64 size) {
    const auto fileSize = static_cast<quint64>(file.size());
    // Written as size > fileSize - offset so the sum never overflows: in a 100-byte file, offset
    // 90 with size 20 fails since 20 > 10.
    if (offset > fileSize || size > fileSize - offset)
        return false;
    if (!file.seek(static_cast<qint64>(offset)))
        return false;
    return file.read(static_cast<char*>(target), static_cast<qint64>(size)) ==
           static_cast<qint64>(size);
}

std::optional<QByteArray> ReadRange(QFile& file, quint64 offset, quint64 size) {
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (!ReadAt(file, offset, bytes.data(), size))
        return std::nullopt;
    return bytes;
}

template <typename Ehdr, typename Shdr>
std::optional<QByteArray> FindSection(QFile& file, const QByteArray& name, qint64 maxSize) {
    Ehdr header;
    if (!ReadAt(file, 0, &header, sizeof header))
        return std::nullopt;
    // A header size other than the struct's means the table cannot be read as an array of Shdr.
    if (header.e_shoff == 0 || header.e_shentsize != sizeof(Shdr))
        return std::nullopt;
    // When a file has too many sections for the header's 16-bit fields, the
    // real count and name-table index are kept in section 0.
    Shdr first;
    if (!ReadAt(file, header.e_shoff, &first, sizeof first))
        return std::nullopt;
    const quint64 count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    const quint64 nameIndex = header.e_shstrndx == SHN_XINDEX ? first.sh_link : header.e_shstrndx;
    const auto fileSize = static_cast<quint64>(file.size());
    // Each header takes sizeof(Shdr) file bytes, so this bound keeps the vector allocation and
    // count * sizeof(Shdr) from overflowing.
    if (count == 0 || nameIndex >= count || count > fileSize / sizeof(Shdr))
        return std::nullopt;
    std::vector<Shdr> sections(count);
    if (!ReadAt(file, header.e_shoff, sections.data(), count * sizeof(Shdr)))
        return std::nullopt;

    const Shdr& nameTable = sections[nameIndex];
    // SHT_NOBITS sections have no bytes in the file to read.
    if (nameTable.sh_type == SHT_NOBITS || nameTable.sh_size > kMaxNameTable)
        return std::nullopt;
    const auto names = ReadRange(file, nameTable.sh_offset, nameTable.sh_size);
    if (!names)
        return std::nullopt;

    for (const Shdr& section : sections) {
        const quint64 start = section.sh_name;
        // The name must end, with its null, inside the name table.
        if (start + static_cast<quint64>(name.size()) >= static_cast<quint64>(names->size()))
            continue;
        const char* candidate = names->constData() + start;
        if (std::memcmp(candidate, name.constData(), static_cast<size_t>(name.size())) != 0 ||
            candidate[name.size()] != '\0')
            continue;
        // The first header with a matching name decides: if its section has no bytes in the file
        // or is too large, nothing is returned.
        if (section.sh_type == SHT_NOBITS || section.sh_size > static_cast<quint64>(maxSize))
            return std::nullopt;
        return ReadRange(file, section.sh_offset, section.sh_size);
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> ReadElfSection(const QString& path, const QByteArray& name,
                                         qint64 maxSize) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    unsigned char ident[EI_NIDENT];
    if (!ReadAt(file, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    // Headers are read straight into host structs, so other byte orders are refused.
    constexpr unsigned char kHostOrder =
        std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != kHostOrder || ident[EI_VERSION] != EV_CURRENT)
        return std::nullopt;
    switch (ident[EI_CLASS]) {
    case ELFCLASS64:
        return FindSection<Elf64_Ehdr, Elf64_Shdr>(file, name, maxSize);
    case ELFCLASS32:
        return FindSection<Elf32_Ehdr, Elf32_Shdr>(file, name, maxSize);
    default:
        return std::nullopt;
    }
}

} // namespace kz::platform
