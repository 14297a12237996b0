#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "EngineKorvaneTraffic.h"

class QFrame;
class QLabel;

namespace kz {

class TKorvaneNetMonitor;
class TMeterActions;
class TMeterRatePanel;
class TMeterTrayIcon;
class TVrScope;
class TWindowDrag;
class TfrmAbout;
class THelpCommand;
class TfrmConfiguration;

// The meter window (frmMain): the scope with the download and upload traces
// on the left, the two rates on a black panel on the right, the tray icon and
// the right-click menu. It owns the network monitor, feeds each of its
// samples to the labels and the scope, and applies the settings record of
// Configurator to itself, the scope and the autostart entry.
//
// Life: the constructor runs FormCreate (position, initial range, tray icon,
// subscription to settings changes, first ApplySettings); start-up then calls
// StartMetering once the settings dialog exists, and ShowAtStart. At the end
// FormDestroy removes the tray icon, saves the position and frees the
// monitor; the destructor does it if nobody did.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Starts the scope's timer, then creates the monitor, hands new interfaces
    // to the dialog's list and the samples to UpdateMeter, and starts it.
    void StartMetering(TfrmConfiguration* configuration);
    // Shows the window unless StartMinimized was set at the first
    // ApplySettings.
    void ShowAtStart();
    bool ShownAtStart() const { return showAtStart; }

    void UpdateMeter(TTrafficSample sample);
    void ApplySettings();

    // Tray icon removed, position saved (a failure is reported, never
    // thrown), monitor freed. Runs once; later calls do nothing.
    void FormDestroy() noexcept;

    // Shown means mapped and not minimised: a minimised meter has no
    // taskbar entry to come back from, so it counts as hidden.
    bool IsShown() const;
    // Back to the screen from hidden or minimised: normal state, raised and
    // activated. The tray icon, the menu and a second start use it.
    void ShowAndActivate();

    // The position is saved this long after the window stops moving, so that
    // losing the X server loses nothing; one save per move.
    static constexpr int PositionSaveDelayMs = 2000;
    const QTimer& PositionSaveTimer() const { return positionSaveTimer; }
    // The timer's end: saves the position if it differs from the record's.
    // A failure is dropped here; the save at the end reports it.
    void SaveMovedPosition();
    // Saves the position now, reporting a failure (the session manager's
    // request to save before logging out).
    void SavePositionForSession() noexcept;
    TWindowDrag* Drag() const { return drag; }

    // Menu commands.
    void acHideExecute();
    void acConfigurationExecute();
    void acHelpExecute();
    void acAboutExecute();
    void acExitExecute();
    // Pops popMain up at a screen position.
    void ShowTrayMenu(const QPoint& at);

    // How the window asks the program to end; tests replace it.
    std::function<void()> RequestTermination;

    // Parts, for tests and for start-up.
    TVrScope* vrScope = nullptr;
    QFrame* pnlScope = nullptr;
    TMeterRatePanel* pnlLabel = nullptr;
    QLabel* lblDownValue = nullptr;
    QLabel* lblUpValue = nullptr;
    TMeterActions* Actions() const { return meterActions; }
    TMeterTrayIcon* TrayIcon() const { return tray; }
    TKorvaneNetMonitor* Monitor() const { return monitor.get(); }
    TfrmAbout* AboutDialog() const { return frmAbout; }
    THelpCommand* Help() const { return help; }
    // The window's alpha byte as last applied (used while blending is on).
    int AlphaBlendValue() const { return alphaBlendValue; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateControls();
    void ConfigureScope();
    // The scope's range and the full-scale text that names it.
    void SetScopeRange(int range);
    void FormCreate();
    void AddTrayIcon();
    void StartScope();
    void StartMonitor();
    void SaveWindowPosition();
    void StopMonitor();
    void RegisterAutoStart();
    void UnregisterAutoStart();
    void ToggleVisible();
    // The window was minimised (by the window manager): counts as hidden.
    void HideMinimized();

    TMeterActions* meterActions = nullptr;
    TMeterTrayIcon* tray = nullptr;
    TWindowDrag* drag = nullptr;
    THelpCommand* help = nullptr;
    QTimer positionSaveTimer;
    std::unique_ptr<TKorvaneNetMonitor> monitor;
    QPointer<TfrmConfiguration> frmConfiguration;
    // Only when the window had to make the dialog itself (start-up makes it).
    std::unique_ptr<TfrmConfiguration> ownConfiguration;
    TfrmAbout* frmAbout = nullptr; // created on first use, deleted with the window
    bool settingsApplied = false;
    bool showAtStart = true;
    bool destroyed = false;
    int alphaBlendValue = 255;
};

} // namespace kz
