/*
 * Names the owner of a TCP socket for per-program traffic rows. Name tries the socket's cgroup
 * first, then the process holding the socket's inode, then the cgroup's service unit, and finally
 * lumps another uid's sockets into one "Other users" row. NameOfCgroup turns a cgroup id into a
 * desktop program, found through its unit name and a desktop file in the data folders, or into a
 * service, and keeps the answer per id. NameOfProcess reads the user's processes at most once
 * between BeginTick calls and maps socket inodes to pids.
 */
#include "ProgramNamer.h"

#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include <unistd.h>

namespace kz {

namespace {

// Undoes systemd's unit name escapes ("\x2d" for a dash in a name).
QString Unescape(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The check i + 3 < size makes sure both hex digits exist. For "a\x2db", i = 1 reads "2d",
        // appends a dash, and skips to 'b'. When the digits are not hex, the backslash is copied
        // as it stands.
        if (text[i] == u'\\' && i + 3 < text.size() && text[i + 1] == u'x') {
            bool ok = false;
            const uint code = text.mid(i + 2, 2).toUInt(&ok, 16);
            if (ok) {
                result += QChar(code);
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

QString LastComponent(const QString& path) {
    // With no slash, lastIndexOf gives -1, so the whole string is returned.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

QString DesktopIdOfUnit(const QString& unit) {
    // app[-<launcher>]-<id>-<n>.scope, or app[-<launcher>]-<id>[@<n>].service
    QString stem;
    if (unit.endsWith(QLatin1String(".scope")))
        stem = unit.chopped(6);
    else if (unit.endsWith(QLatin1String(".service")))
        stem = unit.chopped(8).section(u'@', 0, 0);
    else
        return {};
    // The split comes before unescaping, so an escaped dash stays inside one part.
    // "app-gnome-firefox\x2desr-4242" gives four parts, and parts[2] is the id.
    const QStringList parts = stem.split(u'-');
    if (parts.size() < 2 || parts.size() > 4 || parts[0] != QLatin1String("app"))
        return {};
    QString id;
    // A scope of only "app-<n>" is rejected, since its last part is the unique number and no id is
    // left.
    if (unit.endsWith(QLatin1String(".scope"))) {
        // The last part is the number that makes the scope unique.
        if (parts.size() < 3)
            return {};
        id = parts[parts.size() - 2];
    } else {
        id = parts.back();
    }
    id = Unescape(id);
    // A slash is refused because the id becomes a file name under "/applications/" in
    // NameOfCgroup.
    if (id.isEmpty() || id.contains(u'/'))
        return {};
    return id;
}

QString ServiceOfCgroup(const QString& path) {
    const QString unit = LastComponent(path);
    // The size test rejects a bare ".service" with no name in front.
    if (!unit.endsWith(QLatin1String(".service")) || unit.size() <= 8)
        return {};
    return Unescape(unit);
}

bool ReadDesktopEntry(const QString& path, const QString& locale, QString& name, QString& icon) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // For "de_DE.UTF-8@euro", language is "de" and full is "de_DE".
    const QString language = locale.section(u'_', 0, 0);
    const QString full = locale.section(u'.', 0, 0).section(u'@', 0, 0);
    QString plain, ofLanguage, ofLocale;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(u'[')) {
            // Only keys of the [Desktop Entry] group count; later groups such as actions are
            // skipped.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || equals <= 0 || line.startsWith(u'#'))
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Name"))
            plain = value;
        else if (key == QLatin1String("Icon"))
            icon = value;
        else if (!full.isEmpty() && key == QLatin1String("Name[") + full + u']')
            ofLocale = value;
        else if (!language.isEmpty() && key == QLatin1String("Name[") + language + u']')
            ofLanguage = value;
    }
    // The most specific name wins: Name[de_DE], then Name[de], then Name. Icon is set whenever the
    // key is met, even when false is returned.
    name = !ofLocale.isEmpty() ? ofLocale : !ofLanguage.isEmpty() ? ofLanguage : plain;
    return !name.isEmpty();
}

TProgramNamer::Places TProgramNamer::SystemPlaces() {
    Places places;
    places.cgroupRoot = platform::FindCgroup2Mount();
    places.dataFolders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    places.locale = QLocale::system().name();
    places.ownUid = ::getuid();
    return places;
}

TProgramNamer::TProgramNamer(Places places)
    : places(std::move(places)), cgroups(this->places.cgroupRoot) {}

std::optional<TProgramUse> TProgramNamer::Name(const platform::netlink::TcpSocketRecord& socket) {
    const bool own = socket.uid == places.ownUid;
    std::optional<TProgramUse> ofCgroup;
    if (socket.hasCgroup && !places.cgroupRoot.empty())
        ofCgroup = NameOfCgroup(socket.cgroupId);
    // A desktop scope is surer than the process, but only for the user's own sockets.
    if (own && ofCgroup && ofCgroup->Kind == TProgramKind::Desktop)
        return ofCgroup;
    if (own && socket.inode != 0)
        if (auto process = NameOfProcess(socket.inode))
            return process;
    // A service is reached for the user's own sockets too, when no process holds the inode.
    if (ofCgroup && ofCgroup->Kind == TProgramKind::Service)
        return ofCgroup;
    if (!own) {
        TProgramUse others;
        others.Key = "other-users";
        others.Name = "Other users";
        others.Kind = TProgramKind::OtherUsers;
        return others;
    }
    return std::nullopt;
}

std::optional<TProgramUse> TProgramNamer::NameOfCgroup(std::uint64_t id) {
    // The cache also keeps nullopt, so a cgroup that named nothing is never looked up again.
    if (auto known = cgroupNames.find(id); known != cgroupNames.end())
        return known->second;
    std::optional<TProgramUse> result;
    if (const auto path = cgroups.PathOf(id)) {
        const QString cgroupPath = QString::fromStdString(*path);
        const QString desktopId = DesktopIdOfUnit(LastComponent(cgroupPath));
        QString name, icon;
        if (!desktopId.isEmpty())
            for (const QString& folder : places.dataFolders)
                if (ReadDesktopEntry(folder + QLatin1String("/applications/") + desktopId +
                                         QLatin1String(".desktop"),
                                     places.locale, name, icon))
                    break;
        if (!name.isEmpty()) {
            result.emplace();
            result->Key = desktopId.toStdString();
            result->Name = name.toStdString();
            result->Icon = icon.toStdString();
            result->Detail = *path;
            result->Kind = TProgramKind::Desktop;
        } else if (const QString unit = ServiceOfCgroup(cgroupPath); !unit.isEmpty()) {
            result.emplace();
            result->Key = result->Name = unit.toStdString();
            result->Detail = *path;
            result->Kind = TProgramKind::Service;
        }
    }
    // The result is stored after the lookup, whatever it found.
    cgroupNames.emplace(id, result);
    return result;
}

std::optional<TProgramUse> TProgramNamer::NameOfProcess(std::uint32_t inode) {
    if (!processesRead)
        ReadProcesses();
    const auto owner = inodeOwners.find(inode);
    if (owner == inodeOwners.end())
        return std::nullopt;
    const std::string comm = platform::ReadProcessComm(owner->second, places.procRoot);
    if (comm.empty())
        return std::nullopt;
    const std::string exe = platform::ReadProcessExe(owner->second, places.procRoot);
    TProgramUse use;
    // The key falls back to comm when the executable's path cannot be read, so such processes with
    // the same comm share a row.
    use.Key = exe.empty() ? comm : exe;
    use.Name = comm;
    use.Detail = exe;
    use.Kind = TProgramKind::Process;
    return use;
}

void TProgramNamer::ReadProcesses() {
    // The flag is set before reading, so a tick with no matching inode still reads /proc only
    // once.
    processesRead = true;
    ++processReads;
    inodeOwners.clear();
    for (const int pid : platform::ListProcessIds(places.procRoot)) {
        // Other users' processes are skipped; their sockets are named "Other users" in Name.
        if (platform::ProcessUid(pid, places.procRoot) != places.ownUid)
            continue;
        inodes.clear();
        platform::ReadSocketInodes(pid, inodes, places.procRoot);
        for (const std::uint32_t inode : inodes)
            inodeOwners.emplace(inode, pid);
    }
}

} // namespace kz
