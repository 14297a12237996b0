#include "EngineKorvaneConfigurator.h"

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "KorvaneErrors.h"
#include "ScreenMetrics.h"

namespace kz {

TKorvaneConfigurator* Configurator = nullptr;

namespace {

QString ExpandedPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void MakeFolder(const QString& path) {
    if (!path.isEmpty() && !QFileInfo(path).isDir())
        QDir().mkdir(path); // one level only; the result is checked by the caller if it matters
}

// A per-user folder: its parents as needed, itself private to the user.
void MakeUserFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return;
    QDir().mkpath(QFileInfo(QDir::cleanPath(path)).path());
    QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

TKorvaneConfigurator::TKorvaneConfigurator(ScreenSizeSource source)
    : screenSize(source ? std::move(source) : ScreenSizeSource(platform::VirtualScreenSize)) {}

TMeterSettings TKorvaneConfigurator::BuildDefaultSettings() const {
    return DefaultSettings(screenSize());
}

void TKorvaneConfigurator::LoadSettings(const QString& executablePath) {
    Location = TSettingsLocation::For(executablePath);
    const QString folder = Location.ConfigFolder;
    if (!Location.Portable)
        MakeUserFolder(folder);
    if (!QFileInfo(folder).isDir()) {
        RefuseSaving(
            QStringLiteral("The settings folder \"%1\" cannot be made.").arg(ExpandedPath(folder)));
        return;
    }
    SettingsFileName = Location.SettingsFile();
    SettingsFile::RemoveLeftovers(SettingsFileName);

    SettingsFile::ReadResult read = SettingsFile::Read(SettingsFileName);
    if (read.outcome == SettingsFile::ReadResult::Missing) {
        try {
            WriteDefaultSettings();
        } catch (const EFCreateError& e) {
            RefuseSaving(QString::fromStdString(e.what()));
            return;
        }
        read = SettingsFile::Read(SettingsFileName);
    }
    switch (read.outcome) {
    case SettingsFile::ReadResult::Complete:
        Settings = DecodeSettings(read.Bytes);
        break;
    case SettingsFile::ReadResult::Unusable:
        RefuseSaving(QStringLiteral("The settings file \"%1\" is %2.")
                         .arg(ExpandedPath(SettingsFileName), read.Reason));
        break;
    case SettingsFile::ReadResult::Missing: // the default could not be written
    case SettingsFile::ReadResult::Short:
        // A short file is left as it is until the next save; an all-zero
        // record would draw black on black at (0, 0), so the defaults stand
        // in for it.
        Settings = BuildDefaultSettings();
        break;
    }
}

void TKorvaneConfigurator::RefuseSaving(const QString& reason) {
    Settings = BuildDefaultSettings();
    saveRefused = true;
    Problem = reason + QStringLiteral(" Korvane Zivav uses the default settings and cannot save "
                                      "them there.");
}

TSettingsLocation TKorvaneConfigurator::FoldersFor(const QString& executablePath) const {
    return Location.ConfigFolder.isEmpty() ? TSettingsLocation::For(executablePath) : Location;
}

void TKorvaneConfigurator::CreateDataFolder(const QString& executablePath) {
    const TSettingsLocation location = FoldersFor(executablePath);
    if (location.Portable)
        MakeFolder(location.DataFolder);
    else
        MakeUserFolder(location.DataFolder);
}

void TKorvaneConfigurator::CreatePluginFolder(const QString& executablePath) {
    const TSettingsLocation location = FoldersFor(executablePath);
    MakeFolder(location.PluginFolder); // portable only: empty per user
}

void TKorvaneConfigurator::CreateLibFolder(const QString& executablePath) {
    const TSettingsLocation location = FoldersFor(executablePath);
    MakeFolder(location.LibFolder);
}

void TKorvaneConfigurator::WriteDefaultSettings() {
    const SettingsBytes bytes = EncodeSettings(BuildDefaultSettings());
    if (SettingsFile::Read(SettingsFileName).outcome != SettingsFile::ReadResult::Missing)
        return;
    try {
        SettingsFile::Write(SettingsFileName, bytes, Writer);
    } catch (const ESettingsWriteError&) {
        // The file could be created but not written: nothing is left behind
        // and the defaults are used from memory.
    }
}

void TKorvaneConfigurator::SaveSettings() {
    if (saveRefused)
        return; // said once at start-up; the object at that name stays as it is
    SettingsFile::Write(SettingsFileName, EncodeSettings(Settings), Writer);
}

void TKorvaneConfigurator::NotifySettingsChanged() {
    if (OnSettingsChange)
        OnSettingsChange(this);
}

void TKorvaneConfigurator::CommitSettings() {
    SaveSettings();
    NotifySettingsChanged();
}

TKorvaneConfigurator* CreateConfigurator(const QString& executablePath,
                                         TKorvaneConfigurator::ScreenSizeSource screenSize) {
    // Every configurator lives until the process ends: windows and the
    // monitor read the global without owning it.
    static std::vector<std::unique_ptr<TKorvaneConfigurator>> created;
    created.push_back(std::make_unique<TKorvaneConfigurator>(std::move(screenSize)));
    TKorvaneConfigurator* configurator = created.back().get();
    Configurator = configurator;
    configurator->LoadSettings(executablePath);
    configurator->CreateDataFolder(executablePath);
    configurator->CreatePluginFolder(executablePath);
    configurator->CreateLibFolder(executablePath);
    return configurator;
}

} // namespace kz
