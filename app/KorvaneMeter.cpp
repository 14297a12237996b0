// Entry point of the meter: one meter per user and display, start-up in a
// fixed order, the event loop, and the orderly end (also on SIGTERM, SIGHUP
// and SIGINT, and when the session ends).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QSessionManager>

#include "DesktopNotification.h"
#include "DisplayLoss.h"
#include "EngineKorvaneConfigurator.h"
#include "ErrorBoxes.h"
#include "FormMain.h"
#include "KorvaneApplication.h"
#include "KorvaneErrors.h"
#include "MeteredConnection.h"
#include "ProgramPath.h"
#include "SingleInstance.h"
#include "StartupDisplay.h"
#include "TerminationSignals.h"

namespace {

struct Windows {
    std::unique_ptr<kz::TfrmMain> frmMain;
};

// Each step reads what the one before made: the main window reads the
// settings while it is created. The settings dialog is made at its first use.
void StartUp(Windows& windows) {
    kz::CreateConfigurator(kz::platform::ProgramFilePath());
    windows.frmMain = std::make_unique<kz::TfrmMain>();
    windows.frmMain->StartMetering();
}

void ReportStartupError(const std::exception& e) {
    const QString module = QFileInfo(kz::platform::ProgramFilePath()).fileName();
    kz::ShowErrorBox(
        QStringLiteral("Application Error"),
        kz::StartupErrorText(e, module.isEmpty() ? QStringLiteral("korvane-zivav") : module,
                             reinterpret_cast<const void*>(&StartUp)));
}

} // namespace

int main(int argc, char** argv) {
    if (auto problem = kz::PrepareDisplay()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    kz::TKorvaneApplication application(argc, argv);
    kz::TKorvaneApplication::setApplicationName(QStringLiteral("Korvane Zivav"));
    // The meter lives on while its window is hidden; only Exit and closing
    // the window end it.
    kz::TKorvaneApplication::setQuitOnLastWindowClosed(false);
    kz::InstallErrorBoxReporting();
    // From here on a termination signal waits for the event loop.
    kz::TTerminationSignals terminationSignals;

    // A second start shows the first meter and ends, touching no settings.
    QString placeNotice;
    kz::TSingleInstance instance(kz::TSingleInstance::DefaultServerPath(&placeNotice));
    if (!placeNotice.isEmpty())
        std::fprintf(stderr, "korvane-zivav: %s\n", placeNotice.toLocal8Bit().constData());
    const kz::TSingleInstance::Claim claim = instance.ClaimOrNotify();
    if (claim == kz::TSingleInstance::Claim::AlreadyRunning)
        return 0;
    if (claim == kz::TSingleInstance::Claim::Unavailable && !instance.Path().isEmpty())
        std::fprintf(stderr,
                     "korvane-zivav: cannot listen at %s; a second meter on this display is "
                     "not noticed\n",
                     QFile::encodeName(instance.Path()).constData());

    Windows windows;
    try {
        StartUp(windows);
    } catch (const std::exception& e) {
        ReportStartupError(e);
        return 1;
    } catch (...) {
        ReportStartupError(kz::EKorvaneError("Unknown error"));
        return 1;
    }
    kz::TfrmMain* meter = windows.frmMain.get();
    QObject::connect(&terminationSignals, &kz::TTerminationSignals::Received, meter,
                     [meter](int) { meter->RequestTermination(); });
    QObject::connect(&instance, &kz::TSingleInstance::ShowRequested, meter,
                     &kz::TfrmMain::ShowAndActivate);
    // Logging out: the session manager asks for the state to be saved, then
    // quits the program (or ends it by a signal), which ends like Exit.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, meter,
                     [meter](QSessionManager&) { meter->Positions().SaveForSession(); });
    // A failure at the end waits for nobody; only a user who chose Exit gets
    // a box, over the meter, once everything is written.
    meter->ReportEndProblem = [meter](const QString& text, bool userChoseExit) {
        kz::ReportShutdownProblem(text, userChoseExit ? meter : nullptr);
    };
    // The X server went away: Qt ends the process on the spot, and only
    // the history's last minute can still be saved.
    kz::RunOnDisplayLoss([meter] { meter->MeterHistory().Flush(); });
    windows.frmMain->ShowAtStart();
    // Whether NetworkManager marks the connection metered: asked once the
    // window is up, answered whenever the bus gets to it.
    kz::TMeteredConnection metered;
    QObject::connect(&metered, &kz::TMeteredConnection::Changed, meter,
                     &kz::TfrmMain::SetConnectionMetered);
    metered.Start(QDBusConnection::systemBus());
    // Said once: the meter runs on the defaults and does not try again at
    // every save.
    if (!kz::Configurator->Problem.isEmpty())
        kz::ShowWarningNotice(kz::Configurator->Problem, windows.frmMain.get());
    const int code = kz::TKorvaneApplication::exec();
    // Tray icon, position, monitor; then the windows, the scope joining its
    // timer's thread as it goes.
    windows.frmMain->FormDestroy();
    kz::RunOnDisplayLoss(nullptr);
    windows.frmMain.reset();
    // A notification the desktop did not answer in time still holds the
    // bus connection on its own thread; Qt's teardown of that connection
    // must not run under it. Everything is written by now.
    if (kz::DesktopNotificationPending()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
