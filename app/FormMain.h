#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QPointer>
#include <QWidget>

#include "EngineKorvaneTraffic.h"
#include "MeterHistory.h"
#include "MeterPrograms.h"
#include "NetFunctions.h"
#include "PositionKeeper.h"

class QFrame;
class QLabel;

namespace kz {

class THistorySource;
class THistoryWindow;
class TInterfaceMenu;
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
// The traffic history's life is TMeterHistory's, the position's keeping
// TPositionKeeper's; the window starts and ends them.
//
// Life: the constructor runs FormCreate (position, initial range, tray icon,
// subscription to settings changes, first ApplySettings); start-up then calls
// StartMetering once the settings dialog exists, and ShowAtStart. At the end
// FormDestroy removes the tray icon, writes the traffic history, saves the
// position and frees the monitor; the destructor does it if nobody did.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Starts the scope's timer, then creates the monitor, hands new interfaces
    // to the dialog's list and the samples to the history and UpdateMeter,
    // starts the history and then the monitor.
    void StartMetering(TfrmConfiguration* configuration);
    // Shows the window unless StartMinimized was set at the first
    // ApplySettings.
    void ShowAtStart();
    bool ShownAtStart() const { return showAtStart; }

    void UpdateMeter(TTrafficSample sample);
    void ApplySettings();

    // The traffic history: the tray's tooltip takes today's totals from it
    // and the history window shows it; none leaves the totals out and has
    // the window say that nothing is recorded. The source must outlive the
    // window or be unset first.
    void SetHistorySource(const THistorySource* source);
    // The kernel's name of the watched interface, "all" for the sum, empty
    // while it has no counter.
    QString WatchedInterfaceName() const;
    // The user chose an interface in the menu: stored and saved as the
    // settings dialog's OK does, a failed save reported the same way.
    void ChooseInterface(std::int32_t index);

    // Tray icon removed, the history's last minute written, then the
    // position saved (a failure is handed to ReportEndProblem, never
    // thrown), monitor freed. Runs once; later calls do nothing.
    void FormDestroy() noexcept;

    // Shown means mapped and not minimised: a minimised meter has no
    // taskbar entry to come back from, so it counts as hidden.
    bool IsShown() const;
    // Back to the screen from hidden or minimised: normal state, raised and
    // activated. The tray icon, the menu and a second start use it.
    void ShowAndActivate();

    // The position's keeping; a failed save for the session manager goes to
    // ReportEndProblem.
    TPositionKeeper& Positions() { return positions; }
    TWindowDrag* Drag() const { return drag; }

    // Menu commands.
    void acHideExecute();
    void acConfigurationExecute();
    // Shows the traffic history window (made on first use), on the watched
    // interface when it was closed.
    void acHistoryExecute();
    void acHelpExecute();
    void acAboutExecute();
    void acExitExecute();
    // Pops popMain up at a screen position.
    void ShowTrayMenu(const QPoint& at);

    // How the window asks the program to end; tests replace it.
    std::function<void()> RequestTermination;
    // How a failure while ending (or at the session manager's request to
    // save) is reported; it must not wait for anyone. userChoseExit is true
    // when the end came from Exit in the menu. Start-up sets the desktop's
    // way; the default writes one line on standard error.
    std::function<void(const QString& text, bool userChoseExit)> ReportEndProblem;
    // Whether the user chose Exit in the menu.
    bool ExitChosen() const { return exitChosen; }

    // Parts, for tests and for start-up.
    TVrScope* vrScope = nullptr;
    QFrame* pnlScope = nullptr;
    TMeterRatePanel* pnlLabel = nullptr;
    QLabel* lblDownValue = nullptr;
    QLabel* lblUpValue = nullptr;
    TMeterActions* Actions() const { return meterActions; }
    TInterfaceMenu* InterfaceMenu() const { return interfaceMenu; }
    TRateUnit RateUnit() const { return rateUnit; }
    TMeterTrayIcon* TrayIcon() const { return tray; }
    TKorvaneNetMonitor* Monitor() const { return monitor.get(); }
    // The traffic history the monitor's ticks are added to; its Source() is
    // nullptr before StartMetering and when history is switched off.
    TMeterHistory& MeterHistory() { return meterHistory; }
    // Per-program traffic: connect what wants each tick's rows to its
    // Listeners.
    TMeterPrograms& MeterPrograms() { return meterPrograms; }
    TfrmAbout* AboutDialog() const { return frmAbout; }
    THistoryWindow* HistoryWindow() const { return frmHistory; }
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
    // The last rates in the labels, in the current unit.
    void ShowRates();
    // The tray's tooltip and level bars for the last rates.
    void UpdateTray();
    void FormCreate();
    void AddTrayIcon();
    void StartScope();
    void StartMonitor();
    void StopMonitor();
    void RegisterAutoStart();
    void UnregisterAutoStart();
    void ToggleVisible();
    // The window was minimised (by the window manager): counts as hidden.
    void HideMinimized();

    TMeterActions* meterActions = nullptr;
    TMeterTrayIcon* tray = nullptr;
    TInterfaceMenu* interfaceMenu = nullptr;
    const THistorySource* historySource = nullptr;
    TRateUnit rateUnit = TRateUnit::Bytes;
    // The rates of the last tick, bytes per second; none before the first.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> rates;
    TWindowDrag* drag = nullptr;
    THelpCommand* help = nullptr;
    TPositionKeeper positions{*this};
    std::unique_ptr<TKorvaneNetMonitor> monitor;
    // Declared after the monitor: its recorder reads it, so it goes first.
    TMeterHistory meterHistory;
    TMeterPrograms meterPrograms;
    QPointer<TfrmConfiguration> frmConfiguration;
    // Only when the window had to make the dialog itself (start-up makes it).
    std::unique_ptr<TfrmConfiguration> ownConfiguration;
    TfrmAbout* frmAbout = nullptr;        // created on first use, deleted with the window
    THistoryWindow* frmHistory = nullptr; // likewise
    bool settingsApplied = false;
    bool showAtStart = true;
    bool destroyed = false;
    bool exitChosen = false;
    bool autoStartProblemTold = false;
    int alphaBlendValue = 255;
};

} // namespace kz
