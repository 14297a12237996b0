#pragma once

#include <functional>

#include <QString>
#include <QTimer>

class QWidget;

namespace kz {

// Keeps the meter's position in the settings record: saved a while after
// the window stops moving (so that losing the X server loses nothing), when
// the session manager asks before logging out, and at the end.
//
// Once Stop has run, moves and the other saves do nothing; only SaveAtEnd
// still writes.
class TPositionKeeper {
public:
    // One save per move, this long after its last step.
    static constexpr int SaveDelayMs = 2000;

    explicit TPositionKeeper(const QWidget& window);

    // How a failed save for the session manager is told; it must not wait
    // for anyone. Unset, the failure is dropped.
    std::function<void(const QString& text)> ReportProblem;

    // The window moved: (re)starts the timer while it is shown.
    void Moved();
    // The timer's end: saves the position if it differs from the record's.
    // A failure is dropped here; the save at the end reports it.
    void SaveMoved();
    // Saves the position now, a failure told through ReportProblem, never
    // shown in a box: the session manager waits for this answer.
    void SaveForSession() noexcept;
    // The end has begun: the timer stopped, no more saves but the last.
    void Stop();
    // Saves the position once more; returns a failure as the text to report,
    // empty when it saved.
    QString SaveAtEnd() noexcept;

    const QTimer& Timer() const { return timer; }

private:
    void Save();
    // Save, its failure returned as the text to report.
    QString TrySave() noexcept;

    const QWidget& window;
    QTimer timer;
    bool stopped = false;
};

} // namespace kz
