#include "ShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace kz::platform {

void ShellOpen(const QString& target) {
    if (target.isEmpty())
        return;
    const QUrl asUrl(target, QUrl::StrictMode);
    // A one-letter scheme would be a drive letter elsewhere; here anything
    // without a real scheme is a file name.
    const bool hasScheme = asUrl.isValid() && asUrl.scheme().size() > 1;
    const QUrl url =
        hasScheme ? asUrl : QUrl::fromLocalFile(QDir::current().absoluteFilePath(target));
    QDesktopServices::openUrl(url); // the result is deliberately ignored
}

} // namespace kz::platform
