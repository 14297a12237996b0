#include "MeterHistory.h"

#include <QDir>

#include "HistoryRecorder.h"
#include "HistorySource.h"
#include "TrafficHistory.h"

namespace kz {

TMeterHistory::TMeterHistory() {
    flushTimer.setInterval(FlushIntervalMs);
    QObject::connect(&flushTimer, &QTimer::timeout, &flushTimer, [this] { Flush(); });
}

TMeterHistory::~TMeterHistory() = default;

bool TMeterHistory::Start(const TKorvaneNetMonitor& monitor, const QString& dataFolder,
                          std::function<void(const QString& message)> onProblem) {
    if (dataFolder.isEmpty() ||
        qEnvironmentVariable("KORVANE_ZIVAV_HISTORY") == QLatin1String("off"))
        return false;
    history = std::make_unique<TTrafficHistory>(
        QDir::cleanPath(dataFolder + TTrafficHistory::FileName()));
    history->OnProblem = std::move(onProblem);
    history->OpenAtFirstWrite = true; // no SQL code in the meter's first minute
    recorder = std::make_unique<THistoryRecorder>(monitor, *history);
    flushTimer.start();
    return true;
}

void TMeterHistory::Record(const TTrafficSample& sample, std::int32_t chosen) {
    if (!recorder)
        return;
    Open();
    recorder->Record(sample, chosen);
}

void TMeterHistory::RecordPrograms(const TProgramTick& tick) {
    if (!recorder)
        return;
    Open();
    history->AddPrograms(tick);
}

void TMeterHistory::Open() {
    // At the first tick rather than at start: the window shows without
    // waiting for the file, and a message about it comes after the window.
    if (history && !opened) {
        opened = true;
        history->Open();
    }
}

void TMeterHistory::Flush() {
    // Ticks open the history before they add to it: one not yet opened has
    // nothing to write, and an early exit does not make the file for that.
    if (!history || !opened)
        return;
    if (flushTimer.isActive())
        history->Flush();
    else
        history->FlushAtExit();
}

void TMeterHistory::FlushAtEnd() {
    flushTimer.stop();
    Flush();
}

void TMeterHistory::StopRecording() {
    recorder.reset();
}

const THistorySource* TMeterHistory::Source() const {
    return history.get();
}

const TProgramHistorySource* TMeterHistory::ProgramSource() const {
    return history.get();
}

} // namespace kz
