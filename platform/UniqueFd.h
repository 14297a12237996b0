#pragma once

#include <utility>

#include <unistd.h>

namespace kz::platform {

// A file descriptor closed when it goes out of scope, unless released.
class TUniqueFd {
public:
    explicit TUniqueFd(int fd) : fd(fd) {}
    ~TUniqueFd() {
        if (fd >= 0)
            ::close(fd);
    }
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;
    int Get() const { return fd; }
    int Release() { return std::exchange(fd, -1); }

private:
    int fd;
};

} // namespace kz::platform
