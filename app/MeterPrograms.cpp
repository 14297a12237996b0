/*
 * Gathers per-program traffic for the meter. Start makes the kernel socket source and the namer
 * before the accountant, which is given both. Each Tick hands the sample's down and up deltas to
 * the accountant, keeps the result as the last tick and passes it to every listener in order.
 * MostlyProgram reads such a tick.
 */
#include "MeterPrograms.h"

#include <QtGlobal>

#include "KernelSocketSource.h"
#include "ProgramAccountant.h"
#include "ProgramNamer.h"

namespace kz {

TMeterPrograms::TMeterPrograms() = default;
TMeterPrograms::~TMeterPrograms() = default;

bool TMeterPrograms::Start() {
    if (qEnvironmentVariable("KORVANE_ZIVAV_PROGRAMS") == QLatin1String("off"))
        return false;
    source = std::make_unique<TKernelSocketSource>();
    namer = std::make_unique<TProgramNamer>(TProgramNamer::SystemPlaces());
    accountant = std::make_unique<TProgramAccountant>(*source, *namer);
    accountant->LocalAddresses = MachineIPv4Addresses;
    return true;
}

void TMeterPrograms::Tick(const TTrafficSample& sample) {
    if (!accountant)
        return;
    // Nothing happens before Start succeeds, so the last tick stays empty and no listener is
    // called.
    last = accountant->Tick(sample.DownDelta, sample.UpDelta);
    for (const TProgramTickEvent& listener : Listeners)
        listener(last);
}

std::optional<QString> MostlyProgram(const TProgramTick& tick) {
    std::uint64_t total = 0;
    const TProgramUse* top = nullptr;
    for (const TProgramUse& row : tick.Rows) {
        const std::uint64_t bytes = row.DownBytes + row.UpBytes;
        total += bytes;
        if (row.Kind != TProgramKind::Unattributed &&
            (!top || bytes > top->DownBytes + top->UpBytes))
            top = &row;
    }
    // Unattributed bytes count in the total but never win; ties keep the first row. Example: A
    // 600, B 300, unattributed 100 gives 1200 > 1000, so A; exactly half gives nullopt.
    if (!top || (top->DownBytes + top->UpBytes) * 2 <= total)
        return std::nullopt;
    return QString::fromStdString(top->Name);
}

} // namespace kz
