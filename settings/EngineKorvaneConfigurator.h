#pragma once

#include <functional>

#include <QIODevice>
#include <QSize>
#include <QString>

#include "MeterSettings.h"
#include "SettingsFile.h"
#include "SettingsLocation.h"

namespace kz {

// Holds the settings record, persists it as the settings file and announces
// changes to its one subscriber. Makes the program's folders: beside the
// program's folder when it runs portable, else in the user's own XDG folders
// (see TSettingsLocation).
class TKorvaneConfigurator {
public:
    using ScreenSizeSource = std::function<QSize()>;
    using RecordWriter = SettingsFile::RecordWriter;
    using SettingsChangeEvent = std::function<void(TKorvaneConfigurator* sender)>;

    explicit TKorvaneConfigurator(ScreenSizeSource screenSize = {});

    // Full path of the settings file: "<program folder>/../config/config.kmr"
    // with the ".." kept as it stands when portable, else
    // "$XDG_CONFIG_HOME/korvane-zivav/config.kmr"; empty when the folder
    // could not be made.
    QString SettingsFileName;
    // At most one subscriber; assigning replaces it.
    SettingsChangeEvent OnSettingsChange;
    TMeterSettings Settings{};

    // Where the files live; set by LoadSettings.
    TSettingsLocation Location;
    // Why the settings file cannot be used (a link, a pipe, a device or a
    // folder at its name, an unreadable file, a folder that cannot be made);
    // empty when it can. The program says it once at start-up; the meter
    // then runs on the defaults and SaveSettings leaves that name alone
    // without complaint.
    QString Problem;

    // Picks the location, makes the settings folder when per user (a portable
    // config folder exists already), removes leftovers of an interrupted save,
    // writes the default file when none exists and reads the record. A file
    // too short to hold a record leaves the default record in memory and the
    // file untouched; an unusable one sets Problem.
    void LoadSettings(const QString& executablePath);
    void CreateDataFolder(const QString& executablePath);
    void CreatePluginFolder(const QString& executablePath);
    void CreateLibFolder(const QString& executablePath);

    // Writes the default record unless a settings file already exists.
    // Raises EFCreateError when the file cannot be created.
    void WriteDefaultSettings();
    // Replaces the settings file with the record, atomically: the old file
    // stays whole unless all 44 bytes reached the disk. Raises EFCreateError
    // (naming the file and the reason) when the file cannot be created or
    // written, or when the existing file is read-only. Does nothing when
    // Problem is set.
    void SaveSettings();
    // Calls OnSettingsChange once if it is assigned.
    void NotifySettingsChanged();
    // What every edit of the record ends with (the settings dialog's OK and
    // Apply, a choice in the menu): SaveSettings, then NotifySettingsChanged.
    // A failed save raises its EFCreateError before the notification, so the
    // record in memory keeps the edit but nobody applies it.
    void CommitSettings();

    // The default record for the current virtual screen.
    TMeterSettings BuildDefaultSettings() const;

    RecordWriter Writer;

private:
    void RefuseSaving(const QString& reason);
    // Location, or where the folders go for that program when the settings
    // have not been loaded.
    TSettingsLocation FoldersFor(const QString& executablePath) const;

    ScreenSizeSource screenSize;
    bool saveRefused = false;
};

// The program's single configurator, set by CreateConfigurator and never
// freed.
extern TKorvaneConfigurator* Configurator;

// Creates the configurator for the program at executablePath and runs, in
// order, LoadSettings, CreateDataFolder, CreatePluginFolder, CreateLibFolder.
TKorvaneConfigurator* CreateConfigurator(const QString& executablePath,
                                         TKorvaneConfigurator::ScreenSizeSource screenSize = {});

} // namespace kz
