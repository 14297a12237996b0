/*
 * Builds the configuration dialog at fixed pixel positions and moves values between its controls
 * and the configurator's settings. Each non-spontaneous show refills the controls from
 * Configurator->Settings and loads the limits page with the listed interfaces' descriptions; the
 * user's edits only enable Apply. OK and Apply both go through ApplyAndReport, which checks the
 * limits page, writes the controls back into the settings, commits them and saves the limits;
 * Cancel only hides. The interface list's first entry is All Interfaces, and each later entry
 * carries a pointer to its TKorvaneTraffic, which the add, update and remove methods maintain.
 */
#include "FormConfiguration.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>

#include "ApplicationErrors.h"
#include "ColorSwatch.h"
#include "EngineKorvaneConfigurator.h"
#include "EngineKorvaneTraffic.h"
#include "FormControls.h"
#include "LimitsFile.h"
#include "LimitsTab.h"

namespace kz {

using namespace form;

namespace {

constexpr int PercentEntryHeight = 16; // also the interface list's entries
constexpr int GraphTypeEntryHeight = 13;

// The row of the percentage entry nearest to a stored percentage; values
// outside 10..100 take the nearer end, so that OK and Apply always find a
// number to store.
int NearestPercentRow(std::uint32_t percent) {
    // Values below 10 become 10 and values above 100 become 100 before rounding.
    const std::uint32_t clamped = std::clamp<std::uint32_t>(percent, 10, 100);
    // Rounds to the nearest ten, halves going up, and maps 10..100 to rows 0..9. Example: 64 gives
    // (64+5)/10-1 = 5, the row for 60; 65 gives row 6, for 70; 3 is clamped to 10 and gives row 0.
    return static_cast<int>((clamped + 5) / 10) - 1;
}

std::uint8_t Flag(const QCheckBox* box) {
    return box->isChecked() ? 1 : 0;
}

// The graph-type lists hold Bar, Line and Area, in TraceStyle's order.
int GraphTypeRow(std::uint8_t type, std::uint8_t area) {
    // A type above 1 with no area has no row, and -1 clears the list's selection; every other pair
    // maps through TraceStyleOf.
    if (area == 0 && type > 1)
        return -1;
    return static_cast<int>(TraceStyleOf(type, area));
}

// A list with no selection stores type 255 (drawn as a line) without area.
void StoreGraphType(const QComboBox* list, std::uint8_t& type, std::uint8_t& area) {
    const int row = list->currentIndex();
    // Any row outside Bar..Area, including the -1 of no selection, takes this branch.
    if (row < 0 || row > static_cast<int>(TraceStyle::Area)) {
        type = 255;
        area = 0;
        return;
    }
    StoreTraceStyle(static_cast<TraceStyle>(row), type, area);
}

} // namespace

TfrmConfiguration::TfrmConfiguration(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      colorPicker(PickColorWithDialog) {
    setObjectName(QStringLiteral("frmConfiguration"));
    setWindowTitle(QStringLiteral("Korvane Zivav Configuration"));
    QFont font;
    // The form's face; Qt takes the first one installed, else its default.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Arial")});
    font.setPointSize(8);
    setFont(font);
    // The dialog has a fixed size and a fixed first position, and its controls are placed at
    // absolute coordinates.
    setFixedSize(608, 413);
    move(350, 202);

    // The order matters: the handlers and the tab order refer to controls that CreateControls must
    // already have made.
    CreateControls();
    ConnectHandlers();
    SetTabOrder();
    // Apply starts disabled, and FormShow disables it again on every showing.
    btnApply->setEnabled(false);
}

void TfrmConfiguration::CreateControls() {
    pctConfiguration = new QTabWidget(this);
    pctConfiguration->setObjectName(QStringLiteral("pctConfiguration"));
    pctConfiguration->setGeometry(16, 10, 581, 353);
    tshGeneral = new QWidget;
    tshGeneral->setObjectName(QStringLiteral("tshGeneral"));
    tshGraph = new QWidget;
    tshGraph->setObjectName(QStringLiteral("tshGraph"));
    tshReport = new QWidget;
    tshReport->setObjectName(QStringLiteral("tshReport"));
    pctConfiguration->addTab(tshGeneral, QStringLiteral("Configuration"));
    pctConfiguration->addTab(tshGraph, QStringLiteral("Graph Config"));
    pctConfiguration->addTab(tshReport, QStringLiteral("Report Config"));
    // The two other pages are kept but have no tab to reach them by.
    pctConfiguration->setTabVisible(1, false);
    pctConfiguration->setTabVisible(2, false);
    // Ctrl+Tab steps over disabled pages only, not over hidden ones.
    pctConfiguration->setTabEnabled(1, false);
    pctConfiguration->setTabEnabled(2, false);
    // The limits page is added after the hidden pages, so it is tab index 3 although it shows as
    // the second tab.
    tshLimits = new TLimitsTab;
    pctConfiguration->addTab(tshLimits, QStringLiteral("Data Limit"));
    pctConfiguration->setCurrentIndex(0);

    CreateGeneralOptions(tshGeneral);
    CreateDisplayColor(tshGeneral);
    CreateGraphDisplays(tshGeneral);
    CreateNetworkInterface(tshGeneral);
    CreateButtons();
}

void TfrmConfiguration::CreateGeneralOptions(QWidget* page) {
    gbxGeneralOption =
        MakeGroup(page, "gbxGeneralOption", QStringLiteral("General Options"), {14, 16, 219, 223});
    QWidget* g = gbxGeneralOption;
    cbxConfigShowWindowCaption = MakeCheckBox(
        g, "cbxConfigShowWindowCaption", QStringLiteral("Show Window Caption "), {16, 25, 162, 17});
    cbxConfigAlwaysOnTop =
        MakeCheckBox(g, "cbxConfigAlwaysOnTop", QStringLiteral("Window On Top"), {16, 46, 97, 17});
    cbxConfigLaunchAtStartup =
        MakeCheckBox(g, "cbxConfigLaunchAtStartup", QStringLiteral("Launch on System Startup"),
                     {16, 69, 162, 17});
    cbxConfigStartWithMinimize = MakeCheckBox(
        g, "cbxConfigStartWithMinimize", QStringLiteral("Start With Minimize "), {16, 92, 162, 17});
    cbxConfigShowGridLines = MakeCheckBox(g, "cbxConfigShowGridLines",
                                          QStringLiteral("Show Grid Lines"), {16, 113, 162, 17});
    cbxConfigShowBitsPerSecond =
        MakeCheckBox(g, "cbxConfigShowBitsPerSecond",
                     QStringLiteral("Show rates in bits per second"), {16, 136, 196, 17});
    cbxConfigTransparent = MakeCheckBox(g, "cbxConfigTransparent",
                                        QStringLiteral("Transparent Windows"), {16, 162, 156, 17});
    cbxConfigTransparentValue = MakeList(g, "cbxConfigTransparentValue", {36, 188, 67, 22});
    // Ten entries, 10 to 100 in steps of ten: NearestPercentRow picks their row, and
    // ApplyToSettings parses their text back.
    for (int percent = 10; percent <= 100; percent += 10)
        AddEntry(cbxConfigTransparentValue, QString::number(percent), PercentEntryHeight);
    auto* lblTransparentValue =
        MakeLabel(g, "lblTransparentValue", QStringLiteral("% Visible"), {108, 190});
    // The label keeps at least 41 pixels of width, or its current width if that is more, and a
    // height of 13.
    lblTransparentValue->setGeometry(108, 190, std::max(41, lblTransparentValue->width()), 13);
}

void TfrmConfiguration::CreateDisplayColor(QWidget* page) {
    gbxConfigMonitorColor = MakeGroup(page, "gbxConfigMonitorColor",
                                      QStringLiteral("Display Color"), {240, 16, 317, 71});
    shpConfigGridColor = MakeSwatch(gbxConfigMonitorColor, "shpConfigGridColor", {15, 20, 17, 17});
    MakeLabel(gbxConfigMonitorColor, "lblConfigGridColor", QStringLiteral("Monitor Grid Color"),
              {40, 22});
    shpConfigBackColor = MakeSwatch(gbxConfigMonitorColor, "shpConfigBackColor", {15, 43, 17, 17});
    MakeLabel(gbxConfigMonitorColor, "lblConfigBackColor",
              QStringLiteral("Monitor Background Color"), {40, 45});
}

void TfrmConfiguration::CreateGraphDisplays(QWidget* page) {
    gbxConfigDownGraphDisplay =
        MakeGroup(page, "gbxConfigDownGraphDisplay", QStringLiteral("Download Graph Display"),
                  {241, 93, 315, 67});
    QWidget* down = gbxConfigDownGraphDisplay;
    shpConfigDownGraphColor = MakeSwatch(down, "shpConfigDownGraphColor", {13, 27, 17, 17});
    MakeLabel(down, "lblConfigDownGraphColor", QStringLiteral("Color Graph "), {38, 29});
    MakeLabel(down, "lblConfigDownGraphType", QStringLiteral("Graph Type"), {132, 29});
    cbxConfigDownGraphType = MakeList(down, "cbxConfigDownGraphType", {202, 27, 101, 19});

    gbxConfigUpGraphDisplay =
        MakeGroup(page, "gbxConfigUpGraphDisplay", QStringLiteral("Upload Graph Display"),
                  {241, 167, 315, 71});
    QWidget* up = gbxConfigUpGraphDisplay;
    shpConfigUpGraphColor = MakeSwatch(up, "shpConfigUpGraphColor", {13, 29, 17, 17});
    MakeLabel(up, "lblConfigUpGraphColor", QStringLiteral("Color Graph "), {42, 31});
    MakeLabel(up, "lblConfigUpGraphType", QStringLiteral("Graph Type"), {134, 31});
    cbxConfigUpGraphType = MakeList(up, "cbxConfigUpGraphType", {202, 27, 102, 19});

    // Both lists get the same three entries in TraceStyle's order, which GraphTypeRow and
    // StoreGraphType rely on when they treat a row as a TraceStyle.
    for (QComboBox* list : {cbxConfigDownGraphType, cbxConfigUpGraphType}) {
        AddEntry(list, QStringLiteral("Bar"), GraphTypeEntryHeight);
        AddEntry(list, QStringLiteral("Line"), GraphTypeEntryHeight);
        AddEntry(list, QStringLiteral("Area"), GraphTypeEntryHeight);
    }
}

void TfrmConfiguration::CreateNetworkInterface(QWidget* page) {
    gbxConfigNetworkInterface =
        MakeGroup(page, "gbxConfigNetworkInterface", QStringLiteral("Network Interface Monitor "),
                  {14, 252, 542, 54});
    cbxConfigNetInterface =
        MakeList(gbxConfigNetworkInterface, "cbxConfigNetInterface", {16, 20, 513, 22});
    // The first entry stands for the sum over all interfaces; no counter.
    AddEntry(cbxConfigNetInterface, QStringLiteral("All Interfaces"), PercentEntryHeight);
}

void TfrmConfiguration::CreateButtons() {
    btnSave = new QPushButton(QStringLiteral("OK"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setGeometry(290, 374, 109, 25);
    // As the default button, OK is pressed by Enter in the dialog.
    btnSave->setDefault(true);
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setGeometry(406, 374, 91, 25);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(506, 374, 75, 25);
}

void TfrmConfiguration::ConnectHandlers() {
    // clicked and activated come from the user only, so filling the controls
    // from the record never counts as a change.
    for (QCheckBox* box :
         {cbxConfigShowWindowCaption, cbxConfigAlwaysOnTop, cbxConfigLaunchAtStartup,
          cbxConfigStartWithMinimize, cbxConfigShowGridLines, cbxConfigShowBitsPerSecond})
        connect(box, &QCheckBox::clicked, this, [this] { OnConfigurationChange(); });
    // activated fires even when the same entry is picked again, so reselecting the current entry
    // still enables Apply.
    for (QComboBox* list : {cbxConfigDownGraphType, cbxConfigUpGraphType, cbxConfigNetInterface})
        connect(list, &QComboBox::activated, this, [this] { OnConfigurationChange(); });
    // The transparency box has a handler of its own because it also enables or disables the
    // percentage list.
    connect(cbxConfigTransparent, &QCheckBox::clicked, this,
            [this] { cbxConfigTransparentClick(); });
    connect(cbxConfigTransparentValue, &QComboBox::activated, this,
            [this] { cbxConfigTransparentValueChange(); });
    // Each lambda captures its own swatch, so a press opens the picker for the swatch that was
    // pressed.
    for (TColorSwatch* swatch :
         {shpConfigGridColor, shpConfigBackColor, shpConfigDownGraphColor, shpConfigUpGraphColor})
        connect(swatch, &TColorSwatch::pressed, this,
                [this, swatch] { SetColorFromDialog(swatch); });
    connect(tshLimits, &TLimitsTab::Changed, this, [this] { OnConfigurationChange(); });
    connect(tshLimits, &TLimitsTab::Saved, this, &TfrmConfiguration::LimitsSaved);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmConfiguration::SetTabOrder() {
    QWidget* const order[] = {pctConfiguration,
                              cbxConfigAlwaysOnTop,
                              cbxConfigShowWindowCaption,
                              cbxConfigLaunchAtStartup,
                              cbxConfigTransparent,
                              cbxConfigTransparentValue,
                              cbxConfigStartWithMinimize,
                              cbxConfigShowGridLines,
                              cbxConfigShowBitsPerSecond,
                              cbxConfigNetInterface,
                              cbxConfigDownGraphType,
                              cbxConfigUpGraphType,
                              btnSave,
                              btnCancel,
                              btnApply};
    // Each widget is chained to the next, so Tab runs from the tab bar through the general page to
    // OK, Cancel and then Apply. The colour swatches take no focus and are left out.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TfrmConfiguration::SetColorPicker(TColorPicker picker) {
    colorPicker = std::move(picker);
}

void TfrmConfiguration::showEvent(QShowEvent* event) {
    // Captions are fitted only on the first showing; captionsFitted stops later shows from fitting
    // them again.
    if (!captionsFitted) {
        form::FitCaptions(this);
        captionsFitted = true;
    }
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system (a restore), not from
    // a hidden dialog being shown.
    if (!event->spontaneous())
        FormShow();
}

void TfrmConfiguration::keyPressEvent(QKeyEvent* event) {
    // No key cancels the dialog; Escape does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    // Escape with a modifier, and every other key, gets QDialog's usual handling.
    QDialog::keyPressEvent(event);
}

void TfrmConfiguration::FormShow() {
    // Apply is disabled before the refill. setChecked and setCurrentIndex emit neither clicked nor
    // activated, so the refill leaves it disabled.
    btnApply->setEnabled(false);
    FillFromSettings();
    QStringList interfaces;
    // Row 0, All Interfaces, is skipped, and rows that hold no interface pointer add no
    // description.
    for (int row = 1; row < cbxConfigNetInterface->count(); ++row)
        if (const TKorvaneTraffic* traffic = InterfaceAt(row))
            interfaces << traffic->Description;
    // The limits page gets the limits path derived from the settings file, and the interfaces'
    // descriptions in list order.
    tshLimits->Load(LimitsFile::PathBeside(Configurator->Location.SettingsFile()), interfaces);
}

void TfrmConfiguration::FillFromSettings() {
    const TMeterSettings& s = Configurator->Settings;
    cbxConfigAlwaysOnTop->setChecked(s.AlwaysOnTop != 0);
    cbxConfigShowWindowCaption->setChecked(s.ShowWindowCaption != 0);
    cbxConfigLaunchAtStartup->setChecked(s.LaunchAtStartup != 0);
    cbxConfigTransparent->setChecked(s.Transparent != 0);
    cbxConfigStartWithMinimize->setChecked(s.StartMinimized != 0);
    cbxConfigShowGridLines->setChecked(s.ShowGridLines != 0);
    cbxConfigShowBitsPerSecond->setChecked(s.ShowBitsPerSecond != 0);
    cbxConfigTransparentValue->setEnabled(cbxConfigTransparent->isChecked());
    // A row is selected even while the list is disabled, so a value is ready if the box is ticked
    // later.
    cbxConfigTransparentValue->setCurrentIndex(NearestPercentRow(s.TransparencyPercent));

    shpConfigGridColor->SetColor(s.GridColor);
    shpConfigBackColor->SetColor(s.BackColor);
    shpConfigDownGraphColor->SetColor(s.DownGraphColor);
    shpConfigUpGraphColor->SetColor(s.UpGraphColor);

    // Bar, Line, Area in the lists' order; a type byte other than 0 or 1
    // without the area byte shows no selection.
    cbxConfigDownGraphType->setCurrentIndex(GraphTypeRow(s.DownGraphType, s.DownGraphArea));
    cbxConfigUpGraphType->setCurrentIndex(GraphTypeRow(s.UpGraphType, s.UpGraphArea));

    // Row 0, All Interfaces, is the fallback when the stored index is negative or matches no
    // listed interface.
    int interfaceRow = 0;
    if (const TKorvaneTraffic* traffic = FindInterfaceEntry(s.InterfaceIndex)) {
        // Entries are matched by text, ignoring case, from the first one; of
        // two interfaces described alike the first listed is selected.
        interfaceRow = std::max(
            0, cbxConfigNetInterface->findText(traffic->Description, Qt::MatchFixedString));
    }
    // findText gives -1 when no text matches, and std::max has turned that into row 0.
    cbxConfigNetInterface->setCurrentIndex(interfaceRow);
}

void TfrmConfiguration::ApplyToSettings() {
    TMeterSettings& s = Configurator->Settings;
    s.AlwaysOnTop = Flag(cbxConfigAlwaysOnTop);
    s.ShowWindowCaption = Flag(cbxConfigShowWindowCaption);
    s.LaunchAtStartup = Flag(cbxConfigLaunchAtStartup);
    s.Transparent = Flag(cbxConfigTransparent);
    s.StartMinimized = Flag(cbxConfigStartWithMinimize);
    // Every entry is a number from 10 to 100; with no entry chosen (never
    // after a showing) the stored value stays.
    bool isNumber = false;
    // The selected entry's own text is parsed, so the stored value is exactly the number shown.
    const uint percent = cbxConfigTransparentValue->currentText().toUInt(&isNumber);
    if (isNumber)
        s.TransparencyPercent = percent;
    s.ShowGridLines = Flag(cbxConfigShowGridLines);
    s.ShowBitsPerSecond = Flag(cbxConfigShowBitsPerSecond);

    s.GridColor = shpConfigGridColor->Color();
    s.BackColor = shpConfigBackColor->Color();
    s.DownGraphColor = shpConfigDownGraphColor->Color();
    s.UpGraphColor = shpConfigUpGraphColor->Color();

    StoreGraphType(cbxConfigDownGraphType, s.DownGraphType, s.DownGraphArea);
    StoreGraphType(cbxConfigUpGraphType, s.UpGraphType, s.UpGraphArea);

    const TKorvaneTraffic* traffic = InterfaceAt(cbxConfigNetInterface->currentIndex());
    // All Interfaces, or no selection, has no interface pointer and stores -1, which
    // FillFromSettings reads back as row 0.
    s.InterfaceIndex = traffic ? static_cast<std::int32_t>(traffic->Index) : -1;

    // The commit comes after every field is written. If it throws, ApplyAndReport reports the
    // error and the limits are not saved.
    Configurator->CommitSettings();
}

void TfrmConfiguration::AddInterfaceEntry(TKorvaneTraffic* traffic) {
    if (!traffic)
        return;
    // An interface whose Index is already listed is ignored, so a repeated add gives no second
    // entry.
    for (int row = 0; row < cbxConfigNetInterface->count(); ++row) {
        const TKorvaneTraffic* listed = InterfaceAt(row);
        if (listed && listed->Index == traffic->Index)
            return;
    }
    // The entry holds only the traffic pointer; the list does not own the object.
    AddEntry(cbxConfigNetInterface, traffic->Description, PercentEntryHeight,
             QVariant::fromValue(static_cast<void*>(traffic)));
}

void TfrmConfiguration::UpdateInterfaceEntry(TKorvaneTraffic* traffic) {
    // Starts at row 1 and matches by pointer, not by Index, renaming every entry that holds that
    // pointer.
    for (int row = 1; row < cbxConfigNetInterface->count(); ++row)
        if (InterfaceAt(row) == traffic)
            cbxConfigNetInterface->setItemText(row, traffic->Description);
}

void TfrmConfiguration::RemoveInterfaceEntry(TKorvaneTraffic* traffic) {
    // Walks from the end so that removing a row does not shift rows still to be checked.
    for (int row = cbxConfigNetInterface->count() - 1; row >= 1; --row)
        if (InterfaceAt(row) == traffic)
            cbxConfigNetInterface->removeItem(row);
}

TKorvaneTraffic* TfrmConfiguration::FindInterfaceEntry(std::int32_t index) const {
    // A negative stored value, such as the -1 written for All Interfaces, finds nothing.
    if (index < 0)
        return nullptr; // interface indexes are unsigned
    for (int row = 1; row < cbxConfigNetInterface->count(); ++row) {
        TKorvaneTraffic* traffic = InterfaceAt(row);
        if (traffic && traffic->Index == static_cast<std::uint32_t>(index))
            return traffic;
    }
    return nullptr;
}

TKorvaneTraffic* TfrmConfiguration::InterfaceAt(int row) const {
    if (row < 0 || row >= cbxConfigNetInterface->count())
        return nullptr;
    // The item data is read back as the void pointer AddInterfaceEntry stored. Row 0 holds none
    // and gives null.
    return static_cast<TKorvaneTraffic*>(cbxConfigNetInterface->itemData(row).value<void*>());
}

bool TfrmConfiguration::ApplyAndReport() {
    // Limits the page cannot take keep the dialog open on that page, which
    // says why; nothing is saved then.
    if (!tshLimits->Check().isEmpty()) {
        // A non-empty result from Check makes the limits page current, and Apply keeps its enabled
        // state.
        pctConfiguration->setCurrentWidget(tshLimits);
        return false;
    }
    // Any exception from writing, committing or saving is caught and reported. The dialog then
    // stays open and Apply stays enabled.
    try {
        ApplyToSettings();
        tshLimits->Save();
        return true;
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

void TfrmConfiguration::btnSaveClick() {
    // OK hides the dialog only after a successful apply.
    if (ApplyAndReport())
        hide();
}

void TfrmConfiguration::btnApplyClick() {
    // Apply disables itself only on success, so a failed apply can be tried again.
    if (ApplyAndReport())
        btnApply->setEnabled(false);
}

void TfrmConfiguration::btnCancelClick() {
    // Nothing is applied; the next showing refills the controls.
    hide();
}

void TfrmConfiguration::OnConfigurationChange() {
    btnApply->setEnabled(true);
}

void TfrmConfiguration::cbxConfigTransparentClick() {
    // Unticking disables the percentage list but keeps its row, which ApplyToSettings still
    // stores.
    cbxConfigTransparentValue->setEnabled(cbxConfigTransparent->isChecked());
    btnApply->setEnabled(true);
}

void TfrmConfiguration::cbxConfigTransparentValueChange() {
    btnApply->setEnabled(true);
}

void TfrmConfiguration::SetColorFromDialog(TColorSwatch* swatch) {
    // An empty picker opens nothing but still enables Apply, and a cancelled pick leaves the
    // swatch's colour as it was.
    if (colorPicker) {
        if (const std::optional<TColor> chosen = colorPicker(this, swatch->Color())) {
            swatch->SetColor(*chosen);
        }
    }
    // Opening the picker counts as an edit, even when it was cancelled.
    btnApply->setEnabled(true);
}

} // namespace kz
