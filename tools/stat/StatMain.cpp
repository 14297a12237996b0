// korvane-zivav-stat: the meter's numbers on a terminal. Lists the interface
// table, then prints one line per tick with the chosen interface's (or the
// sum's) download and upload, taken by the same monitor the meter uses; or
// prints the daily totals of the meter's traffic history.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTextStream>

#include "ApplicationErrors.h"
#include "EngineKorvaneNetMonitor.h"
#include "KernelSocketSource.h"
#include "LimitsFile.h"
#include "NetFunctions.h"
#include "ProgramAccountant.h"
#include "ProgramNamer.h"
#include "ProgramPath.h"
#include "SettingsLocation.h"
#include "StatLimits.h"
#include "StatLines.h"
#include "StatOptions.h"
#include "StatServe.h"
#include "TerminationSignals.h"
#include "TrafficHistory.h"

namespace {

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

// The interface table, each column as wide as its widest text.
void PrintTable(QTextStream& out, const kz::TKorvaneNetMonitor& monitor) {
    struct Line {
        QString index, name, type, speed, address, mac;
    };
    std::vector<Line> lines = {{QStringLiteral("Index"), QStringLiteral("Name"),
                                QStringLiteral("Type"), QStringLiteral("Speed"),
                                QStringLiteral("IPv4 address"), QStringLiteral("MAC")}};
    for (const auto& traffic : monitor.Traffics())
        lines.push_back({QString::number(traffic->Index), traffic->Description,
                         TypeName(traffic->Type), kz::tool::SpeedText(traffic->Speed),
                         traffic->IPAddress.isEmpty() ? QStringLiteral("-")
                                                      : kz::tool::PlainAddress(traffic->IPAddress),
                         traffic->MACAddress});
    qsizetype widths[5] = {};
    for (const Line& line : lines) {
        const QString* cells[] = {&line.index, &line.name, &line.type, &line.speed, &line.address};
        for (int i = 0; i < 5; ++i)
            widths[i] = std::max(widths[i], cells[i]->size());
    }
    for (const Line& line : lines)
        out << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                   .arg(line.index, static_cast<int>(widths[0]))
                   .arg(line.name, -static_cast<int>(widths[1]))
                   .arg(line.type, -static_cast<int>(widths[2]))
                   .arg(line.speed, -static_cast<int>(widths[3]))
                   .arg(line.address, -static_cast<int>(widths[4]))
                   .arg(line.mac);
}

// The history that a meter installed beside this tool keeps: the data
// folder is found by the meter's own rule, for this program's path. Read
// only: a missing or damaged file is reported (nullptr), never made or
// moved.
std::unique_ptr<kz::TTrafficHistory> OpenHistory(QTextStream& err) {
    const QString path =
        QDir::cleanPath(kz::TSettingsLocation::For(kz::platform::ProgramFilePath()).DataFolder +
                        kz::TTrafficHistory::FileName());
    auto history =
        std::make_unique<kz::TTrafficHistory>(path, kz::TTrafficHistory::TMode::ReadOnly);
    if (history->Open())
        return history;
    err << "korvane-zivav-stat: " << history->Problem() << '\n';
    return nullptr;
}

// The daily totals of the history, interface by interface.
int PrintTotals(QTextStream& out, QTextStream& err, const kz::tool::StatOptions& options) {
    const auto opened = OpenHistory(err);
    if (!opened)
        return 1;
    const kz::TTrafficHistory& history = *opened;
    // Day by day, oldest first; an interface without traffic in these days
    // is left out; the sum is always there, zero or not.
    std::vector<std::pair<QString, QVector<kz::THistoryTotal>>> columns;
    QStringList interfaces = history.Interfaces();
    if (!interfaces.contains(kz::THistorySource::AllName()))
        interfaces.prepend(kz::THistorySource::AllName());
    for (const QString& interface : interfaces) {
        auto totals = history.DailyTotals(interface, options.days);
        const bool any = std::any_of(totals.begin(), totals.end(),
                                     [](const auto& t) { return t.Down != 0 || t.Up != 0; });
        if (any || interface == kz::THistorySource::AllName())
            columns.emplace_back(interface, std::move(totals));
    }
    for (int day = 0; day < options.days; ++day)
        for (const auto& [interface, totals] : columns)
            out << kz::tool::TotalsLine(interface, totals[day], options.json);
    return 0;
}

// The history's programs, day by day (oldest first), the most bytes first
// within a day; read only, as PrintTotals. A file of an earlier release
// has no programs and prints nothing.
int PrintPrograms(QTextStream& out, QTextStream& err, const kz::tool::StatOptions& options) {
    const auto history = OpenHistory(err);
    if (!history)
        return 1;
    for (const kz::TProgramTotal& total : history->ProgramDailyTotals(options.days))
        out << kz::tool::ProgramDayLine(total, options.json);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Qt's own event loop on poll() rather than GLib's: a terminal tool
    // needs no GLib sources, and the exporter, which runs for months, then
    // keeps less of GLib in memory.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString error;
    const auto options = kz::tool::ParseStatOptions(application.arguments().mid(1), error);
    if (!options) {
        err << "korvane-zivav-stat: " << error << '\n';
        // Scripts that ask about limits read 1 and 2 as warnings.
        return application.arguments().contains(QStringLiteral("--limits")) ? kz::tool::LimitsError
                                                                            : 2;
    }
    if (options->help) {
        out << kz::tool::StatUsage();
        return 0;
    }
    if (options->version) {
        out << "korvane-zivav-stat " << KZ_VERSION << '\n';
        return 0;
    }
    if (options->totals)
        return PrintTotals(out, err, *options);
    if (options->serve || !options->textfileFolder.isEmpty())
        return kz::tool::RunExporter(*options, err);
    if (options->programs && !options->live)
        return PrintPrograms(out, err, *options);
    if (options->limits) {
        const kz::TSettingsLocation location =
            kz::TSettingsLocation::For(kz::platform::ProgramFilePath());
        return kz::tool::PrintLimits(
            out, err, kz::LimitsFile::PathBeside(location.SettingsFile()),
            QDir::cleanPath(location.DataFolder + kz::TTrafficHistory::FileName()), options->json,
            QDateTime::currentSecsSinceEpoch(), QTimeZone::systemTimeZone());
    }
    // Status 130, as a shell reports a program ended by SIGINT.
    // Ctrl-C reaches the event loop, so that it ends the program between
    // two lines, never in the middle of one.
    kz::TTerminationSignals interrupted({SIGINT}, kz::TTerminationSignals::TIgnored::Taken);
    if (!interrupted.Installed()) {
        err << "korvane-zivav-stat: cannot catch Ctrl-C\n";
        return 1;
    }
    QObject::connect(&interrupted, &kz::TTerminationSignals::Received, &application,
                     [&application] { application.exit(130); });

    kz::SetApplicationExceptionHandler([&](const std::string& message) {
        err << "korvane-zivav-stat: " << QString::fromStdString(message) << '\n';
        err.flush();
        application.exit(1);
    });

    kz::TKorvaneNetMonitor monitor;
    const std::int32_t chosen = options->interfaceIndex;
    monitor.ChosenInterface = [chosen] { return chosen; };
    if (!kz::tool::MeetInterfaces(monitor, err))
        return 1;
    if (options->interfaceIndex >= 0 &&
        !monitor.FindTraffic(static_cast<std::uint32_t>(options->interfaceIndex))) {
        err << "korvane-zivav-stat: no interface with index " << options->interfaceIndex << '\n';
        return 2;
    }
    // In JSON every line is one object: no table, no heading.
    if (!options->json && !options->programs) {
        PrintTable(out, monitor);
        out << (options->interfaceIndex < 0
                    ? QStringLiteral("All interfaces (the default routes' interfaces, each byte "
                                     "once):\n")
                    : QStringLiteral("Interface %1:\n").arg(options->interfaceIndex));
    }
    out.flush();

    // Per program: the accountant's first tick is taken with the monitor's
    // first, so that the sockets' counts start where the interface's do.
    std::optional<kz::TKernelSocketSource> sockets;
    std::optional<kz::TProgramNamer> namer;
    std::optional<kz::TProgramAccountant> accountant;
    if (options->programs) {
        sockets.emplace();
        namer.emplace(kz::TProgramNamer::SystemPlaces());
        accountant.emplace(*sockets, *namer);
        accountant->LocalAddresses = kz::MachineIPv4Addresses;
        accountant->Tick(0, 0);
        if (accountant->LastError() != 0) {
            err << "korvane-zivav-stat: the TCP sockets could not be read: "
                << std::strerror(accountant->LastError()) << '\n';
            return 1;
        }
    }

    int printed = 0;
    monitor.OnUpdate = [&](const kz::TTrafficSample& sample) {
        if (accountant) {
            const std::vector<std::uint32_t> interfaces = kz::SampledInterfaces(monitor, chosen);
            const kz::TProgramTick tick =
                accountant->Tick(sample.DownDelta, sample.UpDelta, &interfaces);
            for (const kz::TProgramUse& use : tick.Rows)
                out << kz::tool::ProgramLine(printed + 1, use, options->json);
        } else if (options->json)
            out << kz::tool::JsonLine(sample);
        else if (options->bytes)
            out << kz::tool::BytesLine(sample);
        else
            out << kz::tool::RateLine(sample);
        out.flush();
        if (++printed == options->ticks)
            application.quit();
    };

    monitor.SetActive(true);
    return application.exec();
}
