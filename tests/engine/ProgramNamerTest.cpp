// The naming over a made-up cgroup tree and XDG data folder (a cgroup's id
// is its folder's inode number, so a tree of plain folders serves), and the
// test's own process for the user's sockets.

#include <fstream>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ProcessFiles.h"
#include "ProgramNamer.h"

namespace kz {
namespace {

using platform::netlink::TcpSocketRecord;

// Each row pairs a unit name with the desktop id that DesktopIdOfUnit is expected to return, and
// an empty id means the unit yields none. Going by the rows, the "app-" prefix, a launcher part
// such as "gnome-", "kde-" or "flatpak-", the trailing "-NNNN" or "@N" and the suffix all fall
// away, and "\x2d" turns back into a dash, so "app-gnome-firefox\x2desr-4242.scope" gives
// "firefox-esr".
TEST(ProgramNamer, UnitNames) {
    const struct {
        const char* unit;
        const char* desktopId;
    } rows[] = {
        {"app-gnome-firefox\\x2desr-4242.scope", "firefox-esr"},
        {"app-org.gnome.Terminal-77.scope", "org.gnome.Terminal"},
        {"app-flatpak-org.mozilla.firefox-1234.scope", "org.mozilla.firefox"},
        {"app-gnome-org.gnome.Nautilus@1.service", "org.gnome.Nautilus"},
        {"app-kde-my\\x2dtool.service", "my-tool"},
        {"app-gnome-a-b-c-d-5.scope", ""}, // unescaped dashes: no id to trust
        {"app-5.scope", ""},
        {"session-3.scope", ""},
        {"nginx.service", ""},
        {"app-gnome-x\\x2fy-1.scope", ""}, // a slash would leave the folder
    };
    // The unit is streamed into the failure message so that a failing row names itself.
    for (const auto& row : rows)
        EXPECT_EQ(DesktopIdOfUnit(QString::fromUtf8(row.unit)).toStdString(), row.desktopId)
            << row.unit;
    // Only a last component ending in ".service" names a service, with its escapes undone, while a
    // session scope gives an empty string.
    EXPECT_EQ(ServiceOfCgroup("/system.slice/nginx.service").toStdString(), "nginx.service");
    EXPECT_EQ(ServiceOfCgroup("/system.slice/systemd\\x2dresolved.service").toStdString(),
              "systemd-resolved.service");
    EXPECT_EQ(ServiceOfCgroup("/user.slice/session-2.scope").toStdString(), "");
}

// Builds a cgroup tree of plain folders in one temporary folder and a data folder holding one
// desktop file in another. Each folder's inode number is kept as the cgroup id that a socket
// record carries.
class NamerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test before any folder is made when either temporary folder
        // could not be created.
        ASSERT_TRUE(cgroups.isValid() && data.isValid());
        // The scope sits deep under a user service, so its name has to come from the last
        // component and not from the slices above it.
        apps = MakeFolder("/user.slice/user-1000.slice/user@1000.service/app.slice/"
                          "app-gnome-firefox\\x2desr-4242.scope");
        // No desktop file exists for "nowhere", so naming has to go past the desktop rule for this
        // cgroup.
        unknownApp = MakeFolder("/user.slice/app-gnome-nowhere-9.scope");
        service = MakeFolder("/system.slice/nginx.service");
        plain = MakeFolder("/user.slice/session-2.scope");
        QDir(data.path()).mkpath("applications");
        // Name[de] and Name[fr_FR] give localized names. The action group's Name and Icon follow
        // the entry and must not replace it, because the expected name is "Firefox ESR Deutsch"
        // and the icon is "firefox-esr".
        std::ofstream(data.filePath("applications/firefox-esr.desktop").toStdString())
            << "[Desktop Entry]\nType=Application\nName=Firefox ESR\nName[de]=Firefox ESR "
               "Deutsch\nName[fr_FR]=Firefox Français\nIcon=firefox-esr\n"
               "[Desktop Action new]\nName=New Window\nIcon=other\n";
        places.cgroupRoot = cgroups.path().toStdString();
        // The first data folder does not exist, so the lookup must skip it and still find the file
        // in the second.
        places.dataFolders = {QDir(data.path()).filePath("missing"), data.path()};
        // No Name[de_DE] key exists, so this locale tests the fall back to Name[de].
        places.locale = "de_DE";
        // Sockets whose uid differs from this one are expected to show only as "Other users"
        // unless their cgroup is a service.
        places.ownUid = ::getuid();
    }

    // mkpath makes every missing parent. When stat fails, status stays zeroed and 0 is returned,
    // and Socket reads a 0 id as "no cgroup".
    std::uint64_t MakeFolder(const std::string& relative) {
        const std::string path = cgroups.path().toStdString() + relative;
        EXPECT_TRUE(QDir().mkpath(QString::fromStdString(path)));
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status.st_ino;
    }

    // hasCgroup is set only for a nonzero id, so passing 0 models a socket that has no cgroup. An
    // inode of 0 or 1 is one that no process is expected to hold.
    TcpSocketRecord Socket(std::uint32_t uid, std::uint64_t cgroup, std::uint32_t inode = 0) {
        TcpSocketRecord socket;
        socket.family = AF_INET;
        socket.uid = uid;
        socket.inode = inode;
        socket.hasCgroup = cgroup != 0;
        socket.cgroupId = cgroup;
        return socket;
    }

    QTemporaryDir cgroups;
    QTemporaryDir data;
    std::uint64_t apps = 0, unknownApp = 0, service = 0, plain = 0;
    TProgramNamer::Places places;
};

// The names are picked by the integer value of Kind, so they must stay in this order. The whole
// result is flattened into one string so that a mismatch shows every field at once.
std::string Describe(const std::optional<TProgramUse>& use) {
    if (!use)
        return "none";
    const char* kinds[] = {"desktop", "process", "service", "others", "rest"};
    return std::string(kinds[static_cast<int>(use->Kind)]) + " " + use->Key + " '" + use->Name +
           "' icon=" + use->Icon + " detail=" + use->Detail;
}

// The rows set the order of rules: a scope with a desktop file, then the process holding the
// socket's inode, then a service cgroup, and otherwise nothing. For another user, only a service
// is named.
TEST_F(NamerFixture, SurestNameFirst) {
    // A real socket of this process, for the process rule.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    // The inode of a socket this process really holds, which the process rule matches to find this
    // process's exe and comm.
    const auto inode = static_cast<std::uint32_t>(status.st_ino);
    const std::string exe = platform::ReadProcessExe(::getpid());
    const std::string comm = platform::ReadProcessComm(::getpid());
    ASSERT_FALSE(exe.empty());
    ASSERT_FALSE(comm.empty());
    const std::uint32_t me = ::getuid();
    // This only has to differ from ownUid.
    const std::uint32_t other = me + 1;
    const std::string appPath = "/user.slice/user-1000.slice/user@1000.service/app.slice/"
                                "app-gnome-firefox\\x2desr-4242.scope";

    TProgramNamer namer(places);
    const struct {
        const char* what;
        TcpSocketRecord socket;
        std::string named;
    } rows[] = {
        {"desktop scope, localized name, icon", Socket(me, apps, inode),
         "desktop firefox-esr 'Firefox ESR Deutsch' icon=firefox-esr detail=" + appPath},
        {"scope without a desktop file: the process", Socket(me, unknownApp, inode),
         "process " + exe + " '" + comm + "' icon= detail=" + exe},
        {"no cgroup: the process", Socket(me, 0, inode),
         "process " + exe + " '" + comm + "' icon= detail=" + exe},
        {"no process holds the inode, a service's cgroup", Socket(me, service, 1),
         "service nginx.service 'nginx.service' icon= detail=/system.slice/nginx.service"},
        {"own socket, nothing tells", Socket(me, plain, 1), "none"},
        {"another user's service", Socket(other, service, 1),
         "service nginx.service 'nginx.service' icon= detail=/system.slice/nginx.service"},
        {"another user's desktop program is not named", Socket(other, apps, inode),
         "others other-users 'Other users' icon= detail="},
        {"another user's process is not named", Socket(other, plain, inode),
         "others other-users 'Other users' icon= detail="},
        {"a cgroup id no folder has", Socket(other, 123456789, 0),
         "others other-users 'Other users' icon= detail="},
    };
    // BeginTick comes before any Name call. All rows are named within one tick, and the process
    // table is expected to be read only once for them.
    namer.BeginTick();
    for (const auto& row : rows)
        EXPECT_EQ(Describe(namer.Name(row.socket)), row.named) << row.what;
    // The processes were read once for the whole tick.
    EXPECT_EQ(namer.ProcessReads(), 1);
    ::close(fd);

    // Another locale takes its own name, then the language's, then the plain.
    for (const auto& [locale, name] :
         {std::pair{"fr_FR", "Firefox Français"}, std::pair{"de_AT", "Firefox ESR Deutsch"},
          std::pair{"it_IT", "Firefox ESR"}}) {
        // Places are taken at construction, so each locale gets a fresh namer: fr_FR has its own
        // key, de_AT falls back to Name[de], and it_IT falls back to the plain Name.
        places.locale = locale;
        TProgramNamer localized(places);
        // Inode 0, because the desktop rule answers first and no process is needed.
        const auto use = localized.Name(Socket(me, apps, 0));
        ASSERT_TRUE(use) << locale;
        EXPECT_EQ(use->Name, name) << locale;
        EXPECT_EQ(use->Icon, "firefox-esr") << locale;
    }
}

// A cgroup's name is found once; the tree is walked again only for an id
// not seen before, and the processes only when a tick needs them.
TEST_F(NamerFixture, CachesWhatDoesNotChange) {
    // The first lookup walks the tree once, and the second known id is answered without another
    // walk, so Walks stays 1. An unknown id costs one walk and asking again costs none (2), while
    // a folder made afterwards is found by a fresh walk (3).
    platform::TCgroupPaths paths(places.cgroupRoot);
    EXPECT_EQ(paths.PathOf(service).value_or("?"), "/system.slice/nginx.service");
    EXPECT_EQ(paths.PathOf(apps).has_value(), true);
    EXPECT_EQ(paths.Walks(), 1);
    EXPECT_FALSE(paths.PathOf(99999999).has_value());
    EXPECT_FALSE(paths.PathOf(99999999).has_value());
    EXPECT_EQ(paths.Walks(), 2);
    const std::uint64_t later = MakeFolder("/system.slice/later.service");
    EXPECT_EQ(paths.PathOf(later).value_or("?"), "/system.slice/later.service");
    EXPECT_EQ(paths.Walks(), 3);

    TProgramNamer namer(places);
    // Sockets named by their desktop file never need the processes, so three ticks leave
    // ProcessReads at 0.
    for (int tick = 0; tick < 3; ++tick) {
        namer.BeginTick();
        EXPECT_EQ(Describe(namer.Name(Socket(::getuid(), apps, 0))).substr(0, 19),
                  "desktop firefox-esr");
    }
    EXPECT_EQ(namer.ProcessReads(), 0);
    namer.BeginTick();
    // The plain session scope has neither a desktop file nor a service, so the process rule is
    // needed. Two sockets in one tick still cost a single read.
    namer.Name(Socket(::getuid(), plain, 5));
    namer.Name(Socket(::getuid(), plain, 6));
    EXPECT_EQ(namer.ProcessReads(), 1);
}

// The mount point of the line whose type after " - " is cgroup2 is expected. The tmpfs at
// /sys/fs/cgroup is passed over, and a file with no cgroup2 line gives an empty string.
TEST(ProcessFiles, Cgroup2MountFromMountInfo) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("mountinfo").toStdString();
    std::ofstream(path)
        << "25 30 0:23 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
           "35 25 0:30 / /sys/fs/cgroup ro,nosuid shared:9 - tmpfs tmpfs ro,mode=755\n"
           "36 35 0:31 / /sys/fs/cgroup/unified rw,nosuid shared:10 - cgroup2 cgroup2 rw\n";
    EXPECT_EQ(platform::FindCgroup2Mount(path), "/sys/fs/cgroup/unified");
    // The stream truncates the file, so this line replaces all three earlier lines.
    std::ofstream(path) << "25 30 0:23 / /sys rw - sysfs sysfs rw\n";
    EXPECT_EQ(platform::FindCgroup2Mount(path), "");
}

} // namespace
} // namespace kz
