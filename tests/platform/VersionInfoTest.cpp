/*
 * Tests the version-record reader against records made by the writer: the record linked into this
 * test binary, string lookups by path, records missing entries or damaged in their lengths, and
 * ELF program files with various layouts or broken headers, written to a temporary directory.
 * ReadRecord follows the two-call pattern: first ask for the size, then fetch into a buffer of
 * that size. QueryString wraps VerQueryValue and checks that a failed query clears both outputs.
 * Each table-driven test runs every row and names the failing one.
 */
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ElfFixture.h"
#include "ProgramPath.h"
#include "TestVersionRecord.h"
#include "VersionInfo.h"
#include "VersionRecordWriter.h"

namespace {

using namespace kz::platform;
using kz::test::ElfSectionSpec;
using kz::test::MakeElf;

QByteArray ToBytes(const std::vector<std::uint8_t>& record) {
    return QByteArray(reinterpret_cast<const char*>(record.data()),
                      static_cast<qsizetype>(record.size()));
}

QByteArray TestRecord() {
    return ToBytes(BuildVersionRecord(kz::test::kTestRecordContent));
}

// The string at path, or nothing when the query fails.
std::optional<QString> QueryString(const QByteArray& record, const QString& path) {
    // Sentinel values, so a failed query is seen to set the pointer to null and the length to 0.
    const void* value = reinterpret_cast<const void*>(1);
    std::uint32_t length = 99;
    if (!VerQueryValue(record.constData(), path, &value, &length)) {
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(length, 0u);
        return std::nullopt;
    }
    return VersionStringText(value, length);
}

// Reads a program file's record the way the About box does.
std::optional<QByteArray> ReadRecord(const QString& fileName) {
    // A sentinel, to check that the size query sets the handle to 0.
    std::uint32_t handle = 7;
    const std::uint32_t size = GetFileVersionInfoSize(fileName, &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0)
        return std::nullopt;
    // The buffer is sized from the first call. The second call fails if the size no longer fits.
    QByteArray record(static_cast<qsizetype>(size), '\0');
    if (!GetFileVersionInfo(fileName, 0, size, record.data()))
        return std::nullopt;
    return record;
}

// Each test gets its own temporary directory. Write returns the file's path, and QFile closes when
// Write returns, so the bytes are on disk before they are read.
class VersionFileTest : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir_;
};

TEST(VersionInfo, OwnProgramFileCarriesItsRecord) {
    // Reads this test binary itself. Matching TestRecord shows that the bytes in the linked
    // section equal the writer's output for the same content.
    const auto record = ReadRecord(ProgramFilePath());
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, TestRecord());

    const void* value = nullptr;
    std::uint32_t length = 0;
    // The path "\\" asks for the root's fixed part.
    ASSERT_TRUE(VerQueryValue(record->constData(), QStringLiteral("\\"), &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed.dwFileVersionMS, (2u << 16) | 5u);
    EXPECT_EQ(fixed.dwFileVersionLS, (7u << 16) | 11u);
    EXPECT_EQ(fixed.dwFileType, VFT_APP);

    ASSERT_TRUE(VerQueryValue(record->constData(), QStringLiteral("\\VarFileInfo\\Translation"),
                              &value, &length));
    ASSERT_EQ(length, 4u);
    std::uint32_t translation = 0;
    std::memcpy(&translation, value, 4);
    // The translation is the table name "040904E4" split into two 16-bit halves, 0x0409 stored
    // first. Read as one little-endian 32-bit value, that gives 0x04E40409.
    EXPECT_EQ(translation, 0x04E40409u);
}

TEST(VersionInfo, StringQueries) {
    const QByteArray record = TestRecord();
    struct Case {
        const char* path;
        std::optional<QString> expected;
    };
    // A leading backslash is optional and names match ignoring case. An empty QString means the
    // entry exists with an empty value, while nullopt means the query fails. "FileVersio" shows
    // that a prefix doesn't match, and a path going past a string, a wrong table or a wrong top
    // block all fail.
    const Case cases[] = {
        {"StringFileInfo\\040904E4\\FileVersion", QStringLiteral("2.5.7.11")},
        {"\\StringFileInfo\\040904E4\\FileVersion", QStringLiteral("2.5.7.11")},
        {"stringfileinfo\\040904e4\\FILEVERSION", QStringLiteral("2.5.7.11")},
        {"StringFileInfo\\040904E4\\CompanyName", QStringLiteral("Test Maker")},
        // Spelled "LegalTradeMarks" in the key table, "LegalTrademarks" in records.
        {"StringFileInfo\\040904E4\\LegalTradeMarks", QString()},
        {"StringFileInfo\\040904E4\\OriginalFileName",
         QStringLiteral("platform_version_info_test")},
        {"StringFileInfo\\040904E4\\ProductVersion", std::nullopt},
        {"StringFileInfo\\040904E4\\FileVersio", std::nullopt},
        {"StringFileInfo\\041904B0\\FileVersion", std::nullopt},
        {"StringFileInfo\\040904E4\\FileVersion\\More", std::nullopt},
        {"VarFileInfo\\040904E4\\FileVersion", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueryString(record, QString::fromLatin1(c.path)), c.expected) << c.path;
}

TEST(VersionInfo, RecordsWithoutTheEntryOrTable) {
    std::vector<VersionString> strings;
    for (const VersionString& s : kz::test::TestRecordStrings())
        if (s.key != u"FileVersion")
            strings.push_back(s);
    // Everything but FileVersion is kept, so the other entries must still be found.
    VersionRecordContent noEntry = kz::test::kTestRecordContent;
    noEntry.strings = strings;
    const QByteArray withoutEntry = ToBytes(BuildVersionRecord(noEntry));
    EXPECT_FALSE(
        QueryString(withoutEntry, QStringLiteral("StringFileInfo\\040904E4\\FileVersion")));
    EXPECT_EQ(QueryString(withoutEntry, QStringLiteral("StringFileInfo\\040904E4\\CompanyName")),
              QStringLiteral("Test Maker"));

    VersionRecordContent noTable = kz::test::kTestRecordContent;
    // With an empty table name the record is written without a string table, so even the bare
    // StringFileInfo path fails.
    noTable.stringTable = {};
    const QByteArray withoutTable = ToBytes(BuildVersionRecord(noTable));
    EXPECT_FALSE(
        QueryString(withoutTable, QStringLiteral("StringFileInfo\\040904E4\\FileVersion")));
    EXPECT_FALSE(QueryString(withoutTable, QStringLiteral("StringFileInfo")));
}

TEST(VersionInfo, DamagedRecordsAreRejectedWithoutReadingPastThem) {
    const QByteArray good = TestRecord();
    const QString path = QStringLiteral("StringFileInfo\\040904E4\\FileVersion");
    // Offset of the "StringFileInfo" block: after the 52-byte fixed part.
    const int stringFileInfo = good.indexOf(QByteArray("S\0t\0r\0i\0n\0g\0F", 13)) - 6;
    ASSERT_GT(stringFileInfo, 0);
    const int fileVersion = good.indexOf(QByteArray("F\0i\0l\0e\0V\0e\0r", 13)) - 6;
    ASSERT_GT(fileVersion, stringFileInfo);
    // Returns a copy of the good record with `value` written little-endian over `size` bytes at
    // `offset`.
    auto damaged = [&](int offset, quint64 value, int size) {
        QByteArray bytes = good;
        kz::test::PutLittleEndian(bytes, offset, value, size);
        return bytes;
    };
    // Offset 6 is the first character of the root key. At fileVersion + 2 lies the block's value
    // length, and at + 4 its type, where 0 means binary. Every case must make the FileVersion
    // query fail.
    const std::pair<const char*, QByteArray> cases[] = {
        {"all zeros", QByteArray(good.size(), '\0')},
        {"child longer than its parent", damaged(stringFileInfo, 0xFFF0, 2)},
        {"child of length 0 (must not loop forever)", damaged(stringFileInfo, 0, 2)},
        {"root key not VS_VERSION_INFO", damaged(6, 'X', 1)},
        {"string value longer than its block", damaged(fileVersion + 2, 0x7000, 2)},
        // Its length then counts bytes, and read as characters it runs past
        // the value.
        {"string entry marked as binary data", damaged(fileVersion + 4, 0, 2)},
    };
    for (const auto& [what, record] : cases)
        EXPECT_FALSE(QueryString(record, path)) << what;
}

TEST_F(VersionFileTest, ProgramFilesWithAndWithoutARecord) {
    const QByteArray record = TestRecord();
    // Three sections. With the null section at index 0, the version section is at index 2.
    const QByteArray withRecord = MakeElf({{".text", QByteArray(40, '\x90')},
                                           {KZ_VERSION_SECTION, record},
                                           {".data", QByteArray(8, '\1')}});
    // The section header table's offset, read from the ELF header's 8-byte field.
    const int sectionHeaders =
        static_cast<int>(kz::test::GetLittleEndian(withRecord, kz::test::kElfShoffOffset, 8));

    auto damaged = [&](int offset, quint64 value, int size) {
        QByteArray bytes = withRecord;
        kz::test::PutLittleEndian(bytes, offset, value, size);
        return bytes;
    };
    QByteArray bigEndian = withRecord;
    // Byte 5 of the ELF ident is the data encoding, and 2 means big-endian.
    bigEndian[5] = 2;
    QByteArray recordCut = record;
    // Cutting 10 bytes makes the record's own length larger than the section holding it.
    recordCut.chop(10);
    // Section 2 is the version section; its offset field sits 0x18 into its header.
    const int versionHeader = sectionHeaders + 2 * kz::test::kElfSectionHeaderSize;

    struct Case {
        const char* name;
        QByteArray bytes;
        bool hasRecord;
    };
    // The near-miss names show that the section name must match exactly. Cases that carry a record
    // must read back its bytes unchanged; every other case must yield no record at all.
    const std::vector<Case> cases = {
        {"with-record", withRecord, true},
        {"record-last", MakeElf({{KZ_VERSION_SECTION, record}}), true},
        {"no-section", MakeElf({{".text", QByteArray(40, '\x90')}}), false},
        {"similar-name", MakeElf({{".kz_version2", record}, {".kz_versio", record}}), false},
        {"empty", QByteArray(), false},
        {"not-elf", QByteArray("#!/bin/sh\necho hello\n"), false},
        {"big-endian", bigEndian, false},
        {"garbage-section", MakeElf({{KZ_VERSION_SECTION, QByteArray(200, '\x5A')}}), false},
        {"record-cut-short", MakeElf({{KZ_VERSION_SECTION, recordCut}}), false},
        {"headers-cut-off", withRecord.left(sectionHeaders + 100), false},
        {"header-table-past-end", damaged(kz::test::kElfShoffOffset, 1u << 30, 8), false},
        {"wrong-entry-size", damaged(kz::test::kElfShentsizeOffset, 40, 2), false},
        {"name-table-index-too-big", damaged(kz::test::kElfShstrndxOffset, 9, 2), false},
        {"section-past-end", damaged(versionHeader + 0x18, 1u << 30, 8), false},
        {"section-size-huge", damaged(versionHeader + 0x20, ~0ull, 8), false},
    };
    for (const Case& c : cases) {
        const QString fileName = Write(QString::fromLatin1(c.name), c.bytes);
        const auto read = ReadRecord(fileName);
        EXPECT_EQ(read.has_value(), c.hasRecord) << c.name;
        if (read && c.hasRecord) {
            EXPECT_EQ(*read, record) << c.name;
        }
    }
    // A file that doesn't exist gives size 0, and a null handle pointer is accepted.
    EXPECT_EQ(GetFileVersionInfoSize(dir_.filePath(QStringLiteral("missing")), nullptr), 0u);
}

// A record whose string table holds CompanyName and the given FileVersion
// block, with or without the root's fixed part.
QByteArray RecordWith(bool fixedPart, const version_record_detail::Bytes& fileVersion) {
    using namespace version_record_detail;
    // CompanyName sits before the FileVersion block under test, so it stays readable whatever that
    // block holds.
    const Bytes table =
        MakeBlock(u"040904E4", 1, 0, {}, {MakeText(u"CompanyName", u"Test Maker"), fileVersion});
    const Bytes info = MakeBlock(u"StringFileInfo", 1, 0, {}, {table});
    // Without the fixed part the root's value length is 0.
    if (!fixedPart)
        return ToBytes(MakeBlock(u"VS_VERSION_INFO", 0, 0, {}, {info}));
    return ToBytes(MakeBlock(u"VS_VERSION_INFO", 0, sizeof(VS_FIXEDFILEINFO),
                             FixedBytes(kz::test::kTestRecordContent.fixed), {info}));
}

// A FileVersion block with no value: its key's null ends exactly at the end
// of the block, or, cut by one byte, half of the null lies outside it.
version_record_detail::Bytes KeyAtTheEdge(bool cutByOne) {
    version_record_detail::Bytes block =
        version_record_detail::MakeBlock(u"FileVersion", 1, 0, {}, {});
    // block[0] is the low byte of the block's 16-bit length. One less cuts off the last byte,
    // which is half of the key's two-byte null.
    if (cutByOne)
        block[0] = static_cast<std::uint8_t>(block[0] - 1);
    return block;
}

TEST_F(VersionFileTest, ProgramFileLayouts) {
    const QByteArray record = TestRecord();
    const std::vector<ElfSectionSpec> sections = {{".text", QByteArray(40, '\x90')},
                                                  {KZ_VERSION_SECTION, record}};
    // ELF's SHT_NOBITS section type.
    constexpr std::uint32_t kNoBits = 8;
    struct Case {
        const char* name;
        QByteArray file;
        bool hasRecord;
        bool hasFixedPart;
        std::optional<QString> fileVersion;
    };
    const QString version = QStringLiteral("2.5.7.11");
    const std::vector<Case> cases = {
        {"64-bit", MakeElf(sections), true, true, version},
        {"32-bit", MakeElf(sections, {.bits32 = true}), true, true, version},
        {"64-bit, extended section numbering", MakeElf(sections, {.extendedNumbering = true}), true,
         true, version},
        {"32-bit, extended section numbering",
         MakeElf(sections, {.bits32 = true, .extendedNumbering = true}), true, true, version},
        // The record's bytes lie at the section's offset, but a NOBITS section
        // has no contents in the file.
        {"version section without file contents", MakeElf({{KZ_VERSION_SECTION, record, kNoBits}}),
         false, false, std::nullopt},
        {"root block without its fixed part",
         MakeElf({{KZ_VERSION_SECTION, RecordWith(false, version_record_detail::MakeText(
                                                             u"FileVersion", u"2.5.7.11"))}}),
         true, false, version},
        {"key ending at the very edge of its block",
         MakeElf({{KZ_VERSION_SECTION, RecordWith(true, KeyAtTheEdge(false))}}), true, true,
         QString()},
        {"key one byte longer than its block",
         MakeElf({{KZ_VERSION_SECTION, RecordWith(true, KeyAtTheEdge(true))}}), true, true,
         std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = ReadRecord(Write(QString::fromLatin1(c.name), c.file));
        ASSERT_EQ(read.has_value(), c.hasRecord) << c.name;
        if (!read)
            continue;
        const void* fixed = nullptr;
        std::uint32_t length = 0;
        // With no fixed part the root query fails and the length stays 0.
        EXPECT_EQ(VerQueryValue(read->constData(), QStringLiteral("\\"), &fixed, &length),
                  c.hasFixedPart)
            << c.name;
        EXPECT_EQ(length, c.hasFixedPart ? sizeof(VS_FIXEDFILEINFO) : 0u) << c.name;
        EXPECT_EQ(QueryString(*read, QStringLiteral("StringFileInfo\\040904E4\\FileVersion")),
                  c.fileVersion)
            << c.name;
        // CompanyName must be found in every case that has a record, so a damaged FileVersion
        // never hides its sibling.
        EXPECT_EQ(QueryString(*read, QStringLiteral("StringFileInfo\\040904E4\\CompanyName")),
                  QStringLiteral("Test Maker"))
            << c.name;
    }
}

TEST_F(VersionFileTest, ShortBufferIsLeftUntouched) {
    const QByteArray record = TestRecord();
    const QString fileName =
        Write(QStringLiteral("program"), MakeElf({{KZ_VERSION_SECTION, record}}));
    // A null handle pointer is accepted here as well.
    const std::uint32_t size = GetFileVersionInfoSize(fileName, nullptr);
    ASSERT_EQ(size, static_cast<std::uint32_t>(record.size()));
    std::vector<unsigned char> buffer(size, 0xAB);
    // A buffer one byte short fails, and all `size` bytes keep 0xAB: nothing is written partway.
    EXPECT_FALSE(GetFileVersionInfo(fileName, 0, size - 1, buffer.data()));
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xAB), static_cast<long>(size));
    EXPECT_TRUE(GetFileVersionInfo(fileName, 0, size, buffer.data()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), size), record);
}

} // namespace
