#pragma once

// The kernel's own byte counts of the interfaces of the calling thread's
// network namespace, as /proc shows them: what the kernel tests compare
// with.

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kz::test {

struct DevBytes {
    std::uint64_t rx = 0;
    std::uint64_t tx = 0;
};

inline std::map<std::string, DevBytes> ProcNetDev() {
    std::ifstream file("/proc/thread-self/net/dev");
    std::map<std::string, DevBytes> result;
    std::string line;
    while (std::getline(file, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        std::istringstream fields(line.substr(colon + 1));
        DevBytes bytes;
        std::uint64_t skip;
        fields >> bytes.rx;
        for (int i = 0; i < 7; ++i)
            fields >> skip;
        fields >> bytes.tx;
        result[name] = bytes;
    }
    return result;
}

} // namespace kz::test
