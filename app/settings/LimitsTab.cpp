/*
 * Edits the Data Limit page's list of limits. Load reads the limits file into two copies: read, as
 * found on disk, and limits, the one being edited. lstLimits mirrors limits row for row, and the
 * editor panel shows row shownRow. Before any move away from a row (RowChanged, AddLimit, Check,
 * Save), TakeEditor checks the panel and writes it back into limits; if a value is refused, the
 * list stays on that row and lblLimitProblem says why. Save writes the file only when limits
 * differ from read, and never when the file could not be fully read (readOnly).
 */
#include "LimitsTab.h"

#include <algorithm>
#include <utility>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "LimitsFile.h"

namespace kz {

namespace {

// Interface data of the "All Interfaces" entry; Load skips an interface whose name equals it, so
// no two entries carry the same data.
const QString AllInterfaces = QStringLiteral("all");

// An amount as the file would hold it, split into number and unit: "1.5"
// and "GB". The unit is the one given, except for a binary unit's fraction
// too fine to write in it, which is written in bytes.
std::pair<QString, QString> NumberAndUnit(std::uint64_t bytes, const QString& unit) {
    const QString text = DataAmount::Format(bytes, unit);
    // Splits at the last space, so "1.5 GB" gives "1.5" and "GB"; text with no space keeps the
    // unit passed in.
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
    if (space < 0)
        return {text, unit};
    return {text.left(space), text.mid(space + 1)};
}

QString ThresholdsText(const QList<int>& thresholds) {
    QStringList parts;
    for (int percent : thresholds)
        parts << QString::number(percent);
    return parts.join(QStringLiteral(", "));
}

// A group name the file can hold: not empty, no brackets, no line break, and
// none of the characters an INI reader takes as a key's end or a comment.
bool UsableName(const QString& name) {
    static const QString refused = QStringLiteral("[]=;#/\\\n\r");
    return !name.isEmpty() &&
           std::none_of(name.begin(), name.end(), [](QChar c) { return refused.contains(c); });
}

} // namespace

// Controls exist before any handler is connected, so filling the fixed lists and setting the spin
// box range emit no Changed.
TLimitsTab::TLimitsTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tshLimits"));
    CreateControls();
    ConnectHandlers();
}

void TLimitsTab::CreateControls() {
    // A problem label on top; below it the list with Add and Remove on the left and the editor on
    // the right, both columns taking the spare height.
    auto* page = new QVBoxLayout(this);
    lblLimitProblem = new QLabel(this);
    lblLimitProblem->setObjectName(QStringLiteral("lblLimitProblem"));
    lblLimitProblem->setWordWrap(true);
    lblLimitProblem->setStyleSheet(QStringLiteral("color: #b00000"));
    lblLimitProblem->hide();
    page->addWidget(lblLimitProblem);

    auto* columns = new QHBoxLayout;
    page->addLayout(columns, 1);
    auto* left = new QVBoxLayout;
    columns->addLayout(left);
    lstLimits = new QListWidget(this);
    lstLimits->setObjectName(QStringLiteral("lstLimits"));
    lstLimits->setFixedWidth(150);
    left->addWidget(lstLimits, 1);
    auto* buttons = new QHBoxLayout;
    left->addLayout(buttons);
    btnLimitAdd = new QPushButton(QStringLiteral("A&dd"), this);
    btnLimitAdd->setObjectName(QStringLiteral("btnLimitAdd"));
    btnLimitRemove = new QPushButton(QStringLiteral("&Remove"), this);
    btnLimitRemove->setObjectName(QStringLiteral("btnLimitRemove"));
    buttons->addWidget(btnLimitAdd);
    buttons->addWidget(btnLimitRemove);

    pnlLimitEditor = new QWidget(this);
    pnlLimitEditor->setObjectName(QStringLiteral("pnlLimitEditor"));
    columns->addWidget(pnlLimitEditor, 1);
    auto* form = new QFormLayout(pnlLimitEditor);
    form->setContentsMargins(0, 0, 0, 0);
    // Reparents each editor control to pnlLimitEditor, so that ShowLimit disabling the panel
    // disables each of them, and returns the same pointer with its own type.
    const auto named = [this](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        widget->setParent(pnlLimitEditor);
        return widget;
    };
    edtLimitName = named(new QLineEdit, "edtLimitName");
    form->addRow(QStringLiteral("&Name:"), edtLimitName);
    cbxLimitInterface = named(new QComboBox, "cbxLimitInterface");
    form->addRow(QStringLiteral("&Interface:"), cbxLimitInterface);

    // Creates the number field and unit list, stores them through the reference parameters into
    // the member pointers, and returns the row with the number field stretching.
    const auto amountRow = [&](QLineEdit*& number, QComboBox*& unit, const char* numberName,
                               const char* unitName) {
        auto* row = new QHBoxLayout;
        number = named(new QLineEdit, numberName);
        unit = named(new QComboBox, unitName);
        row->addWidget(number, 1);
        row->addWidget(unit);
        return row;
    };
    // Rows of two controls: the caption is a label of its own, so that its
    // mnemonic reaches the first of them.
    const auto caption = [this](const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, pnlLimitEditor);
        label->setBuddy(buddy);
        return label;
    };
    auto* limitRow = amountRow(edtLimitAmount, cbxLimitUnit, "edtLimitAmount", "cbxLimitUnit");
    form->addRow(caption(QStringLiteral("&Limit:"), edtLimitAmount), limitRow);

    cbxLimitDirection = named(new QComboBox, "cbxLimitDirection");
    // Each entry holds the enum value as int data; ShowLimit selects by findData and TakeEditor
    // casts the data back, so the order of entries is free.
    cbxLimitDirection->addItem(QStringLiteral("Download and upload"),
                               static_cast<int>(TLimitDirection::Both));
    cbxLimitDirection->addItem(QStringLiteral("Download"), static_cast<int>(TLimitDirection::Down));
    cbxLimitDirection->addItem(QStringLiteral("Upload"), static_cast<int>(TLimitDirection::Up));
    form->addRow(QStringLiteral("&Counts:"), cbxLimitDirection);

    cbxLimitPeriod = named(new QComboBox, "cbxLimitPeriod");
    cbxLimitPeriod->addItem(QStringLiteral("Monthly"), static_cast<int>(TLimitPeriod::Month));
    cbxLimitPeriod->addItem(QStringLiteral("Weekly"), static_cast<int>(TLimitPeriod::Week));
    cbxLimitPeriod->addItem(QStringLiteral("Daily"), static_cast<int>(TLimitPeriod::Day));
    form->addRow(QStringLiteral("&Period:"), cbxLimitPeriod);

    auto* start = new QHBoxLayout;
    spnLimitStartDay = named(new QSpinBox, "spnLimitStartDay");
    // QSpinBox clamps a value set outside 1 to 31, so a monthly Start beyond that range shows as 1
    // or 31.
    spnLimitStartDay->setRange(1, 31);
    cbxLimitStartWeekday = named(new QComboBox, "cbxLimitStartWeekday");
    const char* const weekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                    "Friday", "Saturday", "Sunday"};
    // Data 1 to 7 runs from Monday to Sunday, so index = data − 1; TakeEditor stores the data as
    // Start.
    for (int day = 1; day <= 7; ++day)
        cbxLimitStartWeekday->addItem(QLatin1String(weekdays[day - 1]), day);
    start->addWidget(spnLimitStartDay);
    start->addWidget(cbxLimitStartWeekday);
    start->addStretch(1);
    // Kept as a member because PeriodChanged moves its buddy and enables or disables it.
    lblLimitStart = new QLabel(QStringLiteral("&Starts on:"), pnlLimitEditor);
    lblLimitStart->setObjectName(QStringLiteral("lblLimitStart"));
    form->addRow(lblLimitStart, start);

    edtLimitWarn = named(new QLineEdit, "edtLimitWarn");
    edtLimitWarn->setPlaceholderText(QStringLiteral("80, 100"));
    form->addRow(QStringLiteral("&Warn at (%):"), edtLimitWarn);

    auto* usedRow = amountRow(edtLimitUsed, cbxLimitUsedUnit, "edtLimitUsed", "cbxLimitUsedUnit");
    form->addRow(caption(QStringLiteral("Already &used:"), edtLimitUsed), usedRow);
    edtLimitUsed->setPlaceholderText(QStringLiteral("0"));
    lblLimitUsedDate = named(new QLabel, "lblLimitUsedDate");
    lblLimitUsedDate->setWordWrap(true);
    form->addRow(QString(), lblLimitUsedDate);
}

void TLimitsTab::ConnectHandlers() {
    connect(lstLimits, &QListWidget::currentRowChanged, this, &TLimitsTab::RowChanged);
    connect(btnLimitAdd, &QPushButton::clicked, this, &TLimitsTab::AddLimit);
    connect(btnLimitRemove, &QPushButton::clicked, this, &TLimitsTab::RemoveLimit);
    // textEdited fires only on typing and activated only on a choice the user makes, so setText
    // and setCurrentIndex in ShowLimit emit no Changed through these connections.
    for (QLineEdit* edit : {edtLimitName, edtLimitAmount, edtLimitWarn, edtLimitUsed})
        connect(edit, &QLineEdit::textEdited, this, &TLimitsTab::UserEdited);
    for (QComboBox* list : {cbxLimitInterface, cbxLimitUnit, cbxLimitDirection,
                            cbxLimitStartWeekday, cbxLimitUsedUnit})
        connect(list, &QComboBox::activated, this, &TLimitsTab::UserEdited);
    // The start controls are shown or hidden for the new period before the change is reported.
    connect(cbxLimitPeriod, &QComboBox::activated, this, [this] {
        PeriodChanged();
        UserEdited();
    });
    // Unlike the others, valueChanged also fires on setValue, hence the check of filling, which
    // ShowLimit holds true while it sets the value.
    connect(spnLimitStartDay, &QSpinBox::valueChanged, this, [this] {
        if (!filling)
            UserEdited();
    });
}

void TLimitsTab::Load(const QString& file, const QStringList& interfaces) {
    path = file;
    const LimitsFile::TReadResult result = LimitsFile::Read(path);
    read = result.Limits;
    limits = read;
    // Any file problem makes the page read-only, because saving would replace limits that could
    // not be read and are not shown.
    readOnly = result.outcome == LimitsFile::TReadResult::Unusable || !result.Problems.isEmpty();
    notice.clear();
    if (result.outcome == LimitsFile::TReadResult::Unusable)
        notice = QStringLiteral("%1 cannot be used (%2). It is left as it is; mend or "
                                "remove it by hand to edit the limits here.")
                     .arg(path, result.Reason);
    else if (!result.Problems.isEmpty())
        notice = QStringLiteral("Some limits in %1 cannot be read and are not shown:\n%2\n"
                                "The file is left as it is; mend it by hand to edit the "
                                "limits here.")
                     .arg(path, result.Problems.join(QLatin1Char('\n')));
    // With no error, this shows the notice just built, or hides the label when there is none.
    ShowProblem(QString());

    {
        const QSignalBlocker blocker(cbxLimitInterface);
        cbxLimitInterface->clear();
        cbxLimitInterface->addItem(QStringLiteral("All Interfaces"), AllInterfaces);
        for (const QString& name : interfaces)
            if (name != AllInterfaces && cbxLimitInterface->findData(name) < 0)
                cbxLimitInterface->addItem(name, name);
    }
    // With no row marked as shown, the RowChanged that setCurrentRow sends below takes nothing
    // from the editor, whose values belong to the list loaded before.
    shownRow = -1;
    {
        const QSignalBlocker blocker(lstLimits);
        lstLimits->clear();
        for (const TDataLimit& limit : limits)
            lstLimits->addItem(limit.Name);
    }
    btnLimitAdd->setEnabled(!readOnly);
    // An empty list sets no row, and ShowLimit(-1) then blanks and disables the editor.
    lstLimits->setCurrentRow(limits.isEmpty() ? -1 : 0);
    ShowLimit(lstLimits->currentRow());
}

void TLimitsTab::ShowProblem(const QString& error) {
    // An empty error falls back to the load notice, so clearing an editing error still leaves a
    // file problem on view.
    const QString text = error.isEmpty() ? notice : error;
    lblLimitProblem->setText(text);
    lblLimitProblem->setVisible(!text.isEmpty());
}

// The list holds MB and GB plus any other unit passed in, put third, for example a hand-written
// KB. An empty or missing unit gives index −1, which std::max turns into 0, so MB is chosen.
void TLimitsTab::SetUnits(QComboBox* list, const QString& unit) {
    list->clear();
    // Carriers bill in powers of 1000: the page offers MB and GB, and keeps
    // a unit the file was written in by hand.
    QStringList units{QStringLiteral("MB"), QStringLiteral("GB")};
    if (!unit.isEmpty() && !units.contains(unit))
        units << unit;
    list->addItems(units);
    list->setCurrentIndex(std::max(0, static_cast<int>(units.indexOf(unit))));
}

void TLimitsTab::SetInterface(const QString& name) {
    // Entries are matched by their data, the interface name; an unknown name gets an entry of its
    // own at the end.
    int row = cbxLimitInterface->findData(name);
    if (row < 0) { // a limit on an interface the meter has not seen yet
        cbxLimitInterface->addItem(name, name);
        row = cbxLimitInterface->count() - 1;
    }
    cbxLimitInterface->setCurrentIndex(row);
}

void TLimitsTab::ShowLimit(int row) {
    // Held true through the whole fill so the spin box's valueChanged does not count as a user
    // edit.
    filling = true;
    shownRow = row;
    // A row outside the list, such as −1, shows the values of a default TDataLimit with the name
    // and amount cleared, and disables both the editor and Remove.
    const bool shown = row >= 0 && row < limits.size();
    pnlLimitEditor->setEnabled(shown && !readOnly);
    btnLimitRemove->setEnabled(shown && !readOnly);
    const TDataLimit limit = shown ? limits.at(row) : TDataLimit();
    edtLimitName->setText(shown ? limit.Name : QString());
    SetInterface(limit.Interface);
    const auto [amount, unit] = NumberAndUnit(limit.LimitBytes, limit.Unit);
    edtLimitAmount->setText(shown ? amount : QString());
    SetUnits(cbxLimitUnit, unit);
    cbxLimitDirection->setCurrentIndex(
        cbxLimitDirection->findData(static_cast<int>(limit.Direction)));
    cbxLimitPeriod->setCurrentIndex(cbxLimitPeriod->findData(static_cast<int>(limit.Period)));
    // Start is a day of the month only for monthly limits and a weekday only for weekly ones; the
    // other control shows its first value. For example, weekly Start 3 gives index 2, Wednesday.
    spnLimitStartDay->setValue(limit.Period == TLimitPeriod::Month ? limit.Start : 1);
    cbxLimitStartWeekday->setCurrentIndex(
        limit.Period == TLimitPeriod::Week ? std::clamp(limit.Start, 1, 7) - 1 : 0);
    edtLimitWarn->setText(ThresholdsText(limit.WarnPercent));
    // An amount already used shows only with both a date and a non-zero figure; otherwise the
    // field is empty and shows its placeholder 0.
    const bool used = limit.UsedDate.isValid() && limit.UsedBytes > 0;
    const auto [usedAmount, usedUnit] = NumberAndUnit(limit.UsedBytes, limit.UsedUnit);
    edtLimitUsed->setText(used ? usedAmount : QString());
    SetUnits(cbxLimitUsedUnit, usedUnit);
    lblLimitUsedDate->setText(
        used ? QStringLiteral("Entered on %1; counted in the period holding that day.")
                   .arg(limit.UsedDate.toString(Qt::ISODate))
             : QStringLiteral("Counted once, in the period it is entered in."));
    // Runs after the period is set so the matching start control is visible.
    PeriodChanged();
    filling = false;
}

void TLimitsTab::PeriodChanged() {
    const auto period = static_cast<TLimitPeriod>(cbxLimitPeriod->currentData().toInt());
    // Monthly shows the day, weekly the weekday, and daily neither, with the caption greyed; the
    // buddy follows, so the caption's mnemonic focuses the visible control.
    spnLimitStartDay->setVisible(period == TLimitPeriod::Month);
    cbxLimitStartWeekday->setVisible(period == TLimitPeriod::Week);
    lblLimitStart->setBuddy(period == TLimitPeriod::Week
                                ? static_cast<QWidget*>(cbxLimitStartWeekday)
                                : static_cast<QWidget*>(spnLimitStartDay));
    lblLimitStart->setEnabled(period != TLimitPeriod::Day);
}

// Returns an empty string when there is nothing to take (no row shown, or read-only) or when every
// value was taken. It returns a message otherwise; it works on a copy of the row, so limits stays
// unchanged until the assignment at the end.
QString TLimitsTab::TakeEditor() {
    if (shownRow < 0 || shownRow >= limits.size() || readOnly)
        return QString();
    TDataLimit limit = limits.at(shownRow);
    const QString name = edtLimitName->text().trimmed();
    if (!UsableName(name))
        return QStringLiteral("A limit needs a name without [ ] = ; # / \\.");
    // Names are compared exactly after trimming; each limit needs its own, since the name is the
    // limit's group name in the file.
    for (int row = 0; row < limits.size(); ++row)
        if (row != shownRow && limits.at(row).Name == name)
            return QStringLiteral("Two limits are named \"%1\".").arg(name);
    limit.Name = name;
    limit.Interface = cbxLimitInterface->currentData().toString();

    // The number and the chosen unit are parsed together, for example "1.5" and "GB" as "1.5 GB";
    // a figure that does not parse or comes to zero bytes is refused.
    const auto amount = DataAmount::Parse(edtLimitAmount->text().trimmed() + QLatin1Char(' ') +
                                          cbxLimitUnit->currentText());
    if (!amount || amount->Bytes == 0)
        return QStringLiteral("The limit of \"%1\" is not an amount above zero: \"%2\".")
            .arg(name, edtLimitAmount->text());
    limit.LimitBytes = amount->Bytes;
    limit.Unit = amount->Unit;
    limit.Direction = static_cast<TLimitDirection>(cbxLimitDirection->currentData().toInt());
    limit.Period = static_cast<TLimitPeriod>(cbxLimitPeriod->currentData().toInt());
    // Day of the month for monthly limits, weekday 1 to 7 for weekly ones, and 1 for daily ones.
    limit.Start = limit.Period == TLimitPeriod::Month  ? spnLimitStartDay->value()
                  : limit.Period == TLimitPeriod::Week ? cbxLimitStartWeekday->currentData().toInt()
                                                       : 1;
    const auto thresholds = LimitsFile::ParseThresholds(edtLimitWarn->text());
    if (!thresholds)
        return QStringLiteral("The warnings of \"%1\" are not percentages from 1 to 1000 "
                              "separated by commas: \"%2\".")
            .arg(name, edtLimitWarn->text());
    limit.WarnPercent = *thresholds;

    const QString usedText = edtLimitUsed->text().trimmed();
    // An empty field means zero in the chosen unit, so it clears the figure rather than being
    // refused.
    const auto used =
        usedText.isEmpty()
            ? std::optional(DataAmount::TAmount{0, cbxLimitUsedUnit->currentText()})
            : DataAmount::Parse(usedText + QLatin1Char(' ') + cbxLimitUsedUnit->currentText());
    if (!used)
        return QStringLiteral("What \"%1\" has already used is not an amount: \"%2\".")
            .arg(name, usedText);
    // Zero drops the date. A first figure, or a changed one, is dated today, while an unchanged
    // figure keeps its old date and so its period: 2 GB kept stays as dated, and 3 GB entered is
    // dated today.
    if (used->Bytes == 0) {
        limit.UsedBytes = 0;
        limit.UsedDate = QDate();
    } else if (!limit.UsedDate.isValid() || used->Bytes != limit.UsedBytes) {
        // A new figure counts in the period it is entered in.
        limit.UsedDate = QDate::currentDate();
    }
    limit.UsedBytes = used->Bytes;
    limit.UsedUnit = used->Unit;

    limits[shownRow] = limit;
    // The list's text follows a rename at once.
    if (QListWidgetItem* item = lstLimits->item(shownRow))
        item->setText(limit.Name);
    return QString();
}

void TLimitsTab::RowChanged(int row) {
    // Also reached from setCurrentRow in Load and AddLimit. Restoring the old row is done with
    // signals blocked, so this handler does not run a second time.
    if (row == shownRow)
        return;
    const QString error = TakeEditor();
    if (!error.isEmpty()) {
        // Stay on the limit whose values cannot be taken, and say why.
        const QSignalBlocker blocker(lstLimits);
        lstLimits->setCurrentRow(shownRow);
        ShowProblem(error);
        return;
    }
    ShowProblem(QString());
    ShowLimit(row);
}

void TLimitsTab::AddLimit() {
    if (readOnly)
        return;
    // The shown row is taken first so its edits are not lost; if it is refused, no limit is added.
    const QString error = TakeEditor();
    if (!error.isEmpty()) {
        ShowProblem(error);
        return;
    }
    TDataLimit limit;
    limit.Name = QStringLiteral("Limit");
    const auto taken = [this](const QString& name) {
        return std::any_of(limits.begin(), limits.end(),
                           [&](const TDataLimit& l) { return l.Name == name; });
    };
    // The first free name among "Limit", "Limit 2", "Limit 3" and so on.
    for (int n = 2; taken(limit.Name); ++n)
        limit.Name = QStringLiteral("Limit %1").arg(n);
    limit.LimitBytes = DataAmount::UnitBytes(QStringLiteral("GB")) * 10;
    limit.Unit = QStringLiteral("GB");
    limits << limit;
    lstLimits->addItem(limit.Name);
    shownRow = -1; // the editor's row was taken above
    // Through RowChanged, which takes nothing because shownRow is −1, this shows the new limit
    // before the name gets the focus.
    lstLimits->setCurrentRow(static_cast<int>(limits.size()) - 1);
    edtLimitName->setFocus();
    edtLimitName->selectAll();
    emit Changed();
}

void TLimitsTab::RemoveLimit() {
    // Edits in the editor are dropped with the limit; they are not taken first.
    if (readOnly || shownRow < 0 || shownRow >= limits.size())
        return;
    const int row = shownRow;
    limits.removeAt(row);
    shownRow = -1; // nothing to take from the editor any more
    {
        const QSignalBlocker blocker(lstLimits);
        // Signals are blocked so the current-row change from takeItem does not reach RowChanged
        // while shownRow is −1.
        delete lstLimits->takeItem(row);
    }
    ShowProblem(QString());
    // The row that took the removed one's place, or the new last row. For example, removing index
    // 2 of 3 gives index 1, and removing index 0 of 3 gives index 0.
    const int next = limits.isEmpty() ? -1 : std::min(row, static_cast<int>(limits.size()) - 1);
    {
        const QSignalBlocker blocker(lstLimits);
        lstLimits->setCurrentRow(next);
    }
    ShowLimit(next);
    emit Changed();
}

void TLimitsTab::UserEdited() {
    if (!filling)
        emit Changed();
}

QString TLimitsTab::Check() {
    // Takes the editor into limits and shows its error, or the load notice when there is none.
    const QString error = TakeEditor();
    ShowProblem(error);
    return error;
}

QString TLimitsTab::Save() {
    if (readOnly)
        return QString(); // never written over: see the page's notice
    // Check comes first so the editor's pending values are in limits before they are compared with
    // what was read.
    if (const QString error = Check(); !error.isEmpty())
        return error;
    if (limits == read)
        return QString();
    LimitsFile::Write(path, limits);
    // read now matches the file just written, so a second Save with no edits writes nothing.
    read = limits;
    emit Saved(read);
    return QString();
}

} // namespace kz
