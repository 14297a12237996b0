// Where the settings live (portable or per user) and what the store does with
// whatever object sits at the settings file's name.
#include <functional>
#include <memory>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "EngineKorvaneConfigurator.h"
#include "KorvaneErrors.h"
#include "TempProgramFolder.h"

using namespace kz;

namespace {

// The 1024 by 768 screen size passed to the configurator, so the defaults it computes match
// DefaultBytes1024.
QSize Screen1024() {
    return {1024, 768};
}

// Encodes settings into the byte record and copies it into a QByteArray, so records can be
// compared as hex strings in failure messages.
QByteArray Bytes(const TMeterSettings& s) {
    const SettingsBytes b = EncodeSettings(s);
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
}

// The expected record when no file is loaded, built from the defaults for the same screen size.
const QByteArray DefaultBytes1024 = Bytes(DefaultSettings({1024, 768}));

// A record unlike the defaults in every field.
const QByteArray CustomRecord =
    QByteArray::fromHex("00 00 00 01 00 00 00 00 32 00 00 00 11 22 33 00"
                        "44 55 66 00 05 00 00 00 00 00 FF 00 01 00 00 00"
                        "00 FF 00 00 01 00 F8 FF 30 00 00 00");

// Root reads and writes past permission bits; for the length of a test the
// calling thread gives that up, so that an unreadable file or a read-only
// folder means the same to root as to any other user.
class WithoutFileOverride {
public:
    // Reads the thread's capabilities into saved, then clears CAP_DAC_OVERRIDE and
    // CAP_DAC_READ_SEARCH from the effective set. Both capability numbers are below 32, so only
    // the first data word changes. If capget fails, nothing is changed and dropped stays false.
    WithoutFileOverride() {
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped = syscall(SYS_capset, &header, reduced) == 0;
    }
    // Puts the saved set back only when the drop succeeded.
    ~WithoutFileOverride() {
        if (dropped)
            syscall(SYS_capset, &header, saved);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    // Version 3 uses two data words; a pid of 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    bool dropped = false;
};

// XDG folders of a throw-away user for the length of a test.
class PerUserFolders {
public:
    // Saves the caller's XDG_CONFIG_HOME and XDG_DATA_HOME and points both into the temporary
    // folder. The destructor writes the saved values back.
    PerUserFolders()
        : savedConfig(qgetenv("XDG_CONFIG_HOME")), savedData(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_CONFIG_HOME", ConfigHome().toLocal8Bit());
        qputenv("XDG_DATA_HOME", DataHome().toLocal8Bit());
    }
    ~PerUserFolders() {
        qputenv("XDG_CONFIG_HOME", savedConfig);
        qputenv("XDG_DATA_HOME", savedData);
    }
    QString ConfigHome() const { return dir.path() + QStringLiteral("/config-home"); }
    QString DataHome() const { return dir.path() + QStringLiteral("/data-home"); }
    // The settings record a per-user install is expected to use under the redirected config home.
    QString SettingsFile() const {
        return ConfigHome() + QStringLiteral("/korvane-zivav/config.kmr");
    }

private:
    QTemporaryDir dir;
    QByteArray savedConfig;
    QByteArray savedData;
};

// What sits at a name, compared before and after: type, permission bits,
// link text, content (of a regular file, or of a link's target).
struct ObjectState {
    bool exists = false;
    mode_t mode = 0;
    QString linkText;
    QByteArray content;
    bool operator==(const ObjectState&) const = default;
};

// Uses lstat so a link is described as itself and not as its target. A link's content is read
// through its target path. For anything that is neither a link nor a regular file, only existence
// and mode are kept. A missing name yields the default-constructed state.
ObjectState StateOf(const QString& path) {
    ObjectState state;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    state.exists = true;
    state.mode = st.st_mode;
    if (S_ISLNK(st.st_mode)) {
        state.linkText = QFile::symLinkTarget(path);
        state.content = TempProgramFolder::ReadAll(state.linkText);
    } else if (S_ISREG(st.st_mode)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            state.content = f.readAll();
    }
    return state;
}

// Lists every entry named config.kmr.<suffix> in the folder, of any kind, hidden and system ones
// included.
QStringList Leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("config.kmr.*")},
                                  QDir::AllEntries | QDir::System | QDir::Hidden);
}

struct ObjectCase {
    const char* name;
    // Puts the object in place; returns false when this machine cannot make
    // it (a device node needs CAP_MKNOD).
    std::function<bool(const TempProgramFolder&)> make;
    bool portable;    // the program's config folder is used
    bool loadsCustom; // the record comes from the file; else the defaults
    // Loading leaves a non-empty Problem that quotes the file's path.
    bool reportsProblem;
    bool saveWrites; // the save reaches the disk (portable or per user)
};

bool PutRecord(const TempProgramFolder& f) {
    TempProgramFolder::WriteAll(f.ConfigFile(), CustomRecord);
    return true;
}

bool Link(const TempProgramFolder& f, const QString& target) {
    return QFile::link(target, f.ConfigFile());
}

// One row per object at the settings file name; the flags read portable, loadsCustom,
// reportsProblem, saveWrites. Each object other than a missing name, a regular record or leftovers
// keeps the folder portable and reports a problem, but is neither loaded nor saved over. A
// read-only folder instead switches to the per-user place and saves there.
const ObjectCase objectCases[] = {
    {"missing", [](const TempProgramFolder&) { return true; }, true, false, false, true},
    {"regular", PutRecord, true, true, false, true},
    {"symlink_to_a_file",
     [](const TempProgramFolder& f) {
         // Stands for /etc/passwd: a file the meter must never write.
         TempProgramFolder::WriteAll(f.Root() + QStringLiteral("/passwd"),
                                     "root:x:0:0:root:/root:/bin/bash\n");
         return Link(f, f.Root() + QStringLiteral("/passwd"));
     },
     true, false, true, false},
    {"symlink_to_a_record",
     [](const TempProgramFolder& f) {
         TempProgramFolder::WriteAll(f.Root() + QStringLiteral("/record"), CustomRecord);
         return Link(f, f.Root() + QStringLiteral("/record"));
     },
     true, false, true, false},
    {"dangling_symlink",
     [](const TempProgramFolder& f) { return Link(f, f.Root() + QStringLiteral("/nowhere")); },
     true, false, true, false},
    {"fifo",
     [](const TempProgramFolder& f) {
         return ::mkfifo(QFile::encodeName(f.ConfigFile()).constData(), 0600) == 0;
     },
     true, false, true, false},
    {"device_node",
     [](const TempProgramFolder& f) {
         return ::mknod(QFile::encodeName(f.ConfigFile()).constData(), S_IFCHR | 0600,
                        makedev(1, 3)) == 0;
     },
     true, false, true, false},
    {"directory", [](const TempProgramFolder& f) { return QDir().mkdir(f.ConfigFile()); }, true,
     false, true, false},
    {"unreadable",
     [](const TempProgramFolder& f) {
         PutRecord(f);
         // With only owner write left, the record is unreadable once root's override is dropped.
         return QFile::setPermissions(f.ConfigFile(), QFileDevice::WriteOwner);
     },
     true, false, true, false},
    {"read_only_folder",
     [](const TempProgramFolder& f) {
         // The config folder loses write permission, so loading quietly chooses the per-user place
         // and the save lands in the per-user file.
         PutRecord(f);
         return QFile::setPermissions(f.Root() + QStringLiteral("/config"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner);
     },
     false, false, false, true},
    {"leftover_temporary_files",
     [](const TempProgramFolder& f) {
         PutRecord(f);
         // Six-character suffixes mark leftovers of an earlier save. Loading removes both while
         // the record itself still loads, as the Leftovers check after loading requires.
         TempProgramFolder::WriteAll(f.ConfigFile() + QStringLiteral(".aB3xY9"), "half");
         TempProgramFolder::WriteAll(f.ConfigFile() + QStringLiteral(".Q0q0Q0"), "");
         return true;
     },
     true, true, false, true},
};

class SettingsObjectCases : public ::testing::TestWithParam<ObjectCase> {};

TEST_P(SettingsObjectCases, LoadsSavesOrLeavesTheObjectAlone) {
    const ObjectCase& c = GetParam();
    PerUserFolders user;
    TempProgramFolder folder;
    const QString configFolder = folder.Root() + QStringLiteral("/config");
    // The object is made before the capability drop, so making a device node can still use the
    // process's own privileges.
    if (!c.make(folder))
        GTEST_SKIP() << "this machine cannot make a " << c.name;
    const ObjectState before = StateOf(folder.ConfigFile());
    auto asAnyUser = std::make_unique<WithoutFileOverride>();

    // Loading runs without the file override. Portable, the loaded record and whether a problem is
    // reported must match the case's flags.
    TKorvaneConfigurator conf(Screen1024);
    conf.LoadSettings(folder.ExecutablePath());

    EXPECT_EQ(conf.Location.Portable, c.portable);
    EXPECT_EQ(Bytes(conf.Settings).toHex().toStdString(),
              (c.loadsCustom ? CustomRecord : DefaultBytes1024).toHex().toStdString());
    EXPECT_EQ(!conf.Problem.isEmpty(), c.reportsProblem) << conf.Problem.toStdString();
    if (c.reportsProblem) {
        // The message quotes the full path, ending in /config/config.kmr and a closing quote, and
        // says the defaults are in use.
        EXPECT_TRUE(conf.Problem.contains(QStringLiteral("/config/config.kmr\"")));
        EXPECT_TRUE(conf.Problem.contains(QStringLiteral("uses the default settings")));
    }
    EXPECT_EQ(Leftovers(configFolder), QStringList()) << "temporary files of a save stay behind";

    // A changed field makes a written file differ from what was loaded, so the comparison below
    // shows that the save reached the disk.
    conf.Settings.WindowLeft = 0x1234;
    EXPECT_NO_THROW(conf.SaveSettings()) << "a refused save is said once, at start-up";
    // The capabilities come back before checking, so files with narrowed permissions can still be
    // read.
    asAnyUser.reset();
    const QString written = c.portable ? folder.ConfigFile() : user.SettingsFile();
    if (c.saveWrites) {
        EXPECT_EQ(TempProgramFolder::ReadAll(written).toHex().toStdString(),
                  Bytes(conf.Settings).toHex().toStdString());
    }
    // When nothing should be written at the name, or the save went to the per-user file, the
    // object at the portable name must be exactly as before, including a link target's content.
    if (!c.saveWrites || !c.portable) {
        EXPECT_EQ(StateOf(folder.ConfigFile()), before) << "the object at the name changed";
    }
    // Following the dangling link would have created this file.
    EXPECT_FALSE(QFileInfo::exists(folder.Root() + QStringLiteral("/nowhere")));
    EXPECT_EQ(Leftovers(configFolder), QStringList());
    // Restores full owner permissions on the config folder so the temporary folder can be removed
    // afterwards.
    QFile::setPermissions(configFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Objects, SettingsObjectCases, ::testing::ValuesIn(objectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsPlaces, LeftoversWithOtherNamesOrKindsStay) {
    TempProgramFolder folder;
    const QString base = folder.ConfigFile();
    TempProgramFolder::WriteAll(base + QStringLiteral(".keep"), "mine");
    TempProgramFolder::WriteAll(base + QStringLiteral(".aB3xY9z"), "seven characters");
    QDir().mkdir(base + QStringLiteral(".Dd4Dd4"));
    TempProgramFolder::WriteAll(base + QStringLiteral(".Ee5Ee5"), "a leftover");
    // RemoveLeftovers deletes only regular files whose suffix is exactly six characters. The
    // seven-character name, the folder and .keep stay, so exactly one is removed.
    EXPECT_EQ(SettingsFile::RemoveLeftovers(base), 1);
    QStringList left = Leftovers(folder.Root() + QStringLiteral("/config"));
    left.sort();
    EXPECT_EQ(left, (QStringList{"config.kmr.Dd4Dd4", "config.kmr.aB3xY9z", "config.kmr.keep"}));
}

TEST(SettingsPlaces, SystemInstallKeepsEverythingInTheUsersFolders) {
    PerUserFolders user;
    // The program sits in a bin folder with no config folder beside it. This makes
    // CreateConfigurator choose the per-user place, create both per-user folders and write the
    // defaults at once.
    QTemporaryDir prefix; // stands for /usr: bin/ only, no config folder
    ASSERT_TRUE(QDir(prefix.path()).mkdir(QStringLiteral("bin")));
    const QString exe = prefix.path() + QStringLiteral("/bin/korvane-zivav");

    TKorvaneConfigurator* conf = CreateConfigurator(exe, Screen1024);

    EXPECT_FALSE(conf->Location.Portable);
    EXPECT_EQ(conf->SettingsFileName, user.SettingsFile());
    EXPECT_TRUE(conf->Problem.isEmpty()) << conf->Problem.toStdString();
    EXPECT_EQ(TempProgramFolder::ReadAll(user.SettingsFile()).toHex().toStdString(),
              DefaultBytes1024.toHex().toStdString());
    EXPECT_TRUE(QFileInfo(user.DataHome() + QStringLiteral("/korvane-zivav")).isDir());
    EXPECT_EQ(QFileInfo(user.ConfigHome() + QStringLiteral("/korvane-zivav")).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions())
        << "the per-user folder is private";
    EXPECT_EQ(QDir(prefix.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"bin"})
        << "nothing is made beside the program's folder";
    // The saved change must reload through a fresh configurator given the same executable path.
    conf->Settings.WindowTop = 77;
    conf->SaveSettings();
    TKorvaneConfigurator again(Screen1024);
    again.LoadSettings(exe);
    EXPECT_EQ(again.Settings.WindowTop, 77);
}

TEST(SettingsPlaces, ConfigThatIsNotAFolderMeansPerUser) {
    PerUserFolders user;
    TempProgramFolder folder;
    // A regular file named config where the folder should be does not make the install portable.
    // It keeps its bytes.
    QDir(folder.Root()).rmdir(QStringLiteral("config"));
    TempProgramFolder::WriteAll(folder.Root() + QStringLiteral("/config"), "not a folder");
    TKorvaneConfigurator conf(Screen1024);
    conf.LoadSettings(folder.ExecutablePath());
    EXPECT_FALSE(conf.Location.Portable);
    EXPECT_EQ(conf.SettingsFileName, user.SettingsFile());
    EXPECT_EQ(TempProgramFolder::ReadAll(folder.Root() + QStringLiteral("/config")),
              QByteArray("not a folder"));
}

TEST(SettingsPlaces, RelativeXdgFolderIsIgnoredForTheHomeDefault) {
    PerUserFolders user;
    // A relative XDG_CONFIG_HOME and an empty XDG_DATA_HOME are both ignored, so the folders fall
    // back to ~/.config and ~/.local/share. The plugin and lib folders stay empty for a program
    // under /usr/bin.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    qputenv("XDG_DATA_HOME", "");
    const TSettingsLocation location = TSettingsLocation::For(QStringLiteral("/usr/bin/x"));
    EXPECT_EQ(location.ConfigFolder, QDir::homePath() + QStringLiteral("/.config/korvane-zivav/"));
    EXPECT_EQ(location.DataFolder,
              QDir::homePath() + QStringLiteral("/.local/share/korvane-zivav/"));
    EXPECT_TRUE(location.PluginFolder.isEmpty());
    EXPECT_TRUE(location.LibFolder.isEmpty());
}

TEST(SettingsPlaces, PerUserFolderThatCannotBeMadeRunsOnDefaultsAndSaysSo) {
    PerUserFolders user;
    // A file at the config home blocks making the per-user folder. SettingsFileName stays empty,
    // the defaults load and Problem says so. A later save neither throws nor touches that file.
    TempProgramFolder::WriteAll(user.ConfigHome(), "a file where the folder goes");
    QTemporaryDir prefix;
    TKorvaneConfigurator conf(Screen1024);
    conf.LoadSettings(prefix.path() + QStringLiteral("/bin/korvane-zivav"));
    EXPECT_TRUE(conf.SettingsFileName.isEmpty());
    EXPECT_EQ(Bytes(conf.Settings).toHex().toStdString(), DefaultBytes1024.toHex().toStdString());
    EXPECT_TRUE(conf.Problem.contains(QStringLiteral("cannot be made")))
        << conf.Problem.toStdString();
    EXPECT_NO_THROW(conf.SaveSettings());
    EXPECT_EQ(TempProgramFolder::ReadAll(user.ConfigHome()),
              QByteArray("a file where the folder goes"));
}

TEST(SettingsPlaces, SaveRefusesALinkPutThereAfterTheStart) {
    TempProgramFolder folder;
    TKorvaneConfigurator conf(Screen1024);
    conf.LoadSettings(folder.ExecutablePath());
    const QString target = folder.Root() + QStringLiteral("/passwd");
    TempProgramFolder::WriteAll(target, "root:x:0:0\n");
    // The link replaces the record only after loading, so the save itself must refuse it. It
    // throws EFCreateError naming a symbolic link, the target keeps its bytes, the link stays, and
    // no temporary file remains.
    ASSERT_TRUE(QFile::remove(folder.ConfigFile()));
    ASSERT_TRUE(QFile::link(target, folder.ConfigFile()));
    try {
        conf.SaveSettings();
        FAIL() << "saved through a link";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    }
    EXPECT_EQ(TempProgramFolder::ReadAll(target), QByteArray("root:x:0:0\n"));
    EXPECT_EQ(QFile::symLinkTarget(folder.ConfigFile()), target);
    EXPECT_EQ(Leftovers(folder.Root() + QStringLiteral("/config")), QStringList());
}

} // namespace
