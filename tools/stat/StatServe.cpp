/*
 * Runs the tool's exporter mode. It starts the interface monitor, an HTTP server when --serve is
 * given, and a per-program accountant when the socket table can be read. Each monitor update is
 * fed into one TExportedMetrics that both the server and the textfile writer render. Setup steps
 * run in order and return 1 on the first failure. After setup, the Qt event loop runs until a
 * termination signal or an application exception calls QCoreApplication::exit.
 */
#include "StatServe.h"

#include <csignal>
#include <cstring>
#include <optional>

#include <QCoreApplication>

#include "ApplicationErrors.h"
#include "EngineKorvaneNetMonitor.h"
#include "ExportedMetrics.h"
#include "KernelSocketSource.h"
#include "MetricsServer.h"
#include "ProgramAccountant.h"
#include "ProgramNamer.h"
#include "TerminationSignals.h"

namespace kz::tool {

// Polls once before the monitor is active; an exception and an empty traffic list both count as an
// unreadable interface table.
bool MeetInterfaces(TKorvaneNetMonitor& monitor, QTextStream& err) {
    try {
        monitor.Poll();
    } catch (const std::exception& e) {
        err << "korvane-zivav-stat: " << e.what() << '\n';
        return false;
    }
    if (monitor.Traffics().empty()) {
        err << "korvane-zivav-stat: the interface table could not be read\n";
        return false;
    }
    return true;
}

int RunExporter(const StatOptions& options, QTextStream& err) {
    // SIGTERM (systemd stopping the service), SIGHUP and Ctrl-C end it
    // between two ticks, with status 0.
    TTerminationSignals ending({SIGTERM, SIGHUP, SIGINT}, TTerminationSignals::TIgnored::Taken);
    if (!ending.Installed()) {
        err << "korvane-zivav-stat: cannot catch SIGTERM\n";
        return 1;
    }
    // QCoreApplication::exit ends the exec call at the end of RunExporter, which returns this
    // status.
    QObject::connect(&ending, &TTerminationSignals::Received, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
    // An exception reaching the application handler ends the loop with status 1 instead of the
    // signals' 0.
    SetApplicationExceptionHandler([&](const std::string& message) {
        err << "korvane-zivav-stat: " << QString::fromStdString(message) << '\n';
        err.flush();
        QCoreApplication::exit(1);
    });

    exporter::TExportedMetrics metrics;
    TKorvaneNetMonitor monitor;
    if (!MeetInterfaces(monitor, err))
        return 1;

    // The render callback captures metrics by reference; metrics is declared first, so it outlives
    // server.
    exporter::TMetricsServer server(
        [&metrics](exporter::TExpositionFormat format) { return metrics.Render(format); }, {});
    if (options.serve) {
        QString error;
        // A non-negative descriptor from TakeActivatedSocket takes precedence over the --serve
        // address and port.
        const int activated = exporter::TakeActivatedSocket();
        if (activated >= 0) {
            if (!server.Adopt(activated, error)) {
                err << "korvane-zivav-stat: cannot serve the socket systemd handed over: " << error
                    << '\n';
                return 1;
            }
        } else if (!server.Listen(options.serveAddress,
                                  static_cast<std::uint16_t>(options.servePort), error)) {
            err << "korvane-zivav-stat: cannot listen on " << options.serveAddress << " port "
                << options.servePort << ": " << error << '\n';
            return 1;
        }
        const QString address = server.Address();
        // IPv6 addresses are bracketed so that the printed URL separates host and port.
        const QString shown =
            address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
        err << "korvane-zivav-stat: serving http://" << shown << ':' << server.Port() << "/metrics"
            << (activated >= 0 ? " (socket from systemd)" : "") << '\n';
        if (!server.LoopbackOnly())
            err << "korvane-zivav-stat: warning: " << shown
                << " is reachable from the network: anyone who reaches it reads this "
                   "machine's traffic counters\n";
        err.flush();
    }

    // Per program: the accountant's first tick is taken with the monitor's
    // first, so that the sockets' counts start where the interfaces' do. A
    // machine whose socket table cannot be read is served without the
    // program families (said once).
    TKernelSocketSource sockets;
    TProgramNamer namer(TProgramNamer::SystemPlaces());
    // Kept in an optional so that a failed first tick can drop it while the interface counters are
    // still served.
    std::optional<TProgramAccountant> accountant(std::in_place, sockets, namer);
    accountant->LocalAddresses = MachineIPv4Addresses;
    // A tick with zero deltas serves as the baseline, and LastError afterwards tells whether the
    // TCP sockets could be read.
    accountant->Tick(0, 0);
    if (accountant->LastError() != 0) {
        err << "korvane-zivav-stat: the TCP sockets could not be read ("
            << std::strerror(accountant->LastError()) << "); serving no per-program counters\n";
        err.flush();
        accountant.reset();
    }

    int ticks = 0;
    bool textfileFailed = false;
    monitor.OnUpdate = [&](const TTrafficSample& sample) {
        metrics.Interfaces.AddTick(monitor);
        if (accountant) {
            // The programs of the sum's interfaces, as the sum's own bytes.
            const std::vector<std::uint32_t> interfaces = SampledInterfaces(monitor, -1);
            // The sample's download and upload deltas are passed so that the program bytes are
            // measured against the same interface totals.
            metrics.AddProgramTick(accountant->Tick(sample.DownDelta, sample.UpDelta, &interfaces));
        }
        // ticks counts updates only when a textfile is set; with --every 10 the file is written on
        // updates 10, 20, 30 and so on.
        if (options.textfileFolder.isEmpty() || ++ticks % options.textfileEvery != 0)
            return;
        QString error;
        if (!exporter::WriteTextfile(options.textfileFolder,
                                     metrics.Render(exporter::TExpositionFormat::Text004), error)) {
            // Said once; the next success says nothing, the file then is
            // current again.
            if (!textfileFailed)
                err << "korvane-zivav-stat: " << error << '\n';
            err.flush();
            textfileFailed = true;
        } else {
            textfileFailed = false;
        }
    };
    // Activated last, so no update arrives before OnUpdate and the accountant's baseline are in
    // place.
    monitor.SetActive(true);
    return QCoreApplication::exec();
}

} // namespace kz::tool
