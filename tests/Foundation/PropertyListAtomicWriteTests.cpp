// Saving replaces the file only once the new one is complete: whatever fails, and whenever the
// process dies, the file afterwards reads as exactly the old list or the new one.

#include "NSAtomicFileWriter.h"
#include "NSFileSystem.h"
#include "NSPropertyListSerialization.h"
#include "PropertyListTestSupport.h"
#include "SyntheticEvents.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>

using mirelda::test::syntheticEvents;
using mirelda::test::TemporaryDirectory;

namespace {

// Fails the Nth call (counting every call), once or from then on, with a chosen errno; may also
// cut writes short and interrupt them, as a slow or signalled process sees.
class FaultyFileSystem : public NSFileSystem {
public:
    // Numbers start at 1 and run over every overridden call alike. With failAt 3 and persistent
    // unset only the third call fails; with it set the third and all later ones do.
    int failAt = 0;  // 0: never
    bool persistent = false;
    int failureCode = EIO;
    std::size_t maximumWrite = 0;  // 0: as asked
    bool interruptEveryOtherWrite = false;
    // Readable from outside, so a save without faults can be measured and the number used as the
    // range of failAt.
    int calls = 0;

    int open(const char* path, int flags, mode_t mode) override
    {
        return fault() ? -1 : NSFileSystem::open(path, flags, mode);
    }
    int openat(int dirfd, const char* path, int flags, mode_t mode) override
    {
        return fault() ? -1 : NSFileSystem::openat(dirfd, path, flags, mode);
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override
    {
        if (fault()) return -1;
        // The first, third and fifth write give EINTR without writing and the ones between go
        // through, so a writer that retries still moves on. Faults are tested before this, and a
        // write lost to a fault does not advance writes_.
        if (interruptEveryOtherWrite && (++writes_ % 2) == 1) {
            errno = EINTR;
            return -1;
        }
        // Cuts the request, not the result: a write of 5000 bytes with a maximum of 1000 returns
        // at most 1000, and the caller has to go on from there.
        if (maximumWrite != 0) count = std::min(count, maximumWrite);
        return NSFileSystem::write(fd, buffer, count);
    }
    ssize_t read(int fd, void* buffer, std::size_t count) override
    {
        return fault() ? -1 : NSFileSystem::read(fd, buffer, count);
    }
    int fstat(int fd, struct stat* status) override { return fault() ? -1 : NSFileSystem::fstat(fd, status); }
    int fstatat(int dirfd, const char* path, struct stat* status, int flags) override
    {
        return fault() ? -1 : NSFileSystem::fstatat(dirfd, path, status, flags);
    }
    int fchmod(int fd, mode_t mode) override { return fault() ? -1 : NSFileSystem::fchmod(fd, mode); }
    int fsync(int fd) override { return fault() ? -1 : NSFileSystem::fsync(fd); }
    int close(int fd) override
    {
        // A failing close still releases the descriptor, as on Linux.
        bool failed = fault();
        // The real close may change errno, so the injected code is saved before it and put back
        // after it; the caller must see the injected one.
        int saved = errno;
        int result = NSFileSystem::close(fd);
        if (failed) errno = saved;
        return failed ? -1 : result;
    }
    int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) override
    {
        return fault() ? -1 : NSFileSystem::renameat(olddirfd, oldpath, newdirfd, newpath);
    }
    int unlinkat(int dirfd, const char* path, int flags) override
    {
        return fault() ? -1 : NSFileSystem::unlinkat(dirfd, path, flags);
    }

private:
    bool fault()
    {
        // Counted before the comparison, so the first call has number 1 and failAt 0 can stand for
        // no fault.
        ++calls;
        if (failAt != 0 && (calls == failAt || (persistent && calls > failAt))) {
            errno = failureCode;
            return true;
        }
        return false;
    }
    int writes_ = 0;
};

// Swaps the file system of the whole process for one scope, also when an ASSERT leaves the scope
// early. The destructor sets null and not the previous one, so two of these must not be nested.
class ScopedFileSystem {
public:
    explicit ScopedFileSystem(std::shared_ptr<NSFileSystem> fs) { NSFileSystem::setDefaultFileSystem(std::move(fs)); }
    ~ScopedFileSystem() { NSFileSystem::setDefaultFileSystem(nullptr); }
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
};

std::vector<std::string> temporaryFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (NSAtomicFileWriter::isTemporaryFileName(name, "SavedEvents.plist")) names.push_back(name);
    }
    return names;
}

class PropertyListAtomicWrite : public ::testing::Test {
protected:
    NSURL target() const { return NSURL::fileURLWithPath(folder_.file("SavedEvents.plist")); }
    // Reads through whatever file system is the default at that moment, so it is called outside a
    // ScopedFileSystem; inside one its calls would be counted and could fail.
    std::optional<NSPropertyListArray> readBack() const
    {
        return NSPropertyListSerialization::arrayWithContentsOfURL(target());
    }

    TemporaryDirectory folder_;
    NSPropertyListArray oldList_ = syntheticEvents(20, "old");
    NSPropertyListArray newList_ = syntheticEvents(300, "new");  // several hundred kilobytes: many writes
};

TEST_F(PropertyListAtomicWrite, WritesAndReplacesTheFile)
{
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(oldList_, target(), true));
    EXPECT_EQ(readBack(), oldList_);
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(newList_, target(), false));
    EXPECT_EQ(readBack(), newList_);
    EXPECT_TRUE(temporaryFilesIn(folder_.path()).empty());
}

TEST_F(PropertyListAtomicWrite, ShortAndInterruptedWritesStillWriteEverything)
{
    auto fs = std::make_shared<FaultyFileSystem>();
    fs->maximumWrite = 1000;
    fs->interruptEveryOtherWrite = true;
    {
        ScopedFileSystem scoped(fs);
        ASSERT_TRUE(NSPropertyListSerialization::writeToURL(newList_, target(), true));
    }
    EXPECT_EQ(readBack(), newList_);
}

TEST_F(PropertyListAtomicWrite, FailureAtAnyStepLeavesTheOldOrTheNewListAndNoTemporaryFile)
{
    // Count the calls of one whole save, then fail each of them in turn.
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(oldList_, target(), true));
    auto counter = std::make_shared<FaultyFileSystem>();
    // The cap splits the document into several writes, so that a fault can also fall in the middle
    // of it. The loop below uses the same cap; with another one the call numbers would not match
    // this count.
    counter->maximumWrite = 64 * 1024;
    {
        ScopedFileSystem scoped(counter);
        ASSERT_TRUE(NSPropertyListSerialization::writeToURL(newList_, target(), true));
    }
    int callsPerSave = counter->calls;
    ASSERT_GT(callsPerSave, 10);  // folder, old mode, temporary file, mode, writes, flush, close, rename, flush, close

    // A single fault leaves later cleanup calls working, while a lasting one breaks them too, so
    // both ways out of a failed save are covered.
    for (bool persistent : {false, true}) {
        for (int failAt = 1; failAt <= callsPerSave; ++failAt) {
            SCOPED_TRACE(std::string(persistent ? "from call " : "only call ") + std::to_string(failAt));
            // Runs with the normal file system and puts the old list back, so each round starts
            // from the same content whatever the last one left.
            ASSERT_TRUE(NSPropertyListSerialization::writeToURL(oldList_, target(), true));
            auto fs = std::make_shared<FaultyFileSystem>();
            fs->maximumWrite = 64 * 1024;
            fs->failAt = failAt;
            fs->persistent = persistent;
            // Odd steps give EIO and even ones ENOSPC, so the check of the message below shows
            // that it carries the real cause and not a fixed text.
            fs->failureCode = failAt % 2 ? EIO : ENOSPC;
            bool written;
            std::string error;
            {
                ScopedFileSystem scoped(fs);
                written = NSPropertyListSerialization::writeToURL(newList_, target(), true, &error);
            }
            auto after = readBack();
            ASSERT_TRUE(after) << "the file no longer reads";
            // Either list is accepted after a failure, because a step after the rename can fail
            // when the new file is already in place. Success is held to more: it must have left
            // the new list.
            EXPECT_TRUE(*after == oldList_ || *after == newList_);
            if (written) {
                EXPECT_EQ(*after, newList_);
            } else {
                EXPECT_NE(error.find(std::strerror(fs->failureCode)), std::string::npos) << error;
                EXPECT_NE(error.find(folder_.path()), std::string::npos) << error;
            }
            // A disk that fails every call cannot even remove the temporary file; the next
            // launch does.
            if (persistent) NSPropertyListSerialization::removeStaleTemporaryFiles(target());
            EXPECT_TRUE(temporaryFilesIn(folder_.path()).empty());
        }
    }
}

TEST_F(PropertyListAtomicWrite, KeepsTheOldPermissionBitsAndCreatesNewFilesAsAPlainCreationDoes)
{
    // The mask belongs to the process; the former one is kept for the end. A plain creation asks
    // for 0666, so 0077 leaves 0600 and 0022 leaves 0644.
    mode_t previousMask = umask(0077);
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(oldList_, target(), true));
    struct stat status {};
    ASSERT_EQ(stat(target().path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // The file is deleted so that the next save creates one; over an existing file it would keep
    // the old bits.
    ASSERT_EQ(unlink(target().path().c_str()), 0);
    umask(0022);
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(oldList_, target(), true));
    ASSERT_EQ(stat(target().path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u) << "not mkstemp's 0600";
    // A tight mask again, so that 0644 after the next save can only come from the old file.
    umask(0077);

    ASSERT_EQ(chmod(target().path().c_str(), 0644), 0);
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(newList_, target(), true));
    ASSERT_EQ(stat(target().path().c_str(), &status), 0);
    umask(previousMask);
    EXPECT_EQ(status.st_mode & 07777, 0644u);  // not cut down to 0600 by the umask
}

TEST_F(PropertyListAtomicWrite, AFolderThatDoesNotExistFailsWithItsName)
{
    NSURL missing = NSURL::fileURLWithPath(folder_.file("no-such-folder/SavedEvents.plist"));
    std::string error;
    EXPECT_FALSE(NSPropertyListSerialization::writeToURL(newList_, missing, true, &error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder_.file("no-such-folder")));
}

// In a forked child: make the folder read-only for real (root ignores permission bits) with a
// read-only bind mount in a private mount namespace, or else by dropping to "nobody". Exit codes:
// 0 write refused and old file intact, 1 wrong outcome, 77 neither way was possible.
int tryWriteIntoReadOnlyFolder(const std::string& folder, const NSURL& target, const NSPropertyListArray& oldList,
                               const NSPropertyListArray& newList)
{
    bool readOnly = false;
    // The order matters. The private namespace comes first and is cut off from propagation, so
    // that the mounts stay in the child. A read-only flag has no effect on the first bind mount,
    // so the folder is bound to itself and then remounted read-only.
    if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
        readOnly = true;
    } else if (geteuid() == 0) {
        // The group has to change before the user, since after setuid the process may no longer
        // change it; chmod likewise needs the rights it still has here.
        readOnly = chmod(folder.c_str(), 0555) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
    } else {
        readOnly = chmod(folder.c_str(), 0555) == 0;
    }
    if (!readOnly) return 77;
    std::string error;
    bool written = NSPropertyListSerialization::writeToURL(newList, target, true, &error);
    auto after = NSPropertyListSerialization::arrayWithContentsOfURL(target);
    // The child can tell its parent only an exit code, so the conditions are folded into one value
    // instead of separate checks.
    bool ok = !written && after == oldList && !error.empty() && temporaryFilesIn(folder).empty();
    return ok ? 0 : 1;
}

TEST_F(PropertyListAtomicWrite, AReadOnlyFolderFailsAndKeepsTheOldFile)
{
    // "nobody" must be able to reach the folder to find it read-only.
    std::string folder = folder_.file("documents");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
    NSURL file = NSURL::fileURLWithPath(folder + "/SavedEvents.plist");
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(oldList_, file, true));

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child here, without exit handlers or destructors. It must not return into the
    // test, where its copy of folder_ could clean up the directory the parent still uses.
    if (child == 0) _exit(tryWriteIntoReadOnlyFolder(folder, file, oldList_, newList_));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "could neither mount the folder read-only nor drop privileges";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(NSPropertyListSerialization::arrayWithContentsOfURL(file), oldList_);
}

TEST_F(PropertyListAtomicWrite, AProcessKilledWhileSavingLeavesAWholeList)
{
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(oldList_, target(), true));
    // The fixed seed repeats the same delays in each run; where in a save the signal lands still
    // depends on the machine.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) NSPropertyListSerialization::writeToURL(i % 2 ? oldList_ : newList_, target(), true);
        }
        usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        // SIGKILL cannot be caught, so the writer gets no chance to clean up. The wait that
        // follows makes sure the child is gone before the file is read.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        auto after = readBack();
        ASSERT_TRUE(after) << "round " << round << ": the file no longer reads";
        ASSERT_TRUE(*after == oldList_ || *after == newList_) << "round " << round;
        // A save uses one temporary file, and the leftovers of the round before were removed, so
        // at most one can remain.
        EXPECT_LE(temporaryFilesIn(folder_.path()).size(), 1u);
        NSPropertyListSerialization::removeStaleTemporaryFiles(target());
    }
    EXPECT_TRUE(temporaryFilesIn(folder_.path()).empty());
}

TEST_F(PropertyListAtomicWrite, RemovesOnlyItsOwnStaleTemporaryFiles)
{
    const char* stale[] = {".SavedEvents.plist.tmp-Ab12Cd", ".SavedEvents.plist.tmp-ZZZZZZ"};
    // Each name misses the pattern in one way: it is the document itself, has five or eight
    // characters after the dash instead of six, belongs to another document, lacks the leading
    // dot, holds an underscore or has a different suffix.
    const char* others[] = {"SavedEvents.plist", ".SavedEvents.plist.tmp-short", ".SavedEvents.plist.tmp-toolong7",
                            ".Other.plist.tmp-Ab12Cd", "SavedEvents.plist.tmp-Ab12Cd", ".SavedEvents.plist.tmp-Ab_2Cd",
                            ".SavedEvents.plist.unreadable-20261222-014500"};
    for (const char* name : stale) mirelda::test::writeFile(folder_.file(name), "partial");
    for (const char* name : others) mirelda::test::writeFile(folder_.file(name), "keep");
    // This name fits the pattern but is a folder, so it must stay and is not part of the count of
    // 2.
    ASSERT_EQ(mkdir(folder_.file(".SavedEvents.plist.tmp-Dir123").c_str(), 0700), 0);

    EXPECT_EQ(NSPropertyListSerialization::removeStaleTemporaryFiles(target()), 2);
    for (const char* name : stale) EXPECT_FALSE(mirelda::test::fileExists(folder_.file(name))) << name;
    for (const char* name : others) EXPECT_TRUE(mirelda::test::fileExists(folder_.file(name))) << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder_.file(".SavedEvents.plist.tmp-Dir123")));
}

TEST(PropertyListFiles, FilesThatYieldNoArrayReadAsNoneWithAReason)
{
    TemporaryDirectory folder;
    const std::pair<const char*, std::string> files[] = {
        {"empty.plist", ""},
        {"garbage.plist", "\x01\x02 not xml at all"},
        {"truncated.plist", NSPropertyListSerialization::dataWithPropertyList(NSPropertyListValue(syntheticEvents(3, "t")))
                                .substr(0, 300)},
        {"dictionary.plist", NSPropertyListSerialization::dataWithPropertyList(
                                 NSPropertyListValue(NSPropertyListDictionary{{"a", NSPropertyListValue(1)}}))},
        {"string.plist", NSPropertyListSerialization::dataWithPropertyList(NSPropertyListValue("x"))},
    };
    for (const auto& [name, contents] : files) mirelda::test::writeFile(folder.file(name), contents);
    ASSERT_EQ(mkdir(folder.file("folder.plist").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(folder.file("fifo.plist").c_str(), 0600), 0);  // must not block the reader
    mirelda::test::writeFile(folder.file("huge.plist"), "");  // sparse: refused before it is read
    ASSERT_EQ(truncate(folder.file("huge.plist").c_str(), NSPropertyListSerialization::kMaximumFileSize + 1), 0);

    for (const char* name : {"missing.plist", "empty.plist", "garbage.plist", "truncated.plist", "dictionary.plist",
                             "string.plist", "folder.plist", "fifo.plist", "huge.plist"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(NSPropertyListSerialization::arrayWithContentsOfURL(NSURL::fileURLWithPath(folder.file(name)), &error));
        EXPECT_NE(error.find(folder.file(name)), std::string::npos) << error;
    }
    mirelda::test::writeFile(folder.file("empty-array.plist"),
                             NSPropertyListSerialization::dataWithPropertyList(NSPropertyListValue(NSPropertyListArray{})));
    EXPECT_EQ(NSPropertyListSerialization::arrayWithContentsOfURL(NSURL::fileURLWithPath(folder.file("empty-array.plist"))),
              NSPropertyListArray{});
}

}  // namespace

TEST_F(PropertyListAtomicWrite, ADocumentBeyondTheReadLimitIsNotWrittenAndTheOldFileStays)
{
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(oldList_, target(), true));
    std::string before = mirelda::test::readFile(target().path());
    // 100 bytes of room let the old file pass while the list of 300 events does not fit.
    std::size_t limit = before.size() + 100;
    // The limit holds for the whole process. Results are gathered in variables and checked after
    // it is lifted, so a failed check cannot leave it in force for other tests.
    NSPropertyListSerialization::setMaximumFileSizeForTesting(limit);
    std::string error;
    bool written = NSPropertyListSerialization::writeToURL(newList_, target(), true, &error);
    // The limit is the reader's too: a file just within it reads, one just beyond does not.
    auto within = NSPropertyListSerialization::arrayWithContentsOfURL(target());
    // 101 line ends bring the file to one byte over the limit. They follow a document that reads,
    // so only the size can be the reason for refusing it.
    mirelda::test::writeFile(folder_.file("beyond.plist"), before + std::string(101, '\n'));
    auto beyond = NSPropertyListSerialization::arrayWithContentsOfURL(NSURL::fileURLWithPath(folder_.file("beyond.plist")));
    NSPropertyListSerialization::setMaximumFileSizeForTesting(std::nullopt);

    EXPECT_FALSE(written);
    EXPECT_NE(error.find("exceed"), std::string::npos) << error;
    EXPECT_EQ(mirelda::test::readFile(target().path()), before);
    EXPECT_TRUE(temporaryFilesIn(folder_.path()).empty());
    EXPECT_EQ(within, oldList_);
    EXPECT_FALSE(beyond);
}

TEST_F(PropertyListAtomicWrite, ReplacingKeepsOwnerGroupAndModeAndALinkStaysALink)
{
    // The owner: root may give the new file the old one's owner; others keep at least the group.
    if (geteuid() == 0) {
        ASSERT_TRUE(NSPropertyListSerialization::writeToURL(oldList_, target(), true));
        ASSERT_EQ(chown(target().path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(target().path().c_str(), 0640), 0);
        ASSERT_TRUE(NSPropertyListSerialization::writeToURL(newList_, target(), true));
        struct stat after {};
        ASSERT_EQ(stat(target().path().c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(readBack(), newList_);
    }

    // Links: absolute, relative, through two links, and one whose file does not exist yet.
    TemporaryDirectory elsewhere;
    std::filesystem::create_directories(folder_.file("sub"));
    // A relative link is resolved from the folder that holds it, not from the working directory,
    // so sub/real.plist lies in folder_.
    struct Case {
        const char* name;
        std::string linkTarget;  // what the link at target() holds
        std::string file;        // the file that must end up written
    } cases[] = {
        {"absolute", elsewhere.file("real.plist"), elsewhere.file("real.plist")},
        {"relative", "sub/real.plist", folder_.file("sub/real.plist")},
        {"link to a link", folder_.file("second-link"), elsewhere.file("second.plist")},
        {"dangling", elsewhere.file("new.plist"), elsewhere.file("new.plist")},
    };
    // Made once, outside the loop: each round replaces only the link at target(), and this one
    // must last until the third row follows it.
    std::filesystem::create_symlink(elsewhere.file("second.plist"), folder_.file("second-link"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link itself and leaves the file it points to; in the first round there may
        // be a plain file or nothing.
        std::filesystem::remove(target().path());
        // The other rows start with an old file to be replaced, while the dangling one has to
        // create its file through the link.
        if (std::string(c.name) != "dangling") {
            ASSERT_TRUE(NSPropertyListSerialization::writeToURL(oldList_, NSURL::fileURLWithPath(c.file), true));
        }
        std::filesystem::create_symlink(c.linkTarget, target().path());
        ASSERT_TRUE(NSPropertyListSerialization::writeToURL(newList_, target(), true));
        EXPECT_TRUE(std::filesystem::is_symlink(target().path()));
        EXPECT_EQ(std::filesystem::read_symlink(target().path()).string(), c.linkTarget);
        EXPECT_EQ(NSPropertyListSerialization::arrayWithContentsOfURL(NSURL::fileURLWithPath(c.file)), newList_);
    }
    // A loop of links is refused and changes nothing.
    std::filesystem::remove(target().path());
    // A link may be created before its target exists, which is what allows two that point at each
    // other.
    std::filesystem::create_symlink(folder_.file("loop-b"), target().path());
    std::filesystem::create_symlink(target().path(), folder_.file("loop-b"));
    std::string error;
    EXPECT_FALSE(NSPropertyListSerialization::writeToURL(newList_, target(), true, &error));
    EXPECT_NE(error.find("link"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(target().path()));
}

namespace {

// A file system without hard links (FAT, some network shares): link() fails as it does there.
class NoHardLinks : public NSFileSystem {
public:
    int linkat(int, const char*, int, const char*, int) override
    {
        errno = EPERM;
        return -1;
    }
};

}  // namespace

// A copy kept before a file is replaced: the file stays at its name, the copy is a second link
// to it (or, without hard links, a flushed copy with its mode), and nothing is ever replaced.
TEST_F(PropertyListAtomicWrite, KeepingACopyLeavesTheFileInPlaceAndReplacesNothing)
{
    for (bool hardLinks : {true, false}) {
        SCOPED_TRACE(hardLinks ? "hard links" : "no hard links");
        std::filesystem::remove(target().path());
        mirelda::test::writeFile(target().path(), "the original");
        ASSERT_EQ(chmod(target().path().c_str(), 0640), 0);
        std::optional<ScopedFileSystem> swap;
        if (!hardLinks) swap.emplace(std::make_shared<NoHardLinks>());

        auto kept = NSAtomicFileWriter::keepCopy(target().path(), ".kept");
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, target().path() + ".kept");
        EXPECT_EQ(mirelda::test::readFile(target().path()), "the original");
        EXPECT_EQ(mirelda::test::readFile(*kept), "the original");
        struct stat original {}, copy {};
        ASSERT_EQ(stat(target().path().c_str(), &original), 0);
        ASSERT_EQ(stat(kept->c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mode & 07777, 0640u);
        EXPECT_EQ(copy.st_ino == original.st_ino, hardLinks);

        // The name is taken now: nothing is replaced.
        mirelda::test::writeFile(target().path() + ".other", "another file");
        std::string error;
        EXPECT_FALSE(NSAtomicFileWriter::keepCopy(target().path(), ".other", &error));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_NE(error.find(target().path()), std::string::npos) << error;
        EXPECT_EQ(mirelda::test::readFile(target().path() + ".other"), "another file");
        std::filesystem::remove(*kept);
        std::filesystem::remove(target().path() + ".other");
    }

    // Through a link: the file it leads to is kept beside itself, and the link stays.
    TemporaryDirectory elsewhere;
    std::filesystem::remove(target().path());
    mirelda::test::writeFile(elsewhere.file("real.plist"), "linked");
    std::filesystem::create_symlink(elsewhere.file("real.plist"), target().path());
    auto kept = NSAtomicFileWriter::keepCopy(target().path(), ".kept");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, elsewhere.file("real.plist.kept"));
    EXPECT_EQ(mirelda::test::readFile(*kept), "linked");
    EXPECT_TRUE(std::filesystem::is_symlink(target().path()));
    EXPECT_FALSE(std::filesystem::is_symlink(*kept));
}

TEST(PropertyListFiles, AFileThatCannotBeOpenedIsToldApartFromOneThatHoldsNoList)
{
    using Failure = NSPropertyListReadStatus::Failure;
    TemporaryDirectory folder;
    std::string good = folder.file("good.plist");
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(syntheticEvents(3, "g"), NSURL::fileURLWithPath(good), true));
    mirelda::test::writeFile(folder.file("garbage.plist"), "garbage");
    ASSERT_EQ(mkdir(folder.file("folder.plist").c_str(), 0700), 0);

    struct Case {
        const char* name;
        std::string path;
        int failAt;  // the file-system call to fail: 1 open, 2 fstat, 3 read
        int code;
        Failure expected;
    } cases[] = {
        {"missing", folder.file("missing.plist"), 0, 0, Failure::missing},
        {"permission denied", good, 1, EACCES, Failure::inaccessible},
        {"I/O error on open", good, 1, EIO, Failure::inaccessible},
        {"I/O error on read", good, 3, EIO, Failure::inaccessible},
        {"a folder in its place", folder.file("folder.plist"), 0, 0, Failure::inaccessible},
        {"no property list", folder.file("garbage.plist"), 0, 0, Failure::unreadable},
        {"readable", good, 0, 0, Failure::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fs = std::make_shared<FaultyFileSystem>();
        fs->failAt = c.failAt;
        fs->failureCode = c.code;
        NSPropertyListReadStatus status;
        std::optional<NSPropertyListArray> array;
        {
            ScopedFileSystem swap(fs);
            array = NSPropertyListSerialization::arrayWithContentsOfURL(NSURL::fileURLWithPath(c.path), status);
        }
        EXPECT_EQ(status.failure, c.expected) << status.error;
        EXPECT_EQ(array.has_value(), c.expected == Failure::none);
        if (c.code != 0) {
            EXPECT_NE(status.error.find(std::strerror(c.code)), std::string::npos) << status.error;
        }
    }
}
