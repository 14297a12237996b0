#pragma once

#include <QString>

namespace kz::platform {

// Starting a program with the desktop session: a desktop entry in the user's
// autostart folder, as the XDG autostart convention defines it.

// "$XDG_CONFIG_HOME/autostart" when that variable holds an absolute path,
// else "~/.config/autostart".
QString AutoStartFolder();

// Full path of the entry for the given name: "<folder>/<name>.desktop".
QString AutoStartEntryPath(const QString& name);

// The Exec value that starts exactly the program at path: the path quoted and
// escaped as desktop entries require, so that blanks, quotes, backslashes,
// dollar signs and percent signs stay part of the file name.
QString DesktopExecValue(const QString& path);

// Writes (or replaces) the entry that starts executablePath at login, shown
// with the icon of the theme named iconName when one is given. Only a
// regular file is replaced: a link, folder or anything else at the entry's
// name is left alone, never followed (the folder may be a link to a folder).
// Returns false when the folder or the file cannot be written, with a
// sentence saying why in reason when given.
bool RegisterAutoStart(const QString& name, const QString& executablePath,
                       const QString& iconName = QString(), QString* reason = nullptr);

// Deletes the entry when it is a regular file; anything else at its name is
// left alone. Returns false when there was none or it was not removed.
bool UnregisterAutoStart(const QString& name);

} // namespace kz::platform
