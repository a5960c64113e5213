#include "NSFileSystem.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {
std::mutex fileSystemMutex;
// Returns a reference so that the setter can replace the pointer; both callers hold
// fileSystemMutex while they use it. The instance is made on first use.
std::shared_ptr<NSFileSystem>& currentFileSystem()
{
    static std::shared_ptr<NSFileSystem> fileSystem = std::make_shared<NSFileSystem>();
    return fileSystem;
}
}  // namespace

int NSFileSystem::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int NSFileSystem::openat(int dirfd, const char* path, int flags, mode_t mode) { return ::openat(dirfd, path, flags, mode); }
ssize_t NSFileSystem::read(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }
ssize_t NSFileSystem::write(int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); }
int NSFileSystem::fstat(int fd, struct stat* status) { return ::fstat(fd, status); }
int NSFileSystem::fstatat(int dirfd, const char* path, struct stat* status, int flags)
{
    return ::fstatat(dirfd, path, status, flags);
}
int NSFileSystem::fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int NSFileSystem::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int NSFileSystem::fsync(int fd) { return ::fsync(fd); }
int NSFileSystem::close(int fd) { return ::close(fd); }
int NSFileSystem::renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath)
{
    return ::renameat(olddirfd, oldpath, newdirfd, newpath);
}
int NSFileSystem::linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags)
{
    return ::linkat(olddirfd, oldpath, newdirfd, newpath, flags);
}
int NSFileSystem::unlinkat(int dirfd, const char* path, int flags) { return ::unlinkat(dirfd, path, flags); }

std::optional<std::vector<std::string>> NSFileSystem::namesInDirectory(int dirfd)
{
    // fdopendir takes over the descriptor it is given, so list through a duplicate.
    int copy = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::nullopt;
    // The duplicate shares its read position with dirfd, so without the rewind below a second
    // listing would begin where the first one ended.
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        int saved = errno;
        ::close(copy);
        errno = saved;
        return std::nullopt;
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error. Clearing errno before each call tells
    // the two apart.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
        errno = 0;
    }
    // Kept before closedir, which may change errno.
    int saved = errno;
    ::closedir(dir);
    if (saved != 0) {
        errno = saved;
        return std::nullopt;
    }
    return names;
}

std::shared_ptr<NSFileSystem> NSFileSystem::defaultFileSystem()
{
    std::lock_guard lock(fileSystemMutex);
    return currentFileSystem();
}

void NSFileSystem::setDefaultFileSystem(std::shared_ptr<NSFileSystem> fileSystem)
{
    std::lock_guard lock(fileSystemMutex);
    currentFileSystem() = fileSystem ? std::move(fileSystem) : std::make_shared<NSFileSystem>();
}
