// The limits file: amounts, the groups of a hand-written file, and the
// settings record's rules for what lies at its name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "KorvaneErrors.h"
#include "LimitsFile.h"

namespace kz {
namespace {

TEST(DataAmountTest, ReadsNumbersWithTheirUnitsAndRefusesTheRest) {
    const struct {
        const char* text;
        std::optional<DataAmount::TAmount> amount;
    } cases[] = {
        {"50 GB", DataAmount::TAmount{50'000'000'000ULL, "GB"}},
        {"50GB", DataAmount::TAmount{50'000'000'000ULL, "GB"}},
        {" 1.5 gb ", DataAmount::TAmount{1'500'000'000ULL, "GB"}},
        {"700 MiB", DataAmount::TAmount{700ULL * 1024 * 1024, "MiB"}},
        {"1.5 KiB", DataAmount::TAmount{1536, "KiB"}},
        {"2 kB", DataAmount::TAmount{2000, "kB"}},
        {"3 TB", DataAmount::TAmount{3'000'000'000'000ULL, "TB"}},
        {"1 TiB", DataAmount::TAmount{1ULL << 40, "TiB"}},
        {"100 B", DataAmount::TAmount{100, "B"}},
        {"0.000000001 GB", DataAmount::TAmount{1, "GB"}},
        {"9223372036854775807 B", DataAmount::TAmount{0x7FFFFFFFFFFFFFFFULL, "B"}},
        // Refused: a fraction of a byte, past 2^63 - 1, no unit, a unit
        // that is none, signs, exponents, a comma, two numbers.
        {"0.5 B", std::nullopt},
        {"0.001 KiB", std::nullopt},
        {"9223372036854775808 B", std::nullopt},
        {"9223373 TB", std::nullopt},
        {"50", std::nullopt},
        {"50 GX", std::nullopt},
        {"50 Gb/s", std::nullopt},
        {"-5 GB", std::nullopt},
        {"1e9 B", std::nullopt},
        {"1,5 GB", std::nullopt},
        {"1 2 GB", std::nullopt},
        {"", std::nullopt},
    };
    // Each literal is widened from Latin-1 before parsing. The amounts are compared only when both
    // sides hold one, and a mismatch prints the bytes actually read.
    for (const auto& c : cases) {
        const auto read = DataAmount::Parse(QString::fromLatin1(c.text));
        EXPECT_EQ(read.has_value(), c.amount.has_value()) << c.text;
        if (read && c.amount) {
            EXPECT_EQ(*read, *c.amount) << c.text << " read as " << read->Bytes;
        }
    }
}

// Format writes the exact amount in the given unit with as many decimals as it needs. Figure
// rounds to one decimal, half up, and drops a trailing .0: 999,950,000 bytes is 0.99995 GB, which
// becomes "1". Every Format result must parse back to the same bytes.
TEST(DataAmountTest, WritesExactAmountsThatReadBackAndFiguresToOneDecimal) {
    const struct {
        std::uint64_t bytes;
        const char* unit;
        const char* exact;
        const char* figure;
    } cases[] = {
        {50'000'000'000ULL, "GB", "50 GB", "50"},
        {1'500'000'000ULL, "GB", "1.5 GB", "1.5"},
        {31'250'000'000ULL, "GB", "31.25 GB", "31.3"}, // half up, not to even
        {31'240'000'000ULL, "GB", "31.24 GB", "31.2"},
        {1, "GB", "0.000000001 GB", "0"},
        {1536, "KiB", "1.5 KiB", "1.5"},
        {1, "TiB", "1 B", "0"}, // 2^-40 TiB needs 40 decimals: written in bytes
        {999'950'000, "GB", "0.99995 GB", "1"},
        {7, "gb", "0.000000007 GB", "0"},
    };
    // For example, 31,250,000,000 bytes is exactly 31.25 GB, which Format keeps and Figure rounds
    // up to 31.3. One byte in TiB would need 40 decimals, so Format writes "1 B", which still
    // parses back to one byte. A unit given as "gb" is written as "GB".
    for (const auto& c : cases) {
        const QString unit = QString::fromLatin1(c.unit);
        EXPECT_EQ(DataAmount::Format(c.bytes, unit), QLatin1String(c.exact)) << c.bytes;
        EXPECT_EQ(DataAmount::Figure(c.bytes, unit), QLatin1String(c.figure)) << c.bytes;
        const auto back = DataAmount::Parse(DataAmount::Format(c.bytes, unit));
        ASSERT_TRUE(back) << c.exact;
        EXPECT_EQ(back->Bytes, c.bytes) << c.exact;
    }
}

// The example of the guide, comments after the values and all.
const char* const example = R"([Mobile]
Interface=wwan0          ; a kernel name, or "all" for the All Interfaces sum
Limit=50 GB              ; number and unit
Direction=both           ; down, up or both
Period=month             ; month, week or day
Start=1                  ; month: day 1-31; week: Monday..Sunday; day: ignored
Warn=80,100              ; thresholds in percent
Used=1.5 GB 2026-12-03   ; optional: usage from elsewhere

# the sum of every interface, by the week
[Home]
Interface=all
Limit=700 MiB
Direction=down
Period=week
Start=Wednesday
Warn=90, 50,90

[Daily]
limit=2 GB
period=DAY
start=whatever
)";

TEST(LimitsFileTest, ReadsTheGroupsOfAHandWrittenFile) {
    // The example's values carry trailing ; comments and a # line sits between groups. The third
    // group uses lower-case keys and an upper-case value, and all three must read without a single
    // problem.
    const LimitsFile::TReadResult read = LimitsFile::Parse(QByteArray(example));
    ASSERT_EQ(read.outcome, LimitsFile::TReadResult::Read);
    EXPECT_TRUE(read.Problems.isEmpty()) << read.Problems.join('\n').toStdString();
    // Groups come back in file order.
    ASSERT_EQ(read.Limits.size(), 3);

    TDataLimit mobile;
    mobile.Name = "Mobile";
    mobile.Interface = "wwan0";
    mobile.LimitBytes = 50'000'000'000ULL;
    mobile.Unit = "GB";
    mobile.Direction = TLimitDirection::Both;
    mobile.Period = TLimitPeriod::Month;
    mobile.Start = 1;
    mobile.WarnPercent = {80, 100};
    mobile.UsedBytes = 1'500'000'000ULL;
    mobile.UsedUnit = "GB";
    // Used splits into an amount with its own unit and an ISO date.
    mobile.UsedDate = QDate(2026, 12, 3);
    EXPECT_EQ(read.Limits[0], mobile);

    const TDataLimit& home = read.Limits[1];
    EXPECT_EQ(home.Interface, "all");
    // 700 MiB is 700 × 2^20 = 734,003,200 bytes.
    EXPECT_EQ(home.LimitBytes, 700ULL << 20);
    EXPECT_EQ(home.Unit, "MiB");
    EXPECT_EQ(home.Direction, TLimitDirection::Down);
    EXPECT_EQ(home.Period, TLimitPeriod::Week);
    // Start=Wednesday becomes 3, so weekdays count from Monday as 1.
    EXPECT_EQ(home.Start, 3);
    // Blanks after the commas in "90, 50,90" are accepted.
    EXPECT_EQ(home.WarnPercent, (QList<int>{50, 90})) << "sorted, once each";
    EXPECT_FALSE(home.UsedDate.isValid());

    // Keys in any case; what is left out takes its default; a day's
    // period does not read Start.
    const TDataLimit& daily = read.Limits[2];
    // With no Interface key the group covers "all". Direction defaults to both and Warn to 80,100.
    // Start=whatever raises no problem.
    EXPECT_EQ(daily.Interface, "all");
    EXPECT_EQ(daily.Period, TLimitPeriod::Day);
    EXPECT_EQ(daily.Direction, TLimitDirection::Both);
    EXPECT_EQ(daily.WarnPercent, (QList<int>{80, 100}));

    // What the file says, written and read again, is the same.
    const LimitsFile::TReadResult again = LimitsFile::Parse(LimitsFile::Format(read.Limits));
    ASSERT_EQ(again.outcome, LimitsFile::TReadResult::Read);
    EXPECT_TRUE(again.Problems.isEmpty()) << again.Problems.join('\n').toStdString();
    EXPECT_EQ(again.Limits, read.Limits);
}

// Each group with one thing wrong is skipped and named with what is wrong;
// a good group beside it works.
TEST(LimitsFileTest, AGroupItCannotReadIsNamedAndSkippedAndTheOthersWork) {
    // Each broken body is placed between two good groups. This shows the parser skips only the
    // broken group and resumes at the next header.
    const struct {
        const char* lines;
        const char* said; // part of the problem's text
    } cases[] = {
        {"Limit=50 GX", "Limit \"50 GX\""},
        {"Limit=0 GB", "0 bytes"},
        {"Interface=wwan0", "no Limit"},
        {"Limit=1 GB\nDirection=sideways", "down, up or both"},
        {"Limit=1 GB\nPeriod=year", "month, week or day"},
        {"Limit=1 GB\nStart=0", "day of the month"},
        {"Limit=1 GB\nStart=32", "day of the month"},
        {"Limit=1 GB\nPeriod=week\nStart=Funday", "weekday"},
        {"Limit=1 GB\nPeriod=week\nStart=8", "weekday"},
        {"Limit=1 GB\nWarn=80,abc", "percentages"},
        {"Limit=1 GB\nWarn=0", "percentages"},
        {"Limit=1 GB\nWarn=1001", "percentages"},
        {"Limit=1 GB\nUsed=1 GB", "an amount and a date"},
        {"Limit=1 GB\nUsed=1 GB 2026-02-30", "an amount and a date"},
        {"Limit=1 GB\nUsed=lots 2026-02-03", "an amount and a date"},
        {"Limit=1 GB\nInterface=a very long interface name", "Interface"},
        {"Limit=1 GB\nInterface=", "Interface"},
        {"Limit=1 GB\nColour=red", "Colour is not known"},
        {"Limit=1 GB\nLimit=2 GB", "twice"},
    };
    for (const auto& c : cases) {
        // For "Limit=1 GB\nStart=0", the text holds [Good] at 5 MB, then [Broken], whose month
        // period (the default) gets day 0, then [Also good] at 7 MB. Two limits survive and
        // exactly one problem names [Broken].
        const QByteArray text = QByteArray("[Good]\nLimit=5 MB\n\n[Broken]\n") + c.lines +
                                "\n\n[Also good]\nLimit=7 MB\n";
        const LimitsFile::TReadResult read = LimitsFile::Parse(text);
        ASSERT_EQ(read.outcome, LimitsFile::TReadResult::Read) << c.lines;
        ASSERT_EQ(read.Limits.size(), 2) << c.lines;
        EXPECT_EQ(read.Limits[0].Name, "Good");
        EXPECT_EQ(read.Limits[1].Name, "Also good");
        // 7 MB is 7,000,000 bytes, so the group after the skipped one was read in full.
        EXPECT_EQ(read.Limits[1].LimitBytes, 7'000'000U);
        ASSERT_EQ(read.Problems.size(), 1) << c.lines;
        EXPECT_TRUE(read.Problems[0].contains("[Broken]") &&
                    read.Problems[0].contains(QLatin1String(c.said)))
            << c.lines << ": " << read.Problems[0].toStdString();
    }
    // The second of two groups of one name.
    const LimitsFile::TReadResult twice = LimitsFile::Parse("[A]\nLimit=1 GB\n[A]\nLimit=2 GB\n");
    ASSERT_EQ(twice.Limits.size(), 1);
    EXPECT_EQ(twice.Limits[0].LimitBytes, 1'000'000'000U);
    ASSERT_EQ(twice.Problems.size(), 1);
    EXPECT_TRUE(twice.Problems[0].contains("line 3")) << twice.Problems[0].toStdString();
}

// Text that is not a limits file at all: the whole file is damaged.
TEST(LimitsFileTest, TextThatIsNoIniFileIsDamagedAsAWhole) {
    // Unlike a bad value inside a group, these faults make the whole text unusable: a line without
    // =, a key before any header, bytes that are not UTF-8, an embedded NUL, and an empty key. The
    // explicit lengths keep the NUL and the bytes after it in the arrays.
    const struct {
        QByteArray text;
        const char* said;
    } cases[] = {
        {"[A]\nLimit=1 GB\nthis line means nothing\n", "line 3"},
        {"Limit=1 GB\n[A]\n", "before the first [group]"},
        {QByteArray("[A]\nLimit=1 GB\n\xff\xfe\n", 17), "UTF-8"},
        {QByteArray("[A]\nLimit=1\0 GB\n", 16), "UTF-8"},
        {"[A]\n=1 GB\n", "line 2"},
    };
    for (const auto& c : cases) {
        const LimitsFile::TReadResult read = LimitsFile::Parse(c.text);
        // An unusable read returns no limits, not even from groups before the fault, and explains
        // itself in Reason.
        EXPECT_EQ(read.outcome, LimitsFile::TReadResult::Unusable) << c.said;
        EXPECT_TRUE(read.Limits.isEmpty()) << c.said;
        EXPECT_TRUE(read.Reason.contains(QLatin1String(c.said))) << read.Reason.toStdString();
    }
}

// Gives each test a fresh temporary folder, with Path as the limits file inside it. Content
// returns a marker when a file cannot be opened. Put truncates and writes, failing the test if the
// file cannot be opened.
class LimitsFileOnDiskTest : public ::testing::Test {
protected:
    QString Path() const { return folder.filePath(LimitsFile::FileName()); }
    QByteArray Content(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    void Put(const QString& path, const QByteArray& text) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // A single limit named New of 3,000,000,000 bytes, all other fields default-constructed.
    static QList<TDataLimit> OneLimit() {
        TDataLimit limit;
        limit.Name = "New";
        limit.LimitBytes = 3'000'000'000ULL;
        return {limit};
    }
    QTemporaryDir folder;
};

TEST_F(LimitsFileOnDiskTest, LivesBesideTheSettingsRecord) {
    // PathBeside keeps the settings record's folder and puts the limits file name in place of the
    // record's name.
    EXPECT_EQ(LimitsFile::PathBeside("/home/u/.config/korvane-zivav/config.kmr"),
              "/home/u/.config/korvane-zivav/limits.conf");
}

TEST_F(LimitsFileOnDiskTest, AWriteReplacesAWholeFileAndReadsBack) {
    // Before any write, the read reports Missing, not Unusable.
    EXPECT_EQ(LimitsFile::Read(Path()).outcome, LimitsFile::TReadResult::Missing);
    LimitsFile::Write(Path(), OneLimit());
    LimitsFile::TReadResult read = LimitsFile::Read(Path());
    ASSERT_EQ(read.outcome, LimitsFile::TReadResult::Read);
    EXPECT_EQ(read.Limits, OneLimit());
    // A file with a group it cannot read is still a file it may replace.
    Put(Path(), "[Old]\nLimit=5 GX\n");
    LimitsFile::Write(Path(), OneLimit());
    EXPECT_EQ(LimitsFile::Read(Path()).Limits, OneLimit());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{LimitsFile::FileName()});
}

// What may lie at the name: never followed, read or replaced; each is
// reported with what it is, and stays as it was.
TEST_F(LimitsFileOnDiskTest, ALinkAPipeAFolderADamagedOrReadOnlyFileIsLeftAlone) {
    // target is a separate file for the link case to point at. Its bytes are compared before and
    // after the refused write.
    const QString target = folder.filePath("target.conf");
    const struct {
        const char* what;
        std::function<void()> make;
        const char* reason; // in the reader's Reason
    } cases[] = {
        {"a link to a limits file",
         [&] {
             Put(target, "[T]\nLimit=1 GB\n");
             ASSERT_TRUE(QFile::link(target, Path()));
         },
         "symbolic link"},
        {"a named pipe",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(Path()).constData(), 0600), 0); },
         "named pipe"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(Path())); }, "folder"},
        {"damaged text", [&] { Put(Path(), "[A]\nnonsense\n"); }, "line 2"},
    };
    // For each kind of object: the read must refuse it and say what it is, and the write must
    // throw EFCreateError. lstat before and after must show the same inode and mode, so the object
    // was neither replaced nor followed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const LimitsFile::TReadResult read = LimitsFile::Read(Path());
        EXPECT_EQ(read.outcome, LimitsFile::TReadResult::Unusable);
        EXPECT_TRUE(read.Limits.isEmpty());
        EXPECT_TRUE(read.Reason.contains(QLatin1String(c.reason))) << read.Reason.toStdString();
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(Path()).constData(), &before), 0);
        const QByteArray targetBefore = Content(target);
        EXPECT_THROW(LimitsFile::Write(Path(), OneLimit()), EFCreateError);
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(Path()).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(Content(target), targetBefore) << "the link was followed";
        // Only the damaged-text case leaves a regular file, and its bytes must be untouched.
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(Content(Path()), "[A]\nnonsense\n");
        }
        // Every kind of removal is tried because the object may be a file, link, pipe or folder.
        // Removing target as well lets the next case start from an empty folder.
        QFile::remove(Path());
        QDir(Path()).removeRecursively();
        QFile::remove(target);
    }
    // A file made read-only keeps its content, also for root.
    Put(Path(), "[Mine]\nLimit=9 GB\n");
    // Only owner read is left, so the write must throw, and the 9 GB limit still reads back
    // unchanged.
    ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner));
    EXPECT_THROW(LimitsFile::Write(Path(), OneLimit()), EFCreateError);
    EXPECT_EQ(Content(Path()), "[Mine]\nLimit=9 GB\n");
    EXPECT_EQ(LimitsFile::Read(Path()).Limits.value(0).LimitBytes, 9'000'000'000U);
}

// The file holds one valid group before any case runs. Each spoiled list must throw EFCreateError
// and leave those exact bytes.
TEST_F(LimitsFileOnDiskTest, LimitsThatCannotBeWrittenAsTheyAreAreRefusedAndNothingChanges) {
    Put(Path(), "[Kept]\nLimit=1 GB\n");
    QList<TDataLimit> bad = OneLimit();
    const struct {
        const char* what;
        std::function<void(QList<TDataLimit>&)> spoil;
    } cases[] = {
        {"a name with a bracket", [](auto& l) { l[0].Name = "A]B"; }},
        {"an empty name", [](auto& l) { l[0].Name = ""; }},
        {"a name with a line break", [](auto& l) { l[0].Name = "A\nLimit=1 B"; }},
        {"a limit of nothing", [](auto& l) { l[0].LimitBytes = 0; }},
        {"an interface with a space", [](auto& l) { l[0].Interface = "eth 0"; }},
        {"a weekday 8", [](auto& l) { l[0].Period = TLimitPeriod::Week, l[0].Start = 8; }},
        {"a threshold 0", [](auto& l) { l[0].WarnPercent = {0}; }},
        {"two of one name", [](auto& l) { l.append(l[0]); }},
    };
    // Each case starts from a fresh OneLimit, so only one fault is present at a time. A name with
    // a line break would otherwise write a Limit line of its own into the file.
    for (const auto& c : cases) {
        QList<TDataLimit> limits = OneLimit();
        c.spoil(limits);
        EXPECT_THROW(LimitsFile::Write(Path(), limits), EFCreateError) << c.what;
        EXPECT_EQ(Content(Path()), "[Kept]\nLimit=1 GB\n") << c.what;
    }
}

} // namespace
} // namespace kz
