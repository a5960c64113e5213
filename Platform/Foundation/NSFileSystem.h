#pragma once
// The few file-system calls the property-list reader and writer make, behind one narrow interface.
// The base class is the plain POSIX implementation; tests replace the process-wide instance with one
// that fails a chosen call, to show that a failed save never damages the file already on disk.
// Every call follows POSIX: -1 (or null) with errno set on failure.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSFileSystem {
public:
    virtual ~NSFileSystem() = default;

    virtual int open(const char* path, int flags, mode_t mode = 0);
    virtual int openat(int dirfd, const char* path, int flags, mode_t mode = 0);
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual ssize_t write(int fd, const void* buffer, std::size_t count);
    virtual int fstat(int fd, struct stat* status);
    virtual int fstatat(int dirfd, const char* path, struct stat* status, int flags);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath);
    virtual int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags);
    virtual int unlinkat(int dirfd, const char* path, int flags);
    // The names in the folder open at dirfd (without "." and ".."); none with errno set on failure.
    virtual std::optional<std::vector<std::string>> namesInDirectory(int dirfd);

    // The instance every reader and writer uses. Tests swap it; nullptr restores the POSIX one.
    static std::shared_ptr<NSFileSystem> defaultFileSystem();
    static void setDefaultFileSystem(std::shared_ptr<NSFileSystem> fileSystem);
};
