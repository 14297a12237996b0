#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "DataLimit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace kz {

// The settings dialog's "Data Limit" page: the limits of the limits file,
// to add, edit and remove. Nothing is written while the user edits; Save
// (the dialog's OK and Apply) writes the file, and only when the limits
// differ from those read, so that an untouched file keeps its comments and
// its hand-chosen units.
//
// A file that cannot be used as a whole, or of which a group had to be
// skipped, is never written from here: writing it would lose what could not
// be read. The page then says so and shows what it could read, read-only.
class TLimitsTab : public QWidget {
    Q_OBJECT
public:
    explicit TLimitsTab(QWidget* parent = nullptr);

    // Reads the limits file at path into the page; the interfaces are the
    // kernel names the dialog lists (the limits' own are added if missing).
    void Load(const QString& path, const QStringList& interfaces);
    // Takes the editor's values into the limit it shows. Returns an error
    // text for the user when one cannot be taken (the page shows it, and
    // the limit keeps its values), else empty.
    QString Check();
    // The limits as edited (as of the last Check or change of limit).
    const QList<TDataLimit>& Limits() const { return limits; }
    // Checks, then writes the limits when they differ from those read.
    // Returns Check's error text (nothing is written then), empty on success
    // or when there was nothing to write. A file that cannot be written
    // raises EFCreateError from the file's writer.
    QString Save();
    // The file could not be read whole: the page is read-only.
    bool ReadOnly() const { return readOnly; }

signals:
    // The user changed something (Apply may be offered).
    void Changed();
    // The file was written with these limits.
    void Saved(const QList<TDataLimit>& limits);

private:
    void CreateControls();
    void ConnectHandlers();
    void ShowLimit(int row);
    // Copies the editor into limits[row]; an error text when a value
    // cannot be read (the row is then left as it was).
    QString TakeEditor();
    void RowChanged(int row);
    void AddLimit();
    void RemoveLimit();
    void PeriodChanged();
    void SetUnits(QComboBox* list, const QString& unit);
    void SetInterface(const QString& name);
    // Shows the error, or with none the file's notice, if any.
    void ShowProblem(const QString& error);
    void UserEdited();

    QString path;
    QList<TDataLimit> read;   // as read from the file
    QList<TDataLimit> limits; // as edited
    int shownRow = -1;
    bool readOnly = false;
    QString notice; // why the file is read-only here; empty when it is not
    bool filling = false;

    QLabel* lblLimitProblem = nullptr;
    QListWidget* lstLimits = nullptr;
    QPushButton* btnLimitAdd = nullptr;
    QPushButton* btnLimitRemove = nullptr;
    QWidget* pnlLimitEditor = nullptr;
    QLineEdit* edtLimitName = nullptr;
    QComboBox* cbxLimitInterface = nullptr;
    QLineEdit* edtLimitAmount = nullptr;
    QComboBox* cbxLimitUnit = nullptr;
    QComboBox* cbxLimitDirection = nullptr;
    QComboBox* cbxLimitPeriod = nullptr;
    QSpinBox* spnLimitStartDay = nullptr;
    QComboBox* cbxLimitStartWeekday = nullptr;
    QLabel* lblLimitStart = nullptr;
    QLineEdit* edtLimitWarn = nullptr;
    QLineEdit* edtLimitUsed = nullptr;
    QComboBox* cbxLimitUsedUnit = nullptr;
    QLabel* lblLimitUsedDate = nullptr;
};

} // namespace kz
