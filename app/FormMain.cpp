#include "FormMain.h"

#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMoveEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "ApplicationErrors.h"
#include "AutoStart.h"
#include "EngineKorvaneConfigurator.h"
#include "EngineKorvaneNetMonitor.h"
#include "ErrorBoxes.h"
#include "FormAbout.h"
#include "FormConfiguration.h"
#include "HelpCommand.h"
#include "HistorySource.h"
#include "HistoryWindow.h"
#include "InterfaceMenu.h"
#include "LimitsFile.h"
#include "MeterActions.h"
#include "MeterPictures.h"
#include "MeterRatePanel.h"
#include "MeterScale.h"
#include "MeterTrayIcon.h"
#include "NetFunctions.h"
#include "ProgramPath.h"
#include "ProgramsWindow.h"
#include "TrafficHistory.h"
#include "TrayToolTip.h"
#include "VrScope.h"
#include "WindowDrag.h"
#include "WindowPlacement.h"
#include "WindowStyle.h"
#include "X11WindowState.h"

namespace kz {

namespace {

const QString applicationTitle = QStringLiteral("Korvane Zivav");
constexpr QSize creationClientSize(290, 66);
// The layout needs the creation height; below it the rate rows would overlap.
constexpr QSize minimumClientSize(200, 66);

TGraphStyle GraphStyle(std::uint8_t type, std::uint8_t area) {
    switch (TraceStyleOf(type, area)) {
    case TraceStyle::Bar:
        return gsBar;
    case TraceStyle::Area:
        return gsArea;
    case TraceStyle::Line:
        break;
    }
    return gsLine;
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
    RequestTermination = [] { QCoreApplication::exit(0); };
    ReportEndProblem = [](const QString& text, bool) {
        std::fprintf(stderr, "Korvane Zivav: %s\n", text.toLocal8Bit().constData());
    };
    // The session manager's request to save waits for no box either.
    positions.ReportProblem = [this](const QString& text) {
        if (ReportEndProblem)
            ReportEndProblem(text, false);
    };
    CreateControls();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    FormDestroy();
    delete frmAbout;
    delete frmHistory;
    delete frmPrograms;
    ownConfiguration.reset();
}

void TfrmMain::CreateControls() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(applicationTitle);
    setWindowIcon(ProgramIcon());
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    setWindowFlags(MeterWindowFlags(true, true));

    pnlScope = new QFrame(this);
    pnlScope->setObjectName(QStringLiteral("pnlScope"));
    pnlScope->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlScope->setLineWidth(1);
    QPalette silver = pnlScope->palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    pnlScope->setPalette(silver);
    pnlScope->setAutoFillBackground(true);
    auto* scopeLayout = new QVBoxLayout(pnlScope);
    scopeLayout->setContentsMargins(2, 2, 2, 2); // the silver border inside the bevel
    vrScope = new TVrScope(pnlScope);
    vrScope->setObjectName(QStringLiteral("vrScope"));
    scopeLayout->addWidget(vrScope);
    ConfigureScope();

    pnlLabel = new TMeterRatePanel(this);
    lblDownValue = pnlLabel->lblDownValue;
    lblUpValue = pnlLabel->lblUpValue;

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlScope, 1);
    layout->addWidget(pnlLabel);

    meterActions = new TMeterActions(this);
    help = new THelpCommand(this);
    connect(meterActions->acHide, &QAction::triggered, this, &TfrmMain::acHideExecute);
    connect(meterActions->acConfiguration, &QAction::triggered, this,
            &TfrmMain::acConfigurationExecute);
    connect(meterActions->acHistory, &QAction::triggered, this, &TfrmMain::acHistoryExecute);
    connect(meterActions->acPrograms, &QAction::triggered, this, &TfrmMain::acProgramsExecute);
    connect(meterActions->acHelp, &QAction::triggered, this, &TfrmMain::acHelpExecute);
    connect(meterActions->acAbout, &QAction::triggered, this, &TfrmMain::acAboutExecute);
    connect(meterActions->acExit, &QAction::triggered, this, &TfrmMain::acExitExecute);
    // The interface at hand, just above Configuration where it can be set too.
    interfaceMenu = new TInterfaceMenu(this);
    meterActions->popMain->insertMenu(meterActions->acConfiguration, interfaceMenu);
    // Made afresh when the menu opens (a tray that exports the menu takes its
    // entries then) and again when the submenu opens.
    const auto rebuild = [this] {
        interfaceMenu->Rebuild(monitor.get(),
                               Configurator ? Configurator->Settings.InterfaceIndex : -1);
    };
    connect(meterActions->popMain, &QMenu::aboutToShow, this, rebuild);
    connect(interfaceMenu, &QMenu::aboutToShow, this, rebuild);
    connect(interfaceMenu, &TInterfaceMenu::InterfaceChosen, this, &TfrmMain::ChooseInterface);

    setMinimumSize(minimumClientSize);
    resize(creationClientSize);
    drag = new TWindowDrag(this);
}

void TfrmMain::ConfigureScope() {
    // The meter feeds the scope one sample per traffic tick (UpdateMeter);
    // the scope's own timer would add a sample of its own between them.
    vrScope->SetAutoUpdate(false);
    vrScope->SetInterval(1000);
    vrScope->SetThreaded(true);
    vrScope->SetAnimateGrid(false);
    vrScope->SetMaxValue(1000);
    vrScope->Channels().Add()->SetColor(clRed);  // 0: download
    vrScope->Channels().Add()->SetColor(clLime); // 1: upload
    vrScope->SetGridSize(4);
    vrScope->SetGridLineWidth(0);
    vrScope->SetGridColor(0x1F1F1F);
    vrScope->SetBaseOffset(0);
    vrScope->SetBaseColor(clActiveCaption);
    vrScope->SetFrequency(1);
    vrScope->SetBufferSize(1024);
}

void TfrmMain::FormCreate() {
    const TMeterSettings& settings = Configurator->Settings;
    move(InitialWindowPosition(settings, size(), Configurator->BuildDefaultSettings()));
    SetScopeRange(1048576);
    AddTrayIcon();
    connect(&limitWatch, &TLimitWatch::StatusesChanged, this, &TfrmMain::LimitsChanged);
    Configurator->OnSettingsChange = [this](TKorvaneConfigurator*) { ApplySettings(); };
    ApplySettings();
}

void TfrmMain::AddTrayIcon() {
    tray = new TMeterTrayIcon(windowIcon(), meterActions->popMain, this);
    connect(tray, &TMeterTrayIcon::ToggleRequested, this, &TfrmMain::ToggleVisible);
    connect(tray, &TMeterTrayIcon::ShowRequested, this, [this] {
        if (!IsShown())
            ShowAndActivate();
    });
    tray->Add();
}

void TfrmMain::StartMetering(TfrmConfiguration* configuration) {
    frmConfiguration = configuration;
    if (configuration)
        ConnectConfiguration();
    StartScope();
    StartMonitor();
}

void TfrmMain::StartScope() {
    vrScope->SetActive(true);
}

void TfrmMain::StartMonitor() {
    monitor = std::make_unique<TKorvaneNetMonitor>();
    monitor->ChosenInterface = [] {
        return Configurator ? Configurator->Settings.InterfaceIndex : -1;
    };
    // The dialog, once it exists, keeps its interface list up to date; until
    // the user first opens it there is none (it is made then, from the
    // monitor's counters).
    monitor->OnNewInterface = [this](TKorvaneTraffic* traffic) {
        if (frmConfiguration)
            frmConfiguration->AddInterfaceEntry(traffic);
    };
    monitor->OnInterfaceChange = [this](TKorvaneTraffic* traffic) {
        if (frmConfiguration)
            frmConfiguration->UpdateInterfaceEntry(traffic);
    };
    monitor->OnInterfaceGone = [this](TKorvaneTraffic* traffic) {
        if (frmConfiguration)
            frmConfiguration->RemoveInterfaceEntry(traffic);
    };
    monitor->OnUpdate = [this](const TTrafficSample& sample) {
        // Recorded first, so that the tooltip's totals include this tick.
        if (Configurator)
            meterHistory.Record(sample, Configurator->Settings.InterfaceIndex);
        tickIntervalMs = sample.IntervalMs;
        meterPrograms.Tick(sample, *monitor,
                           Configurator ? Configurator->Settings.InterfaceIndex : -1);
        limitWatch.Update();
        UpdateMeter(sample);
    };
    // Without a data folder (settings never loaded) there is nowhere to keep
    // the history; the tooltip's totals of today and the history window read it.
    if (Configurator &&
        meterHistory.Start(*monitor, Configurator->Location.DataFolder,
                           [this](const QString& message) { ShowWarningNotice(message, this); })) {
        SetHistorySource(meterHistory.Source());
        SetProgramSource(meterHistory.ProgramSource());
    }
    // Each per-program tick goes to the history and the Programs window.
    if (meterPrograms.Start())
        meterPrograms.Listeners.push_back(
            [this](const TProgramTick& tick) { ProgramTick(tick, tickIntervalMs); });
    StartLimits();
    monitor->SetActive(true);
}

void TfrmMain::StartLimits() {
    if (!Configurator)
        return;
    TTrafficHistory* history = meterHistory.History();
    if (history)
        history->OnAdded = [this](const QString& interface, std::uint64_t down, std::uint64_t up) {
            limitWatch.Add(interface, down, up);
        };
    limitWatch.Start(history, LimitsFile::PathBeside(Configurator->Location.SettingsFile()),
                     [this](const QString& message) { ShowWarningNotice(message, this); });
}

void TfrmMain::ConnectConfiguration() {
    // Limits saved by the dialog count from now on, without reading the
    // file again.
    connect(frmConfiguration, &TfrmConfiguration::LimitsSaved, this,
            [this](const QList<TDataLimit>& limits) { limitWatch.SetLimits(limits); });
}

void TfrmMain::LimitsChanged() {
    UpdateTray();
    if (frmHistory)
        frmHistory->SetLimits(limitWatch.Statuses());
}

void TfrmMain::ShowAtStart() {
    if (showAtStart)
        show();
    else
        tray->WatchWhileHidden(true); // the tray icon alone shows the meter
}

void TfrmMain::UpdateMeter(TTrafficSample sample) {
    // The tick's rates: its deltas scaled to one second by its measured interval.
    const std::uint64_t down = BytesPerSecond(sample.DownDelta, sample.IntervalMs);
    const std::uint64_t up = BytesPerSecond(sample.UpDelta, sample.IntervalMs);
    rates = {down, up};
    ShowRates();
    {
        // Both samples and the range they call for make one picture: one repaint.
        TVrScopeUpdate once(*vrScope);
        vrScope->AddValue(0, ScopeSample(down));
        vrScope->AddValue(1, ScopeSample(up));
        SetScopeRange(ScopeRangeFor(vrScope->VisibleMaximum(), rateUnit));
    }
    UpdateTray();
}

void TfrmMain::ShowRates() {
    if (!rates) {
        const QString none = rateUnit == TRateUnit::Bits ? QStringLiteral("00.00 kbit/s")
                                                         : QStringLiteral("00.00 KB/s");
        lblDownValue->setText(none);
        lblUpValue->setText(none);
        return;
    }
    lblDownValue->setText(FormatRate(rates->first, rateUnit));
    lblUpValue->setText(FormatRate(rates->second, rateUnit));
}

void TfrmMain::SetScopeRange(int range) {
    vrScope->SetMaxValue(range);
    vrScope->SetScaleText(ScaleText(range, rateUnit));
}

void TfrmMain::UpdateTray() {
    if (!rates || !Configurator)
        return; // the program's icon and the hint alone until the first tick
    const TMeterSettings& s = Configurator->Settings;
    const int range = vrScope->MaxValue();
    tray->ShowLevels(TrayLevel(rates->first, range), TrayLevel(rates->second, range),
                     ToQColor(s.DownGraphColor), ToQColor(s.UpGraphColor),
                     limitWatch.AnyLimitPassed());
    std::optional<TTodayTotals> today;
    if (historySource) {
        const QString name = WatchedInterfaceName();
        const QVector<THistoryTotal> days =
            name.isEmpty() ? QVector<THistoryTotal>() : historySource->DailyTotals(name, 1);
        if (!days.isEmpty())
            today = TTodayTotals{name, days.last().Down, days.last().Up};
    }
    QStringList notes;
    if (const std::optional<QString> mostly = MostlyProgram(meterPrograms.LastTick()))
        notes << MostlyNote(*mostly);
    notes << LimitNotes(limitWatch.Statuses());
    if (connectionMetered)
        notes << MeteredConnectionNote();
    tray->ShowToolTip(TrayToolTipText(lblDownValue->text(), lblUpValue->text(), today, notes));
}

void TfrmMain::SetConnectionMetered(bool metered) {
    connectionMetered = metered;
    UpdateTray();
}

void TfrmMain::SetHistorySource(const THistorySource* source) {
    historySource = source;
    if (frmHistory)
        frmHistory->SetSource(source);
    UpdateTray();
}

void TfrmMain::SetProgramSource(const TProgramHistorySource* source) {
    programSource = source;
    if (frmPrograms)
        frmPrograms->SetSource(source);
}

void TfrmMain::ProgramTick(const TProgramTick& tick, std::uint64_t intervalMs) {
    // Recorded first, so that the window's totals include this tick.
    meterHistory.RecordPrograms(tick);
    if (frmPrograms)
        frmPrograms->AddTick(tick, intervalMs);
}

QString TfrmMain::WatchedInterfaceName() const {
    const std::int32_t index = Configurator ? Configurator->Settings.InterfaceIndex : -1;
    if (index == -1)
        return THistorySource::AllName();
    const TKorvaneTraffic* traffic =
        index >= 0 && monitor ? monitor->FindTraffic(static_cast<std::uint32_t>(index)) : nullptr;
    return traffic ? traffic->Description : QString();
}

void TfrmMain::ChooseInterface(std::int32_t index) {
    if (!Configurator)
        return;
    // The monitor reads the choice at its next tick, saved or not.
    try {
        Configurator->Settings.InterfaceIndex = index;
        Configurator->CommitSettings();
    } catch (...) {
        ReportCurrentException();
    }
}

void TfrmMain::ApplySettings() {
    const TMeterSettings& s = Configurator->Settings;
    // Frame (no caption buttons; tool caption or none) and stacking.
    ApplyMeterWindowFlags(this, s.ShowWindowCaption != 0, s.AlwaysOnTop != 0);
    drag->SetEnabled(s.ShowWindowCaption == 0); // the caption bar moves it otherwise
    // Only the first application decides whether the loop shows the window.
    if (!settingsApplied)
        showAtStart = s.StartMinimized == 0;
    settingsApplied = true;
    if (s.LaunchAtStartup)
        RegisterAutoStart();
    else
        UnregisterAutoStart();
    vrScope->SetShowGrid(s.ShowGridLines != 0);
    vrScope->SetColor(s.BackColor);
    vrScope->SetGridColor(s.GridColor);
    // Qt keeps the opacity as a truncated byte, so the rounded alpha byte is
    // passed as an exact fraction of 255. The record keeps its stored value.
    alphaBlendValue = WindowOpacityAlpha(s.TransparencyPercent);
    setWindowOpacity(s.Transparent ? alphaBlendValue / 255.0 : 1.0);
    TMeterRatePanel::SetTextColor(lblDownValue, ToQColor(s.DownGraphColor));
    vrScope->Channels()[0]->SetColor(s.DownGraphColor);
    vrScope->Channels()[0]->SetStyle(GraphStyle(s.DownGraphType, s.DownGraphArea));
    TMeterRatePanel::SetTextColor(lblUpValue, ToQColor(s.UpGraphColor));
    vrScope->Channels()[1]->SetColor(s.UpGraphColor);
    vrScope->Channels()[1]->SetStyle(GraphStyle(s.UpGraphType, s.UpGraphArea));
    if (frmHistory)
        frmHistory->SetColors(s.DownGraphColor, s.UpGraphColor, s.BackColor, s.GridColor);
    const TRateUnit unit = s.ShowBitsPerSecond != 0 ? TRateUnit::Bits : TRateUnit::Bytes;
    if (frmPrograms)
        frmPrograms->SetRateUnit(unit);
    if (unit != rateUnit) {
        rateUnit = unit;
        ShowRates();
        // The steps of the new unit; before the first tick the range stays.
        SetScopeRange(rates ? ScopeRangeFor(vrScope->VisibleMaximum(), unit) : vrScope->MaxValue());
    }
    UpdateTray(); // the bars take the trace colours
}

void TfrmMain::RegisterAutoStart() {
    // The icon is the one the menu entry names. A failure is said once per
    // run, not at every application of the settings.
    QString reason;
    if (!platform::RegisterAutoStart(applicationTitle, platform::ProgramFilePath(),
                                     QStringLiteral("korvane-zivav"), &reason) &&
        !autoStartProblemTold) {
        autoStartProblemTold = true;
        ShowWarningNotice(reason, this);
    }
}

void TfrmMain::UnregisterAutoStart() {
    platform::UnregisterAutoStart(applicationTitle); // a missing entry is no error
}

bool TfrmMain::IsShown() const {
    return isVisible() && !isMinimized();
}

void TfrmMain::ShowAndActivate() {
    BringToFront(this);
    meterActions->acHide->setText(QStringLiteral("Hide"));
}

void TfrmMain::ToggleVisible() {
    if (IsShown()) {
        hide();
        meterActions->acHide->setText(QStringLiteral("UnHide"));
    } else {
        ShowAndActivate();
    }
}

void TfrmMain::HideMinimized() {
    if (!isMinimized())
        return;
    // With no taskbar entry, a minimised meter is as good as hidden: the menu
    // offers to bring it back, and without a tray the watch shows it.
    meterActions->acHide->setText(QStringLiteral("UnHide"));
    tray->WatchWhileHidden(true);
}

void TfrmMain::acHideExecute() {
    ToggleVisible();
}

void TfrmMain::acConfigurationExecute() {
    if (!frmConfiguration) {
        // Made at its first use: a meter that is never configured does not
        // carry the dialog's widgets. It lists the counters the monitor has
        // now, in the order they were first seen, as it would have had it
        // existed from the start (a counter that went was removed from both).
        ownConfiguration = std::make_unique<TfrmConfiguration>(this);
        frmConfiguration = ownConfiguration.get();
        ConnectConfiguration();
        if (monitor)
            for (const auto& traffic : monitor->Traffics())
                frmConfiguration->AddInterfaceEntry(traffic.get());
    }
    // On the meter's screen, clear of the meter, wherever it was left when
    // it still is.
    if (!frmConfiguration->isVisible() && NeedsPlacing(frmConfiguration, this))
        PlaceBesideMeter(frmConfiguration, this, frmConfiguration->size());
    BringToFront(frmConfiguration);
}

void TfrmMain::acHistoryExecute() {
    if (!frmHistory) {
        frmHistory = new THistoryWindow(this); // transient for the meter, like the About box
        frmHistory->SetSource(historySource);
        frmHistory->SetLimits(limitWatch.Statuses());
        const TMeterSettings& s = Configurator->Settings;
        frmHistory->SetColors(s.DownGraphColor, s.UpGraphColor, s.BackColor, s.GridColor);
        // In the middle of the meter's screen, clear of the meter, shrunk
        // to the screen's work area where that is smaller.
        PlaceBesideMeter(frmHistory, this, frmHistory->size());
    } else if (!frmHistory->isVisible() && NeedsPlacing(frmHistory, this)) {
        PlaceBesideMeter(frmHistory, this, frmHistory->size());
    }
    if (!frmHistory->isVisible()) {
        // A chosen interface the monitor does not know (gone, or not read
        // yet) has no name to look up: the window shows the sum then.
        const QString name = WatchedInterfaceName();
        frmHistory->SelectInterface(name.isEmpty() ? THistorySource::AllName() : name);
    }
    BringToFront(frmHistory);
}

void TfrmMain::acProgramsExecute() {
    if (!frmPrograms) {
        frmPrograms = new TProgramsWindow(this); // transient for the meter, like the history
        frmPrograms->SetSource(programSource);
        frmPrograms->SetRateUnit(rateUnit);
        PlaceBesideMeter(frmPrograms, this, frmPrograms->size());
    } else if (!frmPrograms->isVisible() && NeedsPlacing(frmPrograms, this)) {
        PlaceBesideMeter(frmPrograms, this, frmPrograms->size());
    }
    BringToFront(frmPrograms);
}

void TfrmMain::acHelpExecute() {
    help->Execute();
}

void TfrmMain::acAboutExecute() {
    if (!frmAbout)
        frmAbout = new TfrmAbout(this); // transient for the meter: kept above it
    if (!frmAbout->isVisible() && NeedsPlacing(frmAbout, this))
        PlaceBesideMeter(frmAbout, this, frmAbout->size());
    BringToFront(frmAbout);
}

void TfrmMain::acExitExecute() {
    exitChosen = true;
    RequestTermination();
}

void TfrmMain::ShowTrayMenu(const QPoint& at) {
    activateWindow();
    meterActions->popMain->popup(at);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // No taskbar or pager entry: the tray icon stands for the program.
    platform::SetSkipTaskbarAndPager(windowHandle());
    ApplyFrameWithoutButtons(this);
    tray->WatchWhileHidden(false);
}

void TfrmMain::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        tray->WatchWhileHidden(true);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    event->accept(); // closing is always allowed, and it ends the program
    RequestTermination();
}

void TfrmMain::contextMenuEvent(QContextMenuEvent* event) {
    ShowTrayMenu(event->globalPos());
}

void TfrmMain::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    positions.Moved();
}

void TfrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        // Not from inside the state change itself.
        QMetaObject::invokeMethod(this, &TfrmMain::HideMinimized, Qt::QueuedConnection);
}

void TfrmMain::StopMonitor() {
    monitor.reset();
}

void TfrmMain::FormDestroy() noexcept {
    if (destroyed)
        return;
    destroyed = true;
    positions.Stop();
    if (tray)
        tray->Remove();
    // The last minute's traffic first, before the monitor goes: a settings
    // save that fails or takes long must not cost the run's history.
    meterHistory.FlushAtEnd();
    // A settings folder that cannot be written: told without waiting for
    // anyone (a box only after Exit from the menu, once everything is
    // written), and the program still ends normally.
    const QString problem = positions.SaveAtEnd();
    meterHistory.StopRecording();
    if (TTrafficHistory* history = meterHistory.History())
        history->OnAdded = nullptr;
    StopMonitor();
    // The history may end with the metering; the window must not read it
    // after that, however late a reload comes.
    SetHistorySource(nullptr);
    SetProgramSource(nullptr);
    if (Configurator)
        Configurator->OnSettingsChange = nullptr;
    if (!problem.isEmpty() && ReportEndProblem)
        ReportEndProblem(problem, exitChosen);
}

} // namespace kz
