/*
 * Builds the settings dialog's controls one at a time. Each maker creates its widget as a child of
 * the given parent, so the parent owns and frees it. It sets the object name from a C string and
 * places the widget at a fixed geometry. FitCaptions then runs once over the finished form and
 * enlarges captions that the fixed sizes cut short.
 */
#include "FormControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QStyledItemDelegate>

#include "ColorSwatch.h"

namespace kz::form {

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption,
                        const QRect& geometry) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}

void FitCaptions(QWidget* form) {
    // Check boxes only ever grow, and only in width: with a size hint of 120 on a box 97 wide, the
    // box becomes 120 wide and keeps its height, while a box already wide enough is left alone.
    for (QCheckBox* box : form->findChildren<QCheckBox*>()) {
        if (box->sizeHint().width() > box->width())
            box->resize(box->sizeHint().width(), box->height());
    }
    for (QLabel* label : form->findChildren<QLabel*>())
        label->adjustSize();
}

QComboBox* MakeList(QWidget* parent, const char* name, const QRect& geometry) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setEditable(false);
    // The plain item delegate honours each entry's size hint; the style's
    // menu-like delegate would not.
    list->setItemDelegate(new QStyledItemDelegate(list));
    list->setGeometry(geometry);
    return list;
}

void AddEntry(QComboBox* list, const QString& text, int height, const QVariant& data) {
    list->addItem(text, data);
    // Row count − 1 is the entry just added; the row height is stored on it as its size hint,
    // which the QStyledItemDelegate set by MakeList uses when drawing the drop-down.
    list->setItemData(list->count() - 1, QSize(0, height), Qt::SizeHintRole);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QPoint at) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->move(at);
    return label;
}

TColorSwatch* MakeSwatch(QWidget* parent, const char* name, const QRect& geometry) {
    auto* swatch = new TColorSwatch(parent);
    swatch->setObjectName(QLatin1String(name));
    swatch->setGeometry(geometry);
    return swatch;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption,
                     const QRect& geometry) {
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(QLatin1String(name));
    group->setGeometry(geometry);
    return group;
}

} // namespace kz::form
