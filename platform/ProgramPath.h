#pragma once

#include <QString>

namespace kz::platform {

// Full path of the running executable (resolved through /proc/self/exe).
// Returns an empty string when the kernel does not tell.
QString ProgramFilePath();

} // namespace kz::platform
