// korvane-zivav-stat: the meter's numbers on a terminal. Lists the interface
// table, then prints one line per tick with the chosen interface's (or the
// sum's) download and upload, taken by the same monitor the meter uses.

#include <cstdio>

#include <QCoreApplication>
#include <QTextStream>

#include "ApplicationErrors.h"
#include "EngineKorvaneConfigurator.h"
#include "EngineKorvaneNetMonitor.h"
#include "NetFunctions.h"
#include "StatOptions.h"

namespace {

// Maps the interface type codes the table shows to a short word; any type not listed prints as
// "other".
QString TypeName(std::uint32_t type) {
    switch (type) {
    case kz::platform::IF_TYPE_ETHERNET_CSMACD:
        return QStringLiteral("ethernet");
    case kz::platform::IF_TYPE_SOFTWARE_LOOPBACK:
        return QStringLiteral("loopback");
    case kz::platform::IF_TYPE_IEEE80211:
        return QStringLiteral("wireless");
    case kz::platform::IF_TYPE_TUNNEL:
        return QStringLiteral("tunnel");
    case kz::platform::IF_TYPE_PPP:
        return QStringLiteral("ppp");
    default:
        return QStringLiteral("other");
    }
}

// Whole megabits print in Mbit/s: 100000000 gives "100 Mbit/s". 1500000 is not a whole number of
// megabits and prints "1500000 bit/s". A speed of 0 prints "-".
QString SpeedText(std::uint64_t bitsPerSecond) {
    if (bitsPerSecond == 0)
        return QStringLiteral("-");
    if (bitsPerSecond % 1000000 == 0)
        return QStringLiteral("%1 Mbit/s").arg(bitsPerSecond / 1000000);
    return QStringLiteral("%1 bit/s").arg(bitsPerSecond);
}

// In QString::arg a positive field width right-aligns and a negative one left-aligns, so the
// header and every row share the same columns; the rows are the interfaces seen by the monitor's
// last Poll.
void PrintTable(QTextStream& out, const kz::TKorvaneNetMonitor& monitor) {
    out << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
               .arg(QStringLiteral("Index"), 5)
               .arg(QStringLiteral("Name"), -16)
               .arg(QStringLiteral("Type"), -8)
               .arg(QStringLiteral("Speed"), -12)
               .arg(QStringLiteral("IPv4 address"), -15)
               .arg(QStringLiteral("MAC"));
    for (const auto& traffic : monitor.Traffics())
        out << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                   .arg(traffic->Index, 5)
                   .arg(traffic->Description, -16)
                   .arg(TypeName(traffic->Type), -8)
                   .arg(SpeedText(traffic->Speed), -12)
                   .arg(traffic->IPAddress.isEmpty() ? QStringLiteral("-") : traffic->IPAddress,
                        -15)
                   .arg(traffic->MACAddress);
}

} // namespace

// Exit codes are 2 for bad options or an unknown interface index, and 1 when the first poll throws
// or finds no interfaces. Otherwise main returns what the event loop ends with, which is 1 when
// the exception handler stops it.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString error;
    // mid(1) drops the program name; an empty result means the options were refused, with the
    // reason in error.
    const auto options = kz::tool::ParseStatOptions(application.arguments().mid(1), error);
    if (!options) {
        err << "korvane-zivav-stat: " << error << '\n';
        return 2;
    }
    if (options->help) {
        out << kz::tool::StatUsage();
        return 0;
    }

    // The monitor reads the chosen interface from the settings store; this
    // one lives in memory only and never touches the settings file.
    kz::TKorvaneConfigurator configurator;
    configurator.Settings.InterfaceIndex = options->interfaceIndex;
    // Set before the first Poll below; the configurator is declared before the monitor in main's
    // scope, so it outlives it.
    kz::Configurator = &configurator;

    // Errors raised later inside the event loop end the loop with code 1; err and application are
    // captured by reference and live until main returns.
    kz::SetApplicationExceptionHandler([&](const std::string& message) {
        err << "korvane-zivav-stat: " << QString::fromStdString(message) << '\n';
        err.flush();
        application.exit(1);
    });

    kz::TKorvaneNetMonitor monitor;
    // The first tick only meets the interfaces: their counters start here.
    try {
        monitor.Poll();
    } catch (const std::exception& e) {
        err << "korvane-zivav-stat: " << e.what() << '\n';
        return 1;
    }
    if (monitor.Traffics().empty()) {
        err << "korvane-zivav-stat: the interface table could not be read\n";
        return 1;
    }
    // A negative index selects the sum; a non-negative one must name an interface found by the
    // first poll.
    if (options->interfaceIndex >= 0 &&
        !monitor.FindTraffic(static_cast<std::uint32_t>(options->interfaceIndex))) {
        err << "korvane-zivav-stat: no interface with index " << options->interfaceIndex << '\n';
        return 2;
    }
    PrintTable(out, monitor);
    out << (options->interfaceIndex < 0
                ? QStringLiteral("All interfaces (loopback left out):\n")
                : QStringLiteral("Interface %1:\n").arg(options->interfaceIndex));
    out.flush();

    int printed = 0;
    // Each tick prints either the raw byte deltas since the previous tick, or rates computed from
    // those deltas and the tick's interval in milliseconds. Because printed is incremented before
    // the comparison, a ticks value of 0 or less is never reached and the tool runs until stopped.
    monitor.OnUpdate = [&](const kz::TTrafficSample& sample) {
        if (options->bytes)
            out << sample.DownDelta << ' ' << sample.UpDelta << '\n';
        else
            out << QStringLiteral("down %1/s  up %2/s\n")
                       .arg(
                           kz::FormatBytes(kz::BytesPerSecond(sample.DownDelta, sample.IntervalMs)),
                           13)
                       .arg(kz::FormatBytes(kz::BytesPerSecond(sample.UpDelta, sample.IntervalMs)),
                            13);
        out.flush();
        if (++printed == options->ticks)
            application.quit();
    };

    // OnUpdate is set before the ticks start, so no sample is missed; exec then runs until quit or
    // the exception handler's exit.
    monitor.SetActive(true);
    return application.exec();
}
