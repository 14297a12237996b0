#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>
#include <QTimer>

#include "EngineKorvaneTraffic.h"
#include "ProgramUse.h"

namespace kz {

class THistoryRecorder;
class THistorySource;
class TProgramHistorySource;
class TKorvaneNetMonitor;
class TTrafficHistory;

// The traffic history over one run of the meter: made when the metering
// starts, its file opened at the first tick, what it holds in memory written
// every minute and once more at the end.
//
// Invariant: a recorder exists only beside a history; the file is opened
// (once) before the first tick is added, so a run that ends before any tick
// leaves no file behind.
class TMeterHistory {
public:
    static constexpr int FlushIntervalMs = 60 * 1000;

    TMeterHistory();
    ~TMeterHistory();
    TMeterHistory(const TMeterHistory&) = delete;
    TMeterHistory& operator=(const TMeterHistory&) = delete;

    // Makes the history of the file in dataFolder, records the monitor's
    // ticks into it and starts the minute's writes. Nothing is made without
    // a data folder (settings never loaded: nowhere to keep it) or with
    // KORVANE_ZIVAV_HISTORY=off (for measuring the meter without it); then
    // it returns false. The monitor must outlive the recording (see
    // StopRecording). Problems with the file are said through onProblem.
    bool Start(const TKorvaneNetMonitor& monitor, const QString& dataFolder,
               std::function<void(const QString& message)> onProblem);
    // Adds one tick taken for the chosen interface (-1 the sum), opening the
    // file first at the first tick. Nothing without a recording.
    void Record(const TTrafficSample& sample, std::int32_t chosen);
    // Adds one tick of per-program traffic, likewise.
    void RecordPrograms(const TProgramTick& tick);
    // Writes what the history holds in memory. While the minute's timer runs
    // a write never waits for another program's lock (it tries again next
    // minute); after FlushAtEnd it waits a bounded time.
    void Flush();
    // The last write: the minute's timer stopped, then a write that waits a
    // bounded time for a lock.
    void FlushAtEnd();
    // Lets go of the monitor; the history itself stays readable.
    void StopRecording();

    // What the tray's totals and the history window read; nullptr when not
    // started.
    const THistorySource* Source() const;
    // What the Programs window reads; nullptr when not started.
    const TProgramHistorySource* ProgramSource() const;
    // The history itself, for the data limits; nullptr when not started.
    TTrafficHistory* History() { return history.get(); }
    const QTimer& FlushTimer() const { return flushTimer; }

private:
    void Open();

    std::unique_ptr<TTrafficHistory> history;
    // Declared after the history: it writes into it, so it goes first.
    std::unique_ptr<THistoryRecorder> recorder;
    QTimer flushTimer;
    bool opened = false;
};

} // namespace kz
