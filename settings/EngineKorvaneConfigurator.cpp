#include "EngineKorvaneConfigurator.h"

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "KorvaneErrors.h"
#include "ScreenMetrics.h"

namespace kz {

TKorvaneConfigurator* Configurator = nullptr;

namespace {

// A creation error raised after the file was opened, while writing it.
class ESettingsWriteError : public EFCreateError {
public:
    using EFCreateError::EFCreateError;
};

QString ExpandedPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::string CreateErrorText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2")
        .arg(ExpandedPath(path), reason)
        .toStdString();
}

// The sibling folder "<program folder>/../<name>/", with ".." unresolved.
QString SiblingFolder(const QString& executablePath, const char* name) {
    return QFileInfo(executablePath).path() + QStringLiteral("/../") + QLatin1String(name) +
           QLatin1Char('/');
}

void MakeFolder(const QString& path) {
    if (!QFileInfo(path).isDir())
        QDir().mkdir(path); // one level only; the result is checked by the caller if it matters
}

qint64 PlainWrite(QIODevice& device, const char* data, qint64 size) {
    return device.write(data, size);
}

void WriteRecordFile(const QString& path, const SettingsBytes& bytes,
                     const TKorvaneConfigurator::RecordWriter& writer) {
    QFileInfo existing(path);
    // A file the user made read-only keeps its content. The owner's write
    // bit is checked rather than access(2), which lets root write anything.
    if (existing.exists() && existing.isFile() &&
        !(existing.permissions() & QFileDevice::WriteOwner))
        throw EFCreateError(CreateErrorText(path, QStringLiteral("Permission denied")));

    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly))
        throw EFCreateError(CreateErrorText(path, path.isEmpty()
                                                      ? QStringLiteral("No such file or directory")
                                                      : file.errorString()));
    const auto size = static_cast<qint64>(bytes.size());
    const qint64 written =
        (writer ? writer : PlainWrite)(file, reinterpret_cast<const char*>(bytes.data()), size);
    if (written != size) {
        const QString reason =
            written < 0
                ? file.errorString()
                : QStringLiteral("Only %1 of %2 bytes were written.").arg(written).arg(size);
        file.cancelWriting();
        throw ESettingsWriteError(CreateErrorText(path, reason));
    }
    if (!file.commit())
        throw ESettingsWriteError(CreateErrorText(path, file.errorString()));
}

} // namespace

TKorvaneConfigurator::TKorvaneConfigurator(ScreenSizeSource source)
    : screenSize(source ? std::move(source) : ScreenSizeSource(platform::VirtualScreenSize)) {}

TMeterSettings TKorvaneConfigurator::BuildDefaultSettings() const {
    return DefaultSettings(screenSize());
}

void TKorvaneConfigurator::LoadSettings(const QString& executablePath) {
    const QString folder = SiblingFolder(executablePath, "config");
    MakeFolder(folder);
    if (!QFileInfo(folder).isDir()) {
        // No folder, no file: run on the defaults so that the meter still
        // shows something; a later save reports the problem.
        Settings = BuildDefaultSettings();
        return;
    }
    SettingsFileName = folder + QStringLiteral("config.kmr");
    if (!QFileInfo::exists(SettingsFileName))
        WriteDefaultSettings();
    if (!QFileInfo::exists(SettingsFileName)) {
        Settings = BuildDefaultSettings();
        return;
    }

    QFile file(SettingsFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(ExpandedPath(SettingsFileName), file.errorString())
                              .toStdString());
    SettingsBytes buffer{};
    const auto size = static_cast<qint64>(buffer.size());
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(reinterpret_cast<char*>(buffer.data()) + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    // A short or unreadable file is left as it is until the next save; an
    // all-zero record would draw black on black at (0, 0), so the defaults
    // stand in for it.
    Settings = got == size ? DecodeSettings(buffer) : BuildDefaultSettings();
}

void TKorvaneConfigurator::CreateDataFolder(const QString& executablePath) {
    MakeFolder(SiblingFolder(executablePath, "data"));
}

void TKorvaneConfigurator::CreatePluginFolder(const QString& executablePath) {
    MakeFolder(SiblingFolder(executablePath, "plugin"));
}

void TKorvaneConfigurator::CreateLibFolder(const QString& executablePath) {
    MakeFolder(SiblingFolder(executablePath, "lib"));
}

void TKorvaneConfigurator::WriteDefaultSettings() {
    const SettingsBytes bytes = EncodeSettings(BuildDefaultSettings());
    if (QFileInfo::exists(SettingsFileName))
        return;
    try {
        WriteRecordFile(SettingsFileName, bytes, Writer);
    } catch (const ESettingsWriteError&) {
        // The file could be created but not written: nothing is left behind
        // and the defaults are used from memory.
    }
}

void TKorvaneConfigurator::SaveSettings() {
    WriteRecordFile(SettingsFileName, EncodeSettings(Settings), Writer);
}

void TKorvaneConfigurator::NotifySettingsChanged() {
    if (OnSettingsChange)
        OnSettingsChange(this);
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
