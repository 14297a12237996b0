#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>
#include <QStringList>

#include "NetlinkMessages.h"
#include "ProcessFiles.h"
#include "ProgramUse.h"

namespace kz {

// Who owns a socket, as a row of per-program traffic (its bytes left 0), or
// nullopt when it cannot be told.
class IProgramNamer {
public:
    virtual ~IProgramNamer() = default;
    // Called once before the new sockets of a tick are named.
    virtual void BeginTick() {}
    virtual std::optional<TProgramUse> Name(const platform::netlink::TcpSocketRecord& socket) = 0;
};

// Names sockets from the surest name down: the desktop program of the
// socket's cgroup scope ("app-<launcher>-<desktop id>-<n>.scope", its desktop
// file's Name and Icon from the XDG data folders); else, for the user's own
// sockets, the process holding the socket's inode (its comm, keyed by its
// executable); else the system service of the cgroup ("nginx.service"); else
// "Other users" for another uid's socket, never its program. A cgroup's name
// is kept once found; the processes are read at most once a tick, and only
// when a socket of the user's needs them.
class TProgramNamer : public IProgramNamer {
public:
    struct Places {
        std::string procRoot = "/proc";
        std::string cgroupRoot;  // the cgroup v2 mount; empty: none
        QStringList dataFolders; // XDG data folders, first wins
        QString locale;          // "de_DE" for Name[de_DE], then Name[de]
        std::uint32_t ownUid = 0;
    };
    // The running system's places: /proc, the mounted cgroup v2 tree, the
    // XDG data folders, the user's locale and uid.
    static Places SystemPlaces();

    explicit TProgramNamer(Places places);
    void BeginTick() override { processesRead = false; }
    std::optional<TProgramUse> Name(const platform::netlink::TcpSocketRecord& socket) override;

    // How many times the processes have been read.
    int ProcessReads() const { return processReads; }

private:
    // What a cgroup tells: a desktop program or a service, or nothing.
    std::optional<TProgramUse> NameOfCgroup(std::uint64_t id);
    std::optional<TProgramUse> NameOfProcess(std::uint32_t inode);
    void ReadProcesses();

    Places places;
    platform::TCgroupPaths cgroups;
    std::unordered_map<std::uint64_t, std::optional<TProgramUse>> cgroupNames;
    // Socket inode -> pid of the user's processes, as read this tick.
    std::unordered_map<std::uint32_t, int> inodeOwners;
    bool processesRead = false;
    int processReads = 0;
    std::vector<std::uint32_t> inodes;
};

// The desktop file id a scope or service name of a launched application
// carries ("app-gnome-firefox\x2desr-4242.scope" -> "firefox-esr"), escapes
// undone; empty for any other name.
QString DesktopIdOfUnit(const QString& unit);
// The unit name a cgroup path ends in when it is a service ("nginx.service"),
// escapes undone; empty otherwise.
QString ServiceOfCgroup(const QString& path);

// The Name (in the locale: Name[de_DE], then Name[de], then Name) and Icon of
// a desktop file's [Desktop Entry] group. False when the file cannot be read
// or has no Name.
bool ReadDesktopEntry(const QString& path, const QString& locale, QString& name, QString& icon);

} // namespace kz
