#pragma once
// An exclusive advisory lock (flock) on a file, held while the object lives. The kernel releases
// it when the process ends however it ends, so a crash leaves no stale lock behind.

#include <memory>
#include <string>

class NSFileLock {
public:
    enum class Outcome {
        acquired,
        heldElsewhere,  // another open file description (another process) holds it
        failed,         // the file could not be made or opened, or flock failed otherwise
    };

    // Opens (creating, mode 0600) the file at path and takes the lock without waiting. The lock
    // is returned only on acquired; error, when given, says why otherwise.
    static std::shared_ptr<NSFileLock> lockWithPath(const std::string& path, Outcome& outcome,
                                                    std::string* error = nullptr);

    explicit NSFileLock(int fd) : fd_(fd) {}
    ~NSFileLock();
    NSFileLock(const NSFileLock&) = delete;
    NSFileLock& operator=(const NSFileLock&) = delete;

private:
    int fd_;
};
