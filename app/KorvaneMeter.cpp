// Entry point of the meter.
#include <cstdio>
#include <exception>

#include <QApplication>

#include "EngineKorvaneConfigurator.h"
#include "KorvaneErrors.h"
#include "ProgramPath.h"
#include "StartupDisplay.h"

int main(int argc, char** argv) {
    if (auto problem = kz::PrepareDisplay()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane Zivav"));
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        kz::CreateConfigurator(kz::platform::ProgramFilePath());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Exception %s in module korvane-zivav.\n%s\n", kz::ExceptionKindName(e),
                     e.what());
        return 1;
    }
    return QApplication::exec();
}
