// The limits file's text read into limits, as the meter and the stat tool
// read a hand-written file: the input is the file's content. Whatever the
// bytes, every limit read is one that could be saved, and saving the
// limits read and reading them again gives the same limits, with nothing
// skipped.

#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "LimitsFile.h"

using namespace kz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const LimitsFile::TReadResult read = LimitsFile::Parse(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (read.outcome == LimitsFile::TReadResult::Unusable) {
        if (!read.Limits.isEmpty() || read.Reason.isEmpty())
            __builtin_trap();
        return 0;
    }
    for (const TDataLimit& limit : read.Limits)
        if (!LimitsFile::Problem(limit).isEmpty())
            __builtin_trap(); // a limit read that could not be saved
    const LimitsFile::TReadResult again = LimitsFile::Parse(LimitsFile::Format(read.Limits));
    if (again.outcome != LimitsFile::TReadResult::Read || !again.Problems.isEmpty() ||
        again.Limits != read.Limits)
        __builtin_trap(); // a save would change or lose a limit
    return 0;
}
