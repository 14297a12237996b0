#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "EngineKorvaneConfigurator.h"
#include "KorvaneErrors.h"
#include "TempProgramFolder.h"

using namespace kz;

namespace {

QSize Screen1024() {
    return {1024, 768};
}

// The default record for a 1024 x 768 virtual screen, as it must lie on disk.
const QByteArray DefaultBytes1024 =
    QByteArray::fromHex("01 01 01 00 01 01 00 00 50 00 00 00 00 00 00 00"
                        "1F 1F 1F 00 FF FF FF FF FF 00 00 00 00 00 00 00"
                        "00 FF 00 00 00 00 CA 02 6A 02 00 00");

// A record unlike the defaults in every field.
QByteArray CustomRecord() {
    return QByteArray::fromHex("00 00 00 01 00 00 01 00 32 00 00 00 11 22 33 00"
                               "44 55 66 00 05 00 00 00 00 00 FF 00 01 00 00 00"
                               "77 88 99 00 01 00 F8 FF C4 FF 00 00");
}

std::unique_ptr<TKorvaneConfigurator> Load(const TempProgramFolder& folder) {
    auto c = std::make_unique<TKorvaneConfigurator>(Screen1024);
    c->LoadSettings(folder.ExecutablePath());
    return c;
}

QByteArray Bytes(const TMeterSettings& s) {
    const SettingsBytes b = EncodeSettings(s);
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
}

} // namespace

TEST(SettingsRecord, DefaultRecordFor1024x768MatchesTheFileFormat) {
    ASSERT_EQ(DefaultBytes1024.size(), 44);
    EXPECT_EQ(Bytes(DefaultSettings({1024, 768})).toHex().toStdString(),
              DefaultBytes1024.toHex().toStdString());
    const TMeterSettings s = DefaultSettings({1024, 768});
    EXPECT_EQ(s.WindowLeft, 714);
    EXPECT_EQ(s.WindowTop, 618);
    // The window's spot is taken modulo 2^16 on both axes, at both ends of
    // the range: a screen smaller than the offset wraps below 0, a screen
    // wider than 65535 wraps above it.
    const struct {
        QSize screen;
        std::uint16_t left, top;
    } wraps[] = {
        {{310, 150}, 0, 0},         {{309, 149}, 65535, 65535},
        {{300, 100}, 65526, 65486}, {{65845, 65685}, 65535, 65535},
        {{65846, 65686}, 0, 0},
    };
    for (const auto& w : wraps) {
        EXPECT_EQ(DefaultSettings(w.screen).WindowLeft, w.left) << w.screen.width();
        EXPECT_EQ(DefaultSettings(w.screen).WindowTop, w.top) << w.screen.height();
    }
}

TEST(SettingsRecord, RecordRoundTripsByteForByteAndPaddingIsIgnored) {
    const QByteArray custom = CustomRecord();
    ASSERT_EQ(custom.size(), 44);
    SettingsBytes b{};
    std::copy(custom.begin(), custom.end(), b.begin());
    const TMeterSettings s = DecodeSettings(b);
    EXPECT_EQ(s.InterfaceIndex, 5);
    EXPECT_EQ(s.WindowLeft, 0xFFF8);
    EXPECT_EQ(s.TransparencyPercent, 50u);
    EXPECT_EQ(s.GridColor, 0x00665544u);
    EXPECT_EQ(s.UpGraphColor, 0x00998877u);
    EXPECT_EQ(s.WindowTop, 0xFFC4);
    EXPECT_EQ(Bytes(s).toHex().toStdString(), custom.toHex().toStdString());
    // The fixture is only worth its name if no field keeps its default.
    const TMeterSettings d = DefaultSettings({1024, 768});
    const std::pair<const char*, bool> same[] = {
        {"AlwaysOnTop", s.AlwaysOnTop == d.AlwaysOnTop},
        {"ShowWindowCaption", s.ShowWindowCaption == d.ShowWindowCaption},
        {"LaunchAtStartup", s.LaunchAtStartup == d.LaunchAtStartup},
        {"StartMinimized", s.StartMinimized == d.StartMinimized},
        {"ShowGridLines", s.ShowGridLines == d.ShowGridLines},
        {"Transparent", s.Transparent == d.Transparent},
        {"ShowBitsPerSecond", s.ShowBitsPerSecond == d.ShowBitsPerSecond},
        {"TransparencyPercent", s.TransparencyPercent == d.TransparencyPercent},
        {"BackColor", s.BackColor == d.BackColor},
        {"GridColor", s.GridColor == d.GridColor},
        {"InterfaceIndex", s.InterfaceIndex == d.InterfaceIndex},
        {"DownGraphColor", s.DownGraphColor == d.DownGraphColor},
        {"DownGraphType", s.DownGraphType == d.DownGraphType},
        {"UpGraphColor", s.UpGraphColor == d.UpGraphColor},
        {"UpGraphType", s.UpGraphType == d.UpGraphType},
        {"WindowLeft", s.WindowLeft == d.WindowLeft},
        {"WindowTop", s.WindowTop == d.WindowTop},
    };
    for (const auto& [field, isDefault] : same)
        EXPECT_FALSE(isDefault) << field;

    // Bytes 29 and 37 were padding too; they hold the area bytes now (see
    // the next test).
    SettingsBytes dirty = b;
    dirty[7] = dirty[30] = dirty[31] = dirty[42] = dirty[43] = 0xAA;
    EXPECT_EQ(Bytes(DecodeSettings(dirty)).toHex().toStdString(), custom.toHex().toStdString());
}

// The area bytes 29 and 37, right after each trace's type byte: 0 in every
// file written before them, and 0 leaves the type byte's meaning (0 bar,
// anything else line), so an old file reads exactly as it did; any other
// value is the area style whatever the type byte says, and is written back
// as it was read. Storing a style writes both bytes; area as type 1, so
// that a version without area bytes draws a line.
TEST(SettingsRecord, AreaBytesSitInThePaddingAfterEachTypeByte) {
    SettingsBytes old{};
    std::copy(DefaultBytes1024.begin(), DefaultBytes1024.end(), old.begin());
    const TMeterSettings d = DecodeSettings(old);
    EXPECT_EQ(d.DownGraphArea, 0);
    EXPECT_EQ(d.UpGraphArea, 0);
    EXPECT_EQ(Bytes(d), DefaultBytes1024);
    EXPECT_EQ(TraceStyleOf(d.DownGraphType, d.DownGraphArea), TraceStyle::Bar);

    // Type byte and area byte as stored, to the style read.
    const struct {
        std::uint8_t type, area;
        TraceStyle style;
    } reads[] = {
        {0, 0, TraceStyle::Bar},     {1, 0, TraceStyle::Line},    {7, 0, TraceStyle::Line},
        {255, 0, TraceStyle::Line},  {1, 1, TraceStyle::Area},    {0, 1, TraceStyle::Area},
        {0, 0x80, TraceStyle::Area}, {1, 0xFF, TraceStyle::Area}, {255, 2, TraceStyle::Area},
    };
    for (const auto& r : reads) {
        SettingsBytes bytes = old;
        bytes[28] = r.type;
        bytes[29] = r.area;
        bytes[36] = r.type;
        bytes[37] = r.area;
        const TMeterSettings s = DecodeSettings(bytes);
        EXPECT_EQ(TraceStyleOf(s.DownGraphType, s.DownGraphArea), r.style)
            << int{r.type} << " " << int{r.area};
        EXPECT_EQ(TraceStyleOf(s.UpGraphType, s.UpGraphArea), r.style)
            << int{r.type} << " " << int{r.area};
        // Read, written back: the same 44 bytes.
        const SettingsBytes again = EncodeSettings(s);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()))
            << int{r.type} << " " << int{r.area};
    }

    // Each style stored into one trace's bytes, the other trace untouched.
    const struct {
        TraceStyle style;
        std::uint8_t type, area;
    } stores[] = {{TraceStyle::Bar, 0, 0}, {TraceStyle::Line, 1, 0}, {TraceStyle::Area, 1, 1}};
    for (const auto& st : stores) {
        TMeterSettings s = DecodeSettings(old);
        s.DownGraphArea = 0x55; // whatever a file held before
        StoreTraceStyle(st.style, s.DownGraphType, s.DownGraphArea);
        QByteArray expected = DefaultBytes1024;
        expected[28] = static_cast<char>(st.type);
        expected[29] = static_cast<char>(st.area);
        EXPECT_EQ(Bytes(s).toHex().toStdString(), expected.toHex().toStdString());
        EXPECT_EQ(TraceStyleOf(s.DownGraphType, s.DownGraphArea), st.style);
        EXPECT_EQ(TraceStyleOf(s.UpGraphType, s.UpGraphArea), TraceStyle::Bar);
    }
}

// Area chosen for the upload trace survives a save and the next start.
TEST(SettingsStore, AreaStyleSurvivesSaveAndLoad) {
    TempProgramFolder folder;
    {
        auto c = Load(folder);
        StoreTraceStyle(TraceStyle::Area, c->Settings.UpGraphType, c->Settings.UpGraphArea);
        StoreTraceStyle(TraceStyle::Line, c->Settings.DownGraphType, c->Settings.DownGraphArea);
        c->SaveSettings();
    }
    QFile file(folder.ConfigFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 44);
    EXPECT_EQ(bytes.mid(28, 2).toHex().toStdString(), "0100");
    EXPECT_EQ(bytes.mid(36, 2).toHex().toStdString(), "0101");
    auto again = Load(folder);
    EXPECT_EQ(TraceStyleOf(again->Settings.UpGraphType, again->Settings.UpGraphArea),
              TraceStyle::Area);
    EXPECT_EQ(TraceStyleOf(again->Settings.DownGraphType, again->Settings.DownGraphArea),
              TraceStyle::Line);
}

// Byte 6 was padding, written as 0 by every earlier version: such a file
// shows bytes per second, and any other value counts as on, like the other
// boolean bytes; the value read is the value written back.
TEST(SettingsRecord, BitsPerSecondByteSixReadsOldFilesAsBytes) {
    SettingsBytes old{};
    std::copy(DefaultBytes1024.begin(), DefaultBytes1024.end(), old.begin());
    EXPECT_EQ(DecodeSettings(old).ShowBitsPerSecond, 0);
    EXPECT_EQ(Bytes(DecodeSettings(old)), DefaultBytes1024);
    for (const std::uint8_t stored : {0x01, 0x02, 0xAA, 0xFF}) {
        SettingsBytes bytes = old;
        bytes[6] = stored;
        const TMeterSettings s = DecodeSettings(bytes);
        EXPECT_EQ(s.ShowBitsPerSecond, stored);
        EXPECT_NE(s.ShowBitsPerSecond, 0) << int{stored};
        QByteArray expected = DefaultBytes1024;
        expected[6] = static_cast<char>(stored);
        EXPECT_EQ(Bytes(s), expected) << int{stored};
    }
    TMeterSettings on = DecodeSettings(old);
    on.ShowBitsPerSecond = 1;
    EXPECT_EQ(EncodeSettings(on)[6], 1);
    EXPECT_EQ(EncodeSettings(on).size(), 44u);
}

struct FileCase {
    const char* name;
    int sizeOnDisk;    // -1: no file
    bool expectCustom; // the first 44 bytes of the file are the record
};

class SettingsFileCases : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFileCases, LoadsWhatIsSoundAndLeavesTheFileAlone) {
    const FileCase c = GetParam();
    TempProgramFolder folder;
    QDir(folder.Root()).mkdir(QStringLiteral("config"));
    QByteArray original;
    if (c.sizeOnDisk >= 0) {
        QByteArray pattern = CustomRecord();
        while (original.size() < c.sizeOnDisk)
            original += pattern;
        original.truncate(c.sizeOnDisk);
        TempProgramFolder::WriteAll(folder.ConfigFile(), original);
    }

    auto conf = Load(folder);

    EXPECT_TRUE(conf->SettingsFileName.endsWith(QStringLiteral("/bin/../config/config.kmr")))
        << conf->SettingsFileName.toStdString();
    const QByteArray expected = c.expectCustom ? CustomRecord() : DefaultBytes1024;
    EXPECT_EQ(Bytes(conf->Settings).toHex().toStdString(), expected.toHex().toStdString());
    const QByteArray onDisk = TempProgramFolder::ReadAll(folder.ConfigFile());
    if (c.sizeOnDisk < 0)
        EXPECT_EQ(onDisk.toHex().toStdString(), DefaultBytes1024.toHex().toStdString());
    else
        EXPECT_EQ(onDisk, original) << "the file must be left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SettingsFileCases,
    ::testing::Values(FileCase{"missing", -1, false}, FileCase{"empty", 0, false},
                      FileCase{"one_byte", 1, false}, FileCase{"bytes_43", 43, false},
                      FileCase{"bytes_44", 44, true}, FileCase{"bytes_45", 45, true},
                      FileCase{"one_mebibyte", 1 << 20, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStore, ShortFileIsRewrittenWholeByTheNextSave) {
    TempProgramFolder folder;
    QDir(folder.Root()).mkdir(QStringLiteral("config"));
    TempProgramFolder::WriteAll(folder.ConfigFile(), QByteArray());
    auto conf = Load(folder);
    conf->SaveSettings();
    EXPECT_EQ(TempProgramFolder::ReadAll(folder.ConfigFile()).toHex().toStdString(),
              DefaultBytes1024.toHex().toStdString());
}

TEST(SettingsStore, FirstStartMakesFoldersInOrderAndSecondStartWritesNothing) {
    TempProgramFolder folder;
    const int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, folder.Root().toLocal8Bit().constData(), IN_CREATE), 0);

    CreateConfigurator(folder.ExecutablePath(), Screen1024);

    QStringList created;
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    for (char* p = buffer; n > 0 && p < buffer + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        if (ev->len)
            created << QString::fromLocal8Bit(ev->name);
        p += sizeof(inotify_event) + ev->len;
    }
    close(fd);
    // The config folder exists already: that is what makes the install
    // portable.
    EXPECT_EQ(created, (QStringList{"data", "plugin", "lib"}));
    EXPECT_EQ(Configurator->SettingsFileName,
              folder.Root() + QStringLiteral("/bin/../config/config.kmr"));
    EXPECT_EQ(TempProgramFolder::ReadAll(folder.ConfigFile()).toHex().toStdString(),
              DefaultBytes1024.toHex().toStdString());

    // Dated in the past, so that any write at the second start shows, even
    // one within the same tick of the file system's clock.
    const QByteArray custom = CustomRecord();
    TempProgramFolder::WriteAll(folder.ConfigFile(), custom);
    const QDateTime past = QDateTime::fromSecsSinceEpoch(981173106, Qt::UTC);
    {
        QFile file(folder.ConfigFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    struct stat before {};
    ASSERT_EQ(stat(folder.ConfigFile().toLocal8Bit().constData(), &before), 0);

    CreateConfigurator(folder.ExecutablePath(), [] { return QSize(1920, 1080); });
    EXPECT_EQ(Bytes(Configurator->Settings).toHex().toStdString(), custom.toHex().toStdString());
    EXPECT_EQ(TempProgramFolder::ReadAll(folder.ConfigFile()), custom);
    struct stat after {};
    ASSERT_EQ(stat(folder.ConfigFile().toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, past.toSecsSinceEpoch()) << "the file was written";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the file was written";
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
}

TEST(SettingsStore, SaveWritesTheRecordAndKeepsNoTemporaryFiles) {
    TempProgramFolder folder;
    auto conf = Load(folder);
    conf->Settings.WindowLeft = 0xFFF8;
    conf->Settings.InterfaceIndex = 7;
    conf->SaveSettings();
    auto again = Load(folder);
    EXPECT_EQ(again->Settings.WindowLeft, 0xFFF8);
    EXPECT_EQ(again->Settings.InterfaceIndex, 7);
    EXPECT_EQ(QDir(folder.Root() + QStringLiteral("/config")).entryList(QDir::Files),
              QStringList{"config.kmr"});
}

TEST(SettingsStore, SaveThatFailsPartWayKeepsTheOldFileWhole) {
    TempProgramFolder folder;
    auto conf = Load(folder);
    const QByteArray before = TempProgramFolder::ReadAll(folder.ConfigFile());
    conf->Settings.BackColor = 0x00123456;
    int calls = 0;
    conf->Writer = [&](QIODevice& device, const char* data, qint64) -> qint64 {
        ++calls;
        device.write(data, 20); // the disk fills up after 20 bytes
        return -1;
    };
    try {
        conf->SaveSettings();
        FAIL() << "a failed write was reported as success";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot create file \""), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("/config/config.kmr"), std::string::npos);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(TempProgramFolder::ReadAll(folder.ConfigFile()), before);
    EXPECT_EQ(QDir(folder.Root() + QStringLiteral("/config")).entryList(QDir::Files),
              QStringList{"config.kmr"});

    // A write that stops short without an error is a failure too.
    conf->Writer = [](QIODevice& device, const char* data, qint64) {
        return device.write(data, 43);
    };
    EXPECT_THROW(conf->SaveSettings(), EFCreateError);
    EXPECT_EQ(TempProgramFolder::ReadAll(folder.ConfigFile()), before);
}

TEST(SettingsStore, ReadOnlySettingsFileRefusesTheSaveAndStaysAsItIs) {
    TempProgramFolder folder;
    auto conf = Load(folder);
    const QByteArray before = TempProgramFolder::ReadAll(folder.ConfigFile());
    QFile::setPermissions(folder.ConfigFile(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    conf->Settings.AlwaysOnTop = 0;
    try {
        conf->SaveSettings();
        FAIL() << "saved over a read-only file";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"", 0), 0u);
    }
    EXPECT_EQ(TempProgramFolder::ReadAll(folder.ConfigFile()), before);
}

TEST(SettingsStore, NotifyCallsTheOneSubscriberOncePerCall) {
    TKorvaneConfigurator conf(Screen1024);
    conf.NotifySettingsChanged(); // no subscriber: nothing happens
    int calls = 0;
    TKorvaneConfigurator* sender = nullptr;
    conf.OnSettingsChange = [&](TKorvaneConfigurator* s) {
        ++calls;
        sender = s;
    };
    conf.NotifySettingsChanged();
    conf.NotifySettingsChanged();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sender, &conf);
}
