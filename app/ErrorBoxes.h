#pragma once

#include <exception>
#include <string>

#include <QString>

class QWidget;

namespace kz {

// The message of an error shown while the program runs: a full stop is
// appended when the last character's code is above that of '.'.
QString RunningErrorText(const std::string& message);

// The text of the box for an error that ended start-up:
// "Exception <kind> in module <module> at <address>." then the message on a
// new line.
QString StartupErrorText(const std::exception& e, const QString& module, const void* address);

// Whether a modal box can be shown: not on the offscreen and minimal
// platforms, where nobody could close it (tests and CI never block on one).
bool CanShowMessageBoxes();

// An error box (error icon, OK button) with the given caption, or one line on
// standard error where no box can be shown; over parent when given. Never
// throws.
void ShowErrorBox(const QString& caption, const QString& text, QWidget* parent = nullptr) noexcept;

// How long the end of the program gives the desktop's notification service
// to answer.
constexpr int ShutdownNotifyTimeoutMs = 250;

// A failure while the program ends (the settings could not be saved),
// reported without waiting for anyone: one line on standard error and the
// desktop's notification when its service answers at once. Only with a
// boxParent (the user chose Exit and is there to read it) an error box over
// it as well; the caller shows that after everything is written, so that
// nothing that matters waits for the box. Never throws.
void ReportShutdownProblem(const QString& text, QWidget* boxParent = nullptr) noexcept;

// A warning box captioned "Korvane Zivav" that does not wait for the user
// (the meter starts behind it), over parent when given; one line on standard
// error as well, and only that where no box can be shown. Never throws.
void ShowWarningNotice(const QString& text, QWidget* parent = nullptr) noexcept;

// Makes the application's error reporting show each message in an error box
// captioned with the application title. A message that arrives while such a
// box is open goes to standard error instead of stacking a second box on the
// first (a failing timer would otherwise add one box a second).
void InstallErrorBoxReporting();

} // namespace kz
