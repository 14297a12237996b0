#include "AutoStart.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "FileKind.h"
#include <QSaveFile>

namespace kz::platform {

namespace {

// Characters that keep a special meaning even inside a quoted argument.
bool NeedsBackslashInQuotes(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
           c == QLatin1Char('\\');
}

// The string-level escapes of a desktop entry value, applied after quoting.
QString EscapeStringValue(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    for (QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// What is at path (the link itself, or with followLinks what it leads to),
// for a message: empty when nothing is there.
QString KindAt(const QString& path, struct stat* st, bool followLinks = false) {
    const QByteArray native = QFile::encodeName(path);
    if ((followLinks ? ::stat(native.constData(), st) : ::lstat(native.constData(), st)) != 0)
        return QString();
    return FileKindText(st->st_mode);
}

bool Fail(QString* reason, const QString& text) {
    if (reason)
        *reason = text;
    return false;
}

} // namespace

QString AutoStartFolder() {
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !configHome.isEmpty() && QDir::isAbsolutePath(configHome)
                             ? configHome
                             : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString AutoStartEntryPath(const QString& name) {
    return AutoStartFolder() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

QString DesktopExecValue(const QString& path) {
    // Always quoted: inside double quotes only ", `, $ and \ need a
    // backslash; % starts a field code anywhere and is doubled.
    QString quoted = QStringLiteral("\"");
    for (QChar c : path) {
        if (NeedsBackslashInQuotes(c))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return EscapeStringValue(quoted);
}

bool RegisterAutoStart(const QString& name, const QString& executablePath, const QString& iconName,
                       QString* reason) {
    if (executablePath.isEmpty())
        return Fail(reason, QStringLiteral("The program's own path is not known."));
    const QString folder = AutoStartFolder();
    const QString entryPath = AutoStartEntryPath(name);
    struct stat st {};
    // The folder may be a link to a folder (configuration folders kept
    // elsewhere are common); only the entry itself must be a regular file.
    const QString folderKind = KindAt(folder, &st, true);
    if (!folderKind.isEmpty() && !S_ISDIR(st.st_mode))
        return Fail(reason, QStringLiteral("The autostart entry cannot be written: %1 is %2, "
                                           "not a folder, and is left alone.")
                                .arg(QDir::toNativeSeparators(folder), folderKind));
    if (folderKind.isEmpty() && !QDir().mkpath(folder))
        return Fail(reason, QStringLiteral("The autostart entry cannot be written: the folder "
                                           "%1 cannot be made.")
                                .arg(QDir::toNativeSeparators(folder)));
    const QString entryKind = KindAt(entryPath, &st);
    if (!entryKind.isEmpty() && !S_ISREG(st.st_mode))
        return Fail(reason, QStringLiteral("The autostart entry cannot be written: %1 is %2, "
                                           "not a regular file, and is left alone.")
                                .arg(QDir::toNativeSeparators(entryPath), entryKind));
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=%1\n"
                                   "Exec=%2\n")
                        .arg(EscapeStringValue(name), DesktopExecValue(executablePath));
    if (!iconName.isEmpty())
        entry += QStringLiteral("Icon=%1\n").arg(EscapeStringValue(iconName));
    entry += QStringLiteral("Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n");
    // The name holds a regular file or nothing: the replace writes beside it
    // and renames, so no link is followed.
    QSaveFile file(entryPath);
    const QByteArray bytes = entry.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return Fail(reason, QStringLiteral("The autostart entry %1 cannot be written: %2.")
                                .arg(QDir::toNativeSeparators(entryPath), why));
    }
    return true;
}

bool UnregisterAutoStart(const QString& name) {
    const QString entryPath = AutoStartEntryPath(name);
    struct stat st {};
    if (KindAt(entryPath, &st).isEmpty() || !S_ISREG(st.st_mode))
        return false;
    return QFile::remove(entryPath);
}

} // namespace kz::platform
