#include "ColorPicker.h"

#include <QColorDialog>

namespace kz {

std::optional<TColor> PickColorWithDialog(QWidget* parent, TColor initial) {
    // No alpha channel option: the settings hold solid colours only.
    const QColor chosen = QColorDialog::getColor(ToQColor(initial), parent);
    if (!chosen.isValid())
        return std::nullopt;
    return FromQColor(chosen);
}

} // namespace kz
