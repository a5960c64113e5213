#include "NSFileLock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Attempt { locked, held, unusable, noFolder };

// Opens path (never through a symbolic link; read-only where the file may not be written, as
// flock needs no more) and locks it without waiting. fd is the descriptor on locked; code says why
// otherwise, step which call failed.
Attempt tryLock(const std::string& path, int& fd, int& code, const char*& step)
{
    step = "open";
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        code = errno;
        if (code == EACCES && (fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) < 0 && errno != ENOENT)
            code = errno;
    }
    if (fd < 0) return code == ENOENT || code == ENOTDIR ? Attempt::noFolder : Attempt::unusable;
    step = "lock";
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        code = errno;
        ::close(fd);
        fd = -1;
        return code == EWOULDBLOCK ? Attempt::held : Attempt::unusable;
    }
    return Attempt::locked;
}

// Whether the kernel lists a lock on the file numbered inode (/proc/locks: "1: FLOCK ADVISORY
// WRITE <pid> <major>:<minor>:<inode> 0 EOF"); none when the list cannot be read. Only the inode
// is compared: some file systems report other device numbers there than stat gives.
std::optional<bool> inodeIsLocked(ino_t inode)
{
    std::ifstream locks("/proc/locks");
    if (!locks) return std::nullopt;
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            auto last = word.rfind(':');
            if (last == std::string::npos || last == word.size() - 1 || word.find(':') == last) continue;
            if (word.substr(last + 1) == std::to_string(inode)) return true;
        }
    }
    return false;
}

// A lock on the folder for the length of a replacement; -1 when it cannot be had within a few
// seconds (another caller replacing holds it only for a moment).
int lockFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int code = errno;
        if ((code != EWOULDBLOCK && code != EINTR) || std::chrono::steady_clock::now() > deadline) {
            ::close(fd);
            errno = code;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return fd;
}

}  // namespace

std::shared_ptr<NSFileLock> NSFileLock::lockWithPath(const std::string& path, Outcome& outcome, std::string* error)
{
    auto describe = [&](const char* step, int code) { return std::string(step) + " '" + path + "': " + std::strerror(code); };
    int fd = -1, code = 0;
    const char* step = "";
    Attempt attempt = tryLock(path, fd, code, step);
    if (attempt == Attempt::locked) {
        outcome = Outcome::acquired;
        return std::make_shared<NSFileLock>(fd);
    }
    if (attempt == Attempt::held) {
        outcome = Outcome::heldElsewhere;
        if (error) *error = describe(step, code);
        return nullptr;
    }
    std::string unusable = describe(step, code);
    outcome = Outcome::failed;
    if (error) *error = unusable;
    if (attempt == Attempt::noFolder) return nullptr;

    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    int folderLock = lockFolder(folder);
    if (folderLock < 0) {
        if (error) *error = unusable + "; cannot replace it (lock the folder: " + std::strerror(errno) + ")";
        return nullptr;
    }
    auto finish = [&](Outcome result, std::shared_ptr<NSFileLock> lock, const std::string& why) {
        ::close(folderLock);
        outcome = result;
        if (error) *error = why;
        return lock;
    };

    // Another caller may have replaced it while this one waited for the folder.
    attempt = tryLock(path, fd, code, step);
    if (attempt == Attempt::locked) return finish(Outcome::acquired, std::make_shared<NSFileLock>(fd), "");
    if (attempt == Attempt::held) return finish(Outcome::heldElsewhere, nullptr, describe(step, code));
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        auto locked = inodeIsLocked(existing.st_ino);
        if (!locked) return finish(Outcome::failed, nullptr, unusable + "; cannot tell whether another process holds it");
        if (*locked) return finish(Outcome::failed, nullptr, unusable + "; another process holds it");
    }

    std::string temporary = path + ".new-XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return finish(Outcome::failed, nullptr, unusable + "; cannot replace it (" + std::strerror(errno) + ")");
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(name.data(), path.c_str()) != 0) {
        int failure = errno;
        ::unlink(name.data());
        ::close(fd);
        return finish(Outcome::failed, nullptr, unusable + "; cannot replace it (" + std::strerror(failure) + ")");
    }
    return finish(Outcome::replaced, std::make_shared<NSFileLock>(fd), unusable);
}

NSFileLock::~NSFileLock() { ::close(fd_); }
