#pragma once
// An exclusive advisory lock (flock) on a file, held while the object lives. The kernel releases
// it when the process ends however it ends, so a crash leaves no stale lock behind.

#include <memory>
#include <string>

class NSFileLock {
public:
    enum class Outcome {
        acquired,
        replaced,       // acquired on a new file put in place of one that could not be used
        heldElsewhere,  // another open file description (another process) holds it
        failed,         // no usable lock file, and none could be put in its place
    };

    // Opens (creating, mode 0600; read-only where the caller may read it but not write it, as
    // flock needs no more) the file at path and takes the lock without waiting. The lock
    // is returned on acquired and replaced; error, when given, says why otherwise, and on
    // replaced why the old file could not be used.
    //
    // A file there that cannot be opened or locked (another user's, a symbolic link, a folder) is
    // replaced by a new lock file of the caller's, renamed over it, unless the kernel says that
    // file is locked (another instance, run by another user, may hold it). Replacements are taken
    // in turn under a lock on the folder, so that two callers never both put a file there.
    static std::shared_ptr<NSFileLock> lockWithPath(const std::string& path, Outcome& outcome,
                                                    std::string* error = nullptr);

    explicit NSFileLock(int fd) : fd_(fd) {}
    ~NSFileLock();
    NSFileLock(const NSFileLock&) = delete;
    NSFileLock& operator=(const NSFileLock&) = delete;

private:
    int fd_;
};
