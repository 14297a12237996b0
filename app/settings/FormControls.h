#pragma once

#include <QRect>
#include <QString>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;

namespace kz {

class TColorSwatch;

// Makers of the settings dialog's controls: each one named, placed at an
// absolute position inside its parent, as the form is designed.
namespace form {

// A check box placed as designed; FitCaptions later widens it if needed.
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption,
                        const QRect& geometry);
// A drop-down list whose entries can only be chosen, drawn as plain text.
QComboBox* MakeList(QWidget* parent, const char* name, const QRect& geometry);
// Appends an entry drawn in a row of the given height.
void AddEntry(QComboBox* list, const QString& text, int height, const QVariant& data = {});
// A label placed at its top-left corner; FitCaptions sizes it.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QPoint at);
// Makes every caption of the form fit: labels take the size of their text,
// and a check box too narrow for its caption widens to the right (the form
// was laid out for a narrower face than most systems have). Measuring text
// loads the font database, so this runs when the form is first shown, not
// while the program starts.
void FitCaptions(QWidget* form);
TColorSwatch* MakeSwatch(QWidget* parent, const char* name, const QRect& geometry);
QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption,
                     const QRect& geometry);

} // namespace form
} // namespace kz
