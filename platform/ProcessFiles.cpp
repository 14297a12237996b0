/*
 * Reads /proc and the cgroup v2 tree with plain POSIX calls. Process ids come from the proc root's
 * numeric folders, and each process's fd folder yields socket inodes, while comm, the exe link and
 * the folder's owner give its name, path and user. Every reader answers empty or nullopt when a
 * file cannot be read or parsed, and TCgroupPaths caches walks of the tree found through
 * mountinfo.
 */
#include "ProcessFiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "UniqueFd.h"

namespace kz::platform {

namespace {

// The number a folder name is made of; nullopt for any other name.
std::optional<int> NumberOf(const char* name) {
    // Accepts only a whole positive decimal: "123" gives 123, while "self", "12a", "0", "-5", an
    // empty name or a value past int's range give nullopt.
    int value = 0;
    const char* end = name + std::strlen(name);
    const auto [rest, error] = std::from_chars(name, end, value);
    if (error != std::errc() || rest != end || name == end || value <= 0)
        return std::nullopt;
    return value;
}

std::string ReadLink(const std::string& path) {
    char target[4096];
    // readlink adds no terminator, and a result filling the whole buffer may be cut short, so that
    // case counts as unreadable.
    const ssize_t length = ::readlink(path.c_str(), target, sizeof(target));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(target))
        return {};
    return std::string(target, static_cast<std::size_t>(length));
}

// At most limit bytes of a small file; empty when it cannot be read.
std::string ReadText(const std::string& path, std::size_t limit) {
    const TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return {};
    // Read in pieces: the text takes the memory of what the file holds, not
    // of the limit (a megabyte for the mount table, which is some kilobytes).
    std::string text;
    char piece[4096];
    while (text.size() < limit) {
        const ssize_t length =
            ::read(fd.Get(), piece, std::min(sizeof(piece), limit - text.size()));
        // A read interrupted by a signal is retried; end of file or another error keeps what was
        // read so far.
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        text.append(piece, static_cast<std::size_t>(length));
    }
    return text;
}

} // namespace

std::vector<int> ListProcessIds(const std::string& procRoot) {
    std::vector<int> pids;
    DIR* folder = ::opendir(procRoot.c_str());
    if (!folder)
        return pids;
    while (const dirent* entry = ::readdir(folder))
        if (const auto pid = NumberOf(entry->d_name))
            pids.push_back(*pid);
    ::closedir(folder);
    return pids;
}

void ReadSocketInodes(int pid, std::vector<std::uint32_t>& inodes, const std::string& procRoot) {
    const std::string folderPath = procRoot + "/" + std::to_string(pid) + "/fd";
    DIR* folder = ::opendir(folderPath.c_str());
    if (!folder)
        return;
    constexpr std::string_view prefix = "socket:[";
    while (const dirent* entry = ::readdir(folder)) {
        if (!NumberOf(entry->d_name))
            continue;
        char target[64];
        const ssize_t length = ::readlinkat(::dirfd(folder), entry->d_name, target, sizeof(target));
        // A target of 64 bytes or more may be truncated, and one no longer than "socket:[" cannot
        // hold an inode, so both are skipped.
        if (length <= static_cast<ssize_t>(prefix.size()) ||
            length >= static_cast<ssize_t>(sizeof(target)))
            continue;
        const std::string_view text(target, static_cast<std::size_t>(length));
        if (!text.starts_with(prefix) || !text.ends_with(']'))
            continue;
        std::uint32_t inode = 0;
        // Parses between the prefix and the closing bracket: "socket:[4026]" gives 4026, while an
        // empty, non-numeric or over-32-bit inode is dropped.
        const char* first = target + prefix.size();
        const char* last = target + length - 1;
        const auto [rest, error] = std::from_chars(first, last, inode);
        if (error == std::errc() && rest == last)
            inodes.push_back(inode);
    }
    ::closedir(folder);
}

std::string ReadProcessComm(int pid, const std::string& procRoot) {
    // 64 bytes hold the short comm; its one trailing newline is removed below.
    std::string text = ReadText(procRoot + "/" + std::to_string(pid) + "/comm", 64);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::string ReadProcessExe(int pid, const std::string& procRoot) {
    return ReadLink(procRoot + "/" + std::to_string(pid) + "/exe");
}

std::optional<std::uint32_t> ProcessUid(int pid, const std::string& procRoot) {
    struct stat status {};
    // A process that ended has no folder left to stat, giving nullopt.
    if (::stat((procRoot + "/" + std::to_string(pid)).c_str(), &status) != 0)
        return std::nullopt;
    return status.st_uid;
}

std::string FindCgroup2Mount(const std::string& mountInfo) {
    const std::string text = ReadText(mountInfo, 1 << 20);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        // When the last line has no newline, start passes the text's size and the loop ends.
        start = end + 1;
        // "id parent major:minor root mount-point options ... - type source ..."
        const std::size_t separator = line.find(" - ");
        // The type follows " - "; the trailing space keeps a type that merely starts with cgroup2
        // from matching.
        if (separator == std::string_view::npos ||
            !line.substr(separator + 3).starts_with("cgroup2 "))
            continue;
        std::size_t field = 0;
        std::size_t position = 0;
        // Steps past four spaces to the fifth field, the mount point: in "25 1 0:22 /
        // /sys/fs/cgroup rw - cgroup2 ..." position lands on "/sys/fs/cgroup".
        while (field < 4 && position != std::string_view::npos) {
            position = line.find(' ', position);
            if (position != std::string_view::npos)
                ++position;
            ++field;
        }
        if (position == std::string_view::npos)
            continue;
        // With no further space, npos makes substr take the rest of the line.
        const std::size_t pointEnd = line.find(' ', position);
        return std::string(line.substr(position, pointEnd - position));
    }
    return {};
}

std::optional<std::string> TCgroupPaths::PathOf(std::uint64_t id) {
    if (auto found = paths.find(id); found != paths.end())
        return found->second;
    // missing is never cleared, so each unknown id costs at most one walk and is then answered
    // without one.
    if (missing.contains(id))
        return std::nullopt;
    Walk();
    if (auto found = paths.find(id); found != paths.end())
        return found->second;
    missing.insert(id);
    return std::nullopt;
}

void TCgroupPaths::Walk() {
    ++walks;
    paths.clear();
    // Folders still to read, relative to the root ("" is the root).
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        const std::string path = root + relative;
        // A cgroup's id is its folder's inode; the root maps to "/" and children to paths such as
        // "/user.slice", and a folder gone since it was listed is skipped.
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            continue;
        paths[status.st_ino] = relative.empty() ? "/" : relative;
        DIR* folder = ::opendir(path.c_str());
        if (!folder)
            continue;
        while (const dirent* entry = ::readdir(folder)) {
            // Only entries whose d_type says directory are descended, through the pending stack
            // rather than recursion.
            if (entry->d_type != DT_DIR || std::strcmp(entry->d_name, ".") == 0 ||
                std::strcmp(entry->d_name, "..") == 0)
                continue;
            pending.push_back(relative + "/" + entry->d_name);
        }
        ::closedir(folder);
    }
}

} // namespace kz::platform
