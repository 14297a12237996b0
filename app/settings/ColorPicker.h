#pragma once

#include <functional>
#include <optional>

#include "Colors.h"

class QWidget;

namespace kz {

// Asks the user for a colour, modally, starting with initial. Returns the
// confirmed colour, or nothing when the user cancelled. The settings dialog
// holds one of these so that tests can answer it without a real modal loop.
using TColorPicker = std::function<std::optional<TColor>(QWidget* parent, TColor initial)>;

// The picker the program uses: Qt's colour dialog, solid colours only.
std::optional<TColor> PickColorWithDialog(QWidget* parent, TColor initial);

} // namespace kz
