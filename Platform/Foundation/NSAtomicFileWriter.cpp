#include "NSAtomicFileWriter.h"

#include "NSFileSystem.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <unistd.h>

namespace {

constexpr std::string_view kTemporaryMarker = ".tmp-";
constexpr std::size_t kTemporarySuffixLength = 6;
constexpr char kSuffixCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// What open(O_CREAT) is asked for; the umask then cuts it, as for any file a program creates.
constexpr mode_t kNewFileMode = 0666;

struct SplitPath {
    std::string folder;
    std::string name;
};

SplitPath splitPath(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string temporaryName(const std::string& targetName)
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string name = "." + targetName + std::string(kTemporaryMarker);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kSuffixCharacters - 2);
    for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) name += kSuffixCharacters[pick(generator)];
    return name;
}

// Where a save to path lands: path itself, or, when path is a symbolic link, the file the chain of
// links ends at (which may not exist yet), so that the link stays a link. None with errno set for
// a chain that does not end.
std::optional<std::string> finalTarget(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
        ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        target.resize(static_cast<std::size_t>(n));
        if (target.empty()) {
            errno = ENOENT;
            return std::nullopt;
        }
        if (target.front() != '/') {
            auto [folder, name] = splitPath(current);
            target = (folder == "/" ? "" : folder) + "/" + target;
        }
        current = std::move(target);
    }
    errno = ELOOP;
    return std::nullopt;
}

bool fail(std::string* error, const char* step, const std::string& path, int code)
{
    if (error) *error = std::string(step) + " '" + path + "': " + std::strerror(code);
    errno = code;  // the caller may tell the user why in words of its own
    return false;
}

}  // namespace

std::optional<std::string> NSAtomicFileWriter::destination(const std::string& path) { return finalTarget(path); }

bool NSAtomicFileWriter::isTemporaryFileName(std::string_view name, std::string_view targetName)
{
    std::size_t prefixLength = 1 + targetName.size() + kTemporaryMarker.size();
    if (name.size() != prefixLength + kTemporarySuffixLength || name[0] != '.') return false;
    if (name.substr(1, targetName.size()) != targetName) return false;
    if (name.substr(1 + targetName.size(), kTemporaryMarker.size()) != kTemporaryMarker) return false;
    for (char c : name.substr(prefixLength))
        if (!std::strchr(kSuffixCharacters, c) || c == '\0') return false;
    return true;
}

bool NSAtomicFileWriter::writeData(std::string_view data, const std::string& path, std::string* error,
                                   const std::optional<std::string>& attributesFrom)
{
    auto fs = NSFileSystem::defaultFileSystem();
    auto target = finalTarget(path);
    if (!target) return fail(error, "follow the link", path, errno);
    auto [folder, name] = splitPath(*target);
    if (name.empty()) return fail(error, "write", path, EISDIR);

    int dirfd = fs->open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return fail(error, "open folder", folder, errno);
    auto closeFolder = [&] { fs->close(dirfd); };

    // The new file takes the old one's permission bits (the creation mode alone would be cut by
    // the umask), and its owner and group where that is permitted: a save by root must not leave
    // the user a file the user cannot read. With no old file, the one set aside stands in for it.
    struct stat old {};
    bool replacing = false;
    if (fs->fstatat(dirfd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        replacing = true;
    } else if (errno != ENOENT) {
        int code = errno;
        closeFolder();
        return fail(error, "examine", path, code);
    } else if (attributesFrom && fs->fstatat(AT_FDCWD, attributesFrom->c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(old.st_mode)) {
        replacing = true;
    }
    mode_t mode = old.st_mode & 07777;

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(name);
        fd = fs->openat(dirfd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd < 0 && errno != EEXIST) break;
    }
    std::string temporaryPath = (folder == "/" ? "" : folder) + "/" + temporary;
    if (fd < 0) {
        int code = errno;
        closeFolder();
        return fail(error, "create", temporaryPath, code);
    }

    // From here on a failure removes the temporary file. A failed fsync is never retried: the
    // kernel may already have dropped the unwritten pages, so a second fsync could succeed falsely.
    auto abandon = [&](const char* step, int code, bool open) {
        if (open) fs->close(fd);
        fs->unlinkat(dirfd, temporary.c_str(), 0);
        closeFolder();
        return fail(error, step, temporaryPath, code);
    };

    if (replacing && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        // Owner and group together, else the group alone (a user may give a file to any of the
        // user's groups); otherwise the new file stays the saver's.
        if (fs->fchown(fd, old.st_uid, old.st_gid) != 0 && errno == EPERM) fs->fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // After the change of owner, which clears the set-ID bits. A new file keeps its creation mode.
    if (replacing && fs->fchmod(fd, mode) != 0) return abandon("set permissions of", errno, true);
    const char* cursor = data.data();
    std::size_t remaining = data.size();
    while (remaining > 0) {
        ssize_t written = fs->write(fd, cursor, remaining);
        if (written < 0) {
            if (errno == EINTR) continue;
            return abandon("write", errno, true);
        }
        if (written == 0) return abandon("write", EIO, true);
        cursor += written;
        remaining -= static_cast<std::size_t>(written);
    }
    if (fs->fsync(fd) != 0) return abandon("flush", errno, true);
    // Linux releases the descriptor even when close fails, so it is never closed twice.
    if (fs->close(fd) != 0) return abandon("close", errno, false);
    if (fs->renameat(dirfd, temporary.c_str(), dirfd, name.c_str()) != 0)
        return abandon("rename over the target", errno, false);
    if (fs->fsync(dirfd) != 0) {
        int code = errno;
        closeFolder();
        return fail(error, "flush folder (the new file is in place)", folder, code);
    }
    // The folder was only read through this descriptor: nothing is lost if closing it fails.
    fs->close(dirfd);
    return true;
}

namespace {

// Copies the file `from` (open at the folder dirfd) to `to` beside it, a new file with from's
// permission bits, flushed; on failure nothing is left at `to`, and errno says why.
bool copyWithin(NSFileSystem& fs, int dirfd, const std::string& from, const std::string& to)
{
    int source = fs.openat(dirfd, from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (source < 0) return false;
    struct stat status {};
    if (fs.fstat(source, &status) != 0) {
        int code = errno;
        fs.close(source);
        errno = code;
        return false;
    }
    int copy = fs.openat(dirfd, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (copy < 0) {
        int code = errno;
        fs.close(source);
        errno = code;
        return false;
    }
    auto giveUp = [&](int code) {
        fs.close(copy);
        fs.close(source);
        fs.unlinkat(dirfd, to.c_str(), 0);
        errno = code;
        return false;
    };
    char buffer[64 * 1024];
    for (;;) {
        ssize_t count = fs.read(source, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return giveUp(errno);
        if (count == 0) break;
        for (ssize_t done = 0; done < count;) {
            ssize_t written = fs.write(copy, buffer + done, static_cast<std::size_t>(count - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return giveUp(written < 0 ? errno : EIO);
            done += written;
        }
    }
    if (fs.fchmod(copy, status.st_mode & 07777) != 0 || fs.fsync(copy) != 0) return giveUp(errno);
    fs.close(source);
    if (fs.close(copy) != 0) {
        int code = errno;
        fs.unlinkat(dirfd, to.c_str(), 0);
        errno = code;
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> NSAtomicFileWriter::keepCopy(const std::string& path, const std::string& suffix,
                                                        std::string* error)
{
    auto report = [&](const char* step, const std::string& subject, int code) -> std::optional<std::string> {
        fail(error, step, subject, code);
        errno = code;
        return std::nullopt;
    };
    auto fs = NSFileSystem::defaultFileSystem();
    auto target = finalTarget(path);
    if (!target) return report("follow the link", path, errno);
    auto [folder, name] = splitPath(*target);
    std::string kept = name + suffix;
    std::string keptPath = (folder == "/" ? "" : folder) + "/" + kept;
    int dirfd = fs->open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return report("open folder", folder, errno);
    int code = 0;
    if (fs->linkat(dirfd, name.c_str(), dirfd, kept.c_str(), 0) != 0) {
        code = errno;
        // No hard links on this file system, or none to someone else's file (protected_hardlinks).
        if (code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS)
            code = copyWithin(*fs, dirfd, name, kept) ? 0 : errno;
    }
    fs->close(dirfd);
    if (code != 0) return report("keep a copy of", *target, code);
    return keptPath;
}

int NSAtomicFileWriter::removeStaleTemporaryFiles(const std::string& path)
{
    auto fs = NSFileSystem::defaultFileSystem();
    auto target = finalTarget(path);
    if (!target) return 0;
    auto [folder, name] = splitPath(*target);
    int dirfd = fs->open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return 0;
    int removed = 0;
    if (auto names = fs->namesInDirectory(dirfd)) {
        for (const auto& candidate : *names) {
            if (!isTemporaryFileName(candidate, name)) continue;
            struct stat status {};
            if (fs->fstatat(dirfd, candidate.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
                continue;
            if (fs->unlinkat(dirfd, candidate.c_str(), 0) == 0) ++removed;
        }
    }
    fs->close(dirfd);
    return removed;
}
