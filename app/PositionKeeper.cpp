/*
 * Writes the window's position into the configurator's settings after moves settle, on the session
 * manager's request, and at the end. Moved restarts a single-shot timer whose timeout calls
 * SaveMoved. Every path saves through Save, and TrySave turns exceptions into report text. Stop
 * sets stopped, which blocks every save but SaveAtEnd.
 */
#include "PositionKeeper.h"

#include <cstdint>
#include <exception>

#include <QWidget>

#include "EngineKorvaneConfigurator.h"
#include "ErrorBoxes.h"

namespace kz {

TPositionKeeper::TPositionKeeper(const QWidget& window) : window(window) {
    timer.setSingleShot(true);
    timer.setInterval(SaveDelayMs);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] { SaveMoved(); });
}

void TPositionKeeper::Moved() {
    if (window.isVisible() && !stopped)
        timer.start(); // restarted by every step of a move
}

void TPositionKeeper::SaveMoved() {
    if (!Configurator || stopped)
        return;
    const TMeterSettings& s = Configurator->Settings;
    // Both sides are compared in the same uint16 form that Save writes, so an unchanged negative
    // coordinate does not cause a write.
    if (s.WindowLeft == static_cast<std::uint16_t>(window.x()) &&
        s.WindowTop == static_cast<std::uint16_t>(window.y()))
        return;
    try {
        Save();
    } catch (...) {
        // Reported by the save at the end, not at every move.
    }
}

void TPositionKeeper::SaveForSession() noexcept {
    if (stopped)
        return;
    // Without a Configurator, TrySave returns an empty text and nothing is reported.
    const QString problem = TrySave();
    if (!problem.isEmpty() && ReportProblem)
        ReportProblem(problem);
}

void TPositionKeeper::Stop() {
    stopped = true;
    timer.stop();
}

QString TPositionKeeper::SaveAtEnd() noexcept {
    // Unlike the other saves, this one ignores stopped.
    return TrySave();
}

QString TPositionKeeper::TrySave() noexcept {
    try {
        if (Configurator)
            Save();
        return QString();
    } catch (const std::exception& e) {
        return RunningErrorText(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

void TPositionKeeper::Save() {
    TMeterSettings& s = Configurator->Settings;
    // The coordinates are narrowed to uint16, so -5 is stored as 65531.
    s.WindowLeft = static_cast<std::uint16_t>(window.x());
    s.WindowTop = static_cast<std::uint16_t>(window.y());
    Configurator->SaveSettings();
}

} // namespace kz
