#pragma once

#include <QString>

namespace kz::platform {

// Asks the desktop to open target with its default handler: a URL with a
// scheme (https:, mailto:) as it stands, anything else as a local file name,
// a relative one resolved against the current directory. Returns nothing and
// reports nothing: a missing file or a desktop without a handler is ignored.
void ShellOpen(const QString& target);

} // namespace kz::platform
