#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "EngineKorvaneTraffic.h"
#include "ProgramUse.h"

namespace kz {

class TKernelSocketSource;
class TKorvaneNetMonitor;
class TProgramAccountant;
class TProgramNamer;

// The meter's per-program traffic: once a tick, the accountant turns the
// kernel's TCP sockets into per-program bytes for the tick's interface
// delta, and the tick goes to every listener in Listeners, the one place
// where the windows and recorders that want it are connected.
class TMeterPrograms {
public:
    TMeterPrograms();
    ~TMeterPrograms();
    TMeterPrograms(const TMeterPrograms&) = delete;
    TMeterPrograms& operator=(const TMeterPrograms&) = delete;

    // Makes the accountant; nothing with KORVANE_ZIVAV_PROGRAMS=off (for
    // measuring the meter without it), then it returns false.
    bool Start();
    bool Started() const { return accountant != nullptr; }
    // One tick of the monitor for the chosen interface (-1: the sum): its
    // deltas in, and the interfaces they are of.
    void Tick(const TTrafficSample& sample, const TKorvaneNetMonitor& monitor, std::int32_t chosen);
    // The last tick's rows; empty before the first.
    const TProgramTick& LastTick() const { return last; }

    std::vector<TProgramTickEvent> Listeners;

private:
    std::unique_ptr<TKernelSocketSource> source;
    std::unique_ptr<TProgramNamer> namer;
    std::unique_ptr<TProgramAccountant> accountant;
    TProgramTick last;
    std::vector<std::uint32_t> interfaces;
};

// The program that carried more than half of a tick's bytes (down and up
// together, the remainder counted but never named), for the tray's
// "Mostly:" line; nullopt when none did.
std::optional<QString> MostlyProgram(const TProgramTick& tick);

} // namespace kz
