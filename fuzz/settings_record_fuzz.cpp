// The settings file read into the record, as the meter reads it at start: the
// input is the file's content. Whatever the bytes, a file of 44 or more is a
// whole record, a shorter one is short, and the record encodes back to the
// first 44 bytes, with nothing but padding left as 0, and no byte of its own.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <QString>

#include "MeterSettings.h"
#include "SettingsFile.h"

using namespace kz;

namespace {

// A private folder for the one file, removed when the fuzzer ends.
std::string folder;
std::string file;

void RemoveFolder() {
    ::unlink(file.c_str());
    ::rmdir(folder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kz-settings-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    folder = pattern;
    file = folder + "/config.kmr";
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A new file each time, not one truncated and rewritten: ext4 flushes
    // a file replaced that way to the disk when it is closed.
    ::unlink(file.c_str());
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();
    const SettingsFile::ReadResult read = SettingsFile::Read(QString::fromStdString(file));
    if (size < SettingsRecordSize) {
        if (read.outcome != SettingsFile::ReadResult::Short)
            __builtin_trap();
        return 0;
    }
    if (read.outcome != SettingsFile::ReadResult::Complete)
        __builtin_trap();
    for (std::size_t i = 0; i < SettingsRecordSize; ++i)
        if (read.Bytes[i] != data[i])
            __builtin_trap(); // not the file's first 44 bytes
    const SettingsBytes encoded = EncodeSettings(DecodeSettings(read.Bytes));
    for (std::size_t i = 0; i < SettingsRecordSize; ++i)
        if (encoded[i] != 0 && encoded[i] != data[i])
            __builtin_trap(); // a byte the file did not hold
    if (EncodeSettings(DecodeSettings(encoded)) != encoded)
        __builtin_trap(); // a second save would change the file
    return 0;
}
