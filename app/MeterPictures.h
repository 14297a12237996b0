#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace kz {

// Pictures of the meter, drawn at run time so that the program carries no
// image files of its own.

// A white arrow on black, 14 x 13: pointing down for the download rate, up
// for the upload rate.
QPixmap ArrowPicture(bool down);

// The eight 16 x 16 pictures of the action list, by index: 0 exit, 1
// configuration, 2 a spare one (no action uses it), 3 help, 4 about, 5 update,
// 6 hide, 7 traffic history. An index outside 0..7 gives an empty picture.
constexpr int ActionPictureCount = 8;
QPixmap ActionPicture(int index);

// The program's icon (tray, window, desktop menus): a small black scope with
// a red and a green trace over a grey lattice.
QImage ProgramIconImage(int size);
QIcon ProgramIcon();

// The tray icon while metering: on a black square, two bars of
// TrayLevelSteps steps from the bottom, download on the left and upload on
// the right, the lit steps in the traces' colours and the others dimmed.
// While a data limit is passed (limitPassed) a red frame, one pixel wide,
// surrounds the two bars, on the black just outside them.
QImage TrayLevelImage(int size, int downLevel, int upLevel, const QColor& downColor,
                      const QColor& upColor, bool limitPassed = false);
// The same in the sizes trays ask for.
QIcon TrayLevelIcon(int downLevel, int upLevel, const QColor& downColor, const QColor& upColor,
                    bool limitPassed = false);
// The frame's colour.
QColor LimitFrameColor();

} // namespace kz
