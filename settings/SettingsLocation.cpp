#include "SettingsLocation.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kz {

namespace {

// "<program folder>/../<name>/", with ".." unresolved.
QString SiblingFolder(const QString& executablePath, const char* name) {
    return QFileInfo(executablePath).path() + QStringLiteral("/../") + QLatin1String(name) +
           QLatin1Char('/');
}

// Whether this process (its effective ids and capabilities) may make files
// in the folder.
bool WritableFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    return QFileInfo(path).isDir() &&
           ::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// An XDG base directory: the variable when it holds an absolute path (the
// base directory rules say a relative one is to be ignored), else the
// fallback under the home folder.
QString BaseFolder(const char* variable, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

} // namespace

TSettingsLocation TSettingsLocation::For(const QString& executablePath) {
    TSettingsLocation location;
    const QString portableConfig = SiblingFolder(executablePath, "config");
    if (!executablePath.isEmpty() && WritableFolder(portableConfig)) {
        location.Portable = true;
        location.ConfigFolder = portableConfig;
        location.DataFolder = SiblingFolder(executablePath, "data");
        location.PluginFolder = SiblingFolder(executablePath, "plugin");
        location.LibFolder = SiblingFolder(executablePath, "lib");
        return location;
    }
    location.ConfigFolder = BaseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) +
                            QStringLiteral("/korvane-zivav/");
    location.DataFolder = BaseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) +
                          QStringLiteral("/korvane-zivav/");
    return location;
}

} // namespace kz
