#include "AutoStart.h"

#include <QDir>
#include <QFile>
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

bool RegisterAutoStart(const QString& name, const QString& executablePath,
                       const QString& iconName) {
    if (executablePath.isEmpty() || !QDir().mkpath(AutoStartFolder()))
        return false;
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=%1\n"
                                   "Exec=%2\n")
                        .arg(EscapeStringValue(name), DesktopExecValue(executablePath));
    if (!iconName.isEmpty())
        entry += QStringLiteral("Icon=%1\n").arg(EscapeStringValue(iconName));
    entry += QStringLiteral("Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n");
    QSaveFile file(AutoStartEntryPath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = entry.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool UnregisterAutoStart(const QString& name) {
    return QFile::remove(AutoStartEntryPath(name));
}

} // namespace kz::platform
