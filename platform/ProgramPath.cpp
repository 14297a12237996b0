/*
 * Finds the running executable's path through the /proc/self/exe link.
 */
#include "ProgramPath.h"

#include <QFileInfo>

namespace kz::platform {

QString ProgramFilePath() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

} // namespace kz::platform
