/*
 * Takes an exclusive flock without waiting and ties it to an object whose destructor closes the
 * descriptor.
 */
#include "NSFileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::shared_ptr<NSFileLock> NSFileLock::lockWithPath(const std::string& path, Outcome& outcome, std::string* error)
{
    auto fail = [&](Outcome why, const char* step, int code) {
        outcome = why;
        if (error) *error = std::string(step) + " '" + path + "': " + std::strerror(code);
        return nullptr;
    };
    // O_NOFOLLOW refuses a symbolic link as the last path component; O_CLOEXEC keeps programs
    // started by exec from inheriting the lock.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(Outcome::failed, "open", errno);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Saved first because close may overwrite errno.
        int code = errno;
        ::close(fd);
        return fail(code == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::failed, "lock", code);
    }
    outcome = Outcome::acquired;
    return std::make_shared<NSFileLock>(fd);
}

NSFileLock::~NSFileLock() { ::close(fd_); }
