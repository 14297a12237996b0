#pragma once

#include <QString>

namespace kz {

// Where the settings file and the program's folders live.
//
// Portable: the program's sibling "config" folder already exists and this
// user may write it (an unpacked or ./out install). Then the settings file is
// "<program folder>/../config/config.kmr" and the data, plugin and lib folders
// are siblings of the program's folder, as the program has always kept them.
//
// Per user: everywhere else, in particular a system-wide install under a
// root-owned prefix. The settings file is
// "$XDG_CONFIG_HOME/korvane-zivav/config.kmr" (default ~/.config) and the
// data folder is "$XDG_DATA_HOME/korvane-zivav/" (default ~/.local/share);
// no plugin or lib folders are made, so nothing lands beside system folders.
struct TSettingsLocation {
    bool Portable = false;
    QString ConfigFolder; // with a trailing '/'
    QString DataFolder;   // with a trailing '/'
    QString PluginFolder; // empty when per user
    QString LibFolder;    // empty when per user

    QString SettingsFile() const { return ConfigFolder + QStringLiteral("config.kmr"); }

    // Decides the mode for the program at executablePath; the per-user
    // folders come from the environment (XDG_CONFIG_HOME, XDG_DATA_HOME,
    // HOME). Makes nothing.
    static TSettingsLocation For(const QString& executablePath);
};

} // namespace kz
