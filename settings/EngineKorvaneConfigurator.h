#pragma once

#include <functional>

#include <QIODevice>
#include <QSize>
#include <QString>

#include "MeterSettings.h"

namespace kz {

// Holds the settings record, persists it as the settings file and announces
// changes to its one subscriber. Makes the config, data, plugin and lib
// folders beside the program's folder.
class TKorvaneConfigurator {
public:
    using ScreenSizeSource = std::function<QSize()>;
    // Writes the bytes to the device and returns how many were written (-1 on
    // failure). Replaceable so that tests can make a write fail part-way.
    using RecordWriter = std::function<qint64(QIODevice& device, const char* data, qint64 size)>;
    using SettingsChangeEvent = std::function<void(TKorvaneConfigurator* sender)>;

    explicit TKorvaneConfigurator(ScreenSizeSource screenSize = {});

    // Full path of the settings file, "<program folder>/../config/config.kmr"
    // with the ".." kept as it stands; empty when the config folder could not
    // be made.
    QString SettingsFileName;
    // At most one subscriber; assigning replaces it.
    SettingsChangeEvent OnSettingsChange;
    TMeterSettings Settings{};

    // Makes the config folder, writes the default file when none exists and
    // reads the record. A file that cannot be opened raises EFOpenError; a
    // file too short to hold a record, or one that cannot be read, leaves the
    // default record in memory and the file untouched.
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
    // written, or when the existing file is read-only.
    void SaveSettings();
    // Calls OnSettingsChange once if it is assigned.
    void NotifySettingsChanged();

    // The default record for the current virtual screen.
    TMeterSettings BuildDefaultSettings() const;

    RecordWriter Writer;

private:
    ScreenSizeSource screenSize;
};

// The program's single configurator, set by CreateConfigurator and never
// freed.
extern TKorvaneConfigurator* Configurator;

// Creates the configurator for the program at executablePath and runs, in
// order, LoadSettings, CreateDataFolder, CreatePluginFolder, CreateLibFolder.
TKorvaneConfigurator* CreateConfigurator(const QString& executablePath,
                                         TKorvaneConfigurator::ScreenSizeSource screenSize = {});

} // namespace kz
