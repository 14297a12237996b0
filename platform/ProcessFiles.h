#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The raw reads of /proc and of the cgroup v2 tree that tell which program
// owns a socket. Each read that fails (a process that ended, a file not
// ours to read) gives an empty answer: the caller names what it can.
namespace kz::platform {

// The numeric folders of procRoot ("/proc" unless a test gives another).
std::vector<int> ListProcessIds(const std::string& procRoot = "/proc");
// Appends the inode of every socket among the open files of the process.
void ReadSocketInodes(int pid, std::vector<std::uint32_t>& inodes,
                      const std::string& procRoot = "/proc");
// The process's comm (its executable's name, at most 15 bytes) without
// the newline; empty when it cannot be read.
std::string ReadProcessComm(int pid, const std::string& procRoot = "/proc");
// The path of the process's executable; empty when it cannot be read.
std::string ReadProcessExe(int pid, const std::string& procRoot = "/proc");
// The owner of the process's folder (its real uid), if it can be read.
std::optional<std::uint32_t> ProcessUid(int pid, const std::string& procRoot = "/proc");

// Where the cgroup v2 hierarchy is mounted, from /proc/self/mountinfo:
// "/sys/fs/cgroup" on a unified system, "/sys/fs/cgroup/unified" on a
// hybrid one; empty when there is none.
std::string FindCgroup2Mount(const std::string& mountInfo = "/proc/self/mountinfo");

// The cgroup ids of a cgroup v2 tree (each folder's inode number) and their
// paths relative to the root ("/user.slice/.../app-x.scope"). The tree is
// walked again only for an id not found before, once per id.
class TCgroupPaths {
public:
    explicit TCgroupPaths(std::string root) : root(std::move(root)) {}
    // The path of the cgroup with that id; nullopt when no folder has it.
    std::optional<std::string> PathOf(std::uint64_t id);
    // How many times the tree has been walked.
    int Walks() const { return walks; }

private:
    void Walk();
    std::string root;
    std::unordered_map<std::uint64_t, std::string> paths;
    std::unordered_set<std::uint64_t> missing;
    int walks = 0;
};

} // namespace kz::platform
