#pragma once

#include <sys/stat.h>

#include <QString>

namespace kz::platform {

// What sits at a name, in words for a message ("a symbolic link", "a named
// pipe", ...), from the mode lstat() or stat() gave.
QString FileKindText(mode_t mode);

} // namespace kz::platform
