// The version record reader, fed a record as it would come out of the
// program file's version section: cut to the length its root declares (the
// reader's precondition), in a buffer of exactly that size. The queries are
// those the About box and the tests make.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QString>

#include "VersionInfo.h"

using namespace kz::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t declared = data[0] | (data[1] << 8);
    if (declared < 2 || declared > size)
        return 0; // the section reader refuses such a record
    const std::vector<std::uint8_t> record(data, data + declared);
    static const QString paths[] = {
        QStringLiteral("\\"),
        QStringLiteral("\\VarFileInfo\\Translation"),
        QStringLiteral("StringFileInfo\\040904E4\\FileVersion"),
        QStringLiteral("\\StringFileInfo\\040904e4\\ProductName\\"),
        QStringLiteral("StringFileInfo\\040904E4\\CompanyName"),
    };
    for (const QString& path : paths) {
        const void* value = nullptr;
        std::uint32_t length = 0;
        if (!VerQueryValue(record.data(), path, &value, &length)) {
            if (value || length)
                __builtin_trap(); // a failed query leaves nothing behind
            continue;
        }
        const auto* at = static_cast<const std::uint8_t*>(value);
        if (at < record.data() || at > record.data() + record.size())
            __builtin_trap();
        if (path.startsWith(QStringLiteral("StringFileInfo")) ||
            path.startsWith(QStringLiteral("\\StringFileInfo")))
            (void)VersionStringText(value, length); // as the About box shows it
    }
    return 0;
}
