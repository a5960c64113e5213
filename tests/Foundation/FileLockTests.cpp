// The single-instance lock: taken, refused while held, and a lock file that cannot be used put
// right where that is safe, by one caller only however many try at once.

#include "NSFileLock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

using mirelda::test::TemporaryDirectory;

namespace {

ino_t inodeAt(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

TEST(FileLockTest, TakenOnceAndFreedWithItsObject)
{
    TemporaryDirectory folder;
    std::string path = folder.file(".lock");
    NSFileLock::Outcome outcome;
    auto first = NSFileLock::lockWithPath(path, outcome);
    ASSERT_TRUE(first);
    EXPECT_EQ(outcome, NSFileLock::Outcome::acquired);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string error;
    EXPECT_FALSE(NSFileLock::lockWithPath(path, outcome, &error));
    EXPECT_EQ(outcome, NSFileLock::Outcome::heldElsewhere);
    first.reset();
    EXPECT_TRUE(NSFileLock::lockWithPath(path, outcome));
    EXPECT_EQ(outcome, NSFileLock::Outcome::acquired);

    EXPECT_FALSE(NSFileLock::lockWithPath(folder.file("no/such/folder/.lock"), outcome, &error));
    EXPECT_EQ(outcome, NSFileLock::Outcome::failed);
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// A symbolic link there (never followed: the lock must not make or lock a file elsewhere) is
// replaced by a lock file; what it led to stays as it was.
TEST(FileLockTest, ALinkInItsPlaceIsReplacedAndItsTargetLeftAlone)
{
    TemporaryDirectory folder;
    std::string path = folder.file(".lock");
    mirelda::test::writeFile(folder.file("target"), "someone's file");
    std::filesystem::create_symlink(folder.file("target"), path);

    NSFileLock::Outcome outcome;
    std::string error;
    auto lock = NSFileLock::lockWithPath(path, outcome, &error);
    ASSERT_TRUE(lock) << error;
    EXPECT_EQ(outcome, NSFileLock::Outcome::replaced);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(mirelda::test::readFile(folder.file("target")), "someone's file");
    EXPECT_FALSE(NSFileLock::lockWithPath(path, outcome));
    EXPECT_EQ(outcome, NSFileLock::Outcome::heldElsewhere);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2) << "no file left behind";
}

// What cannot be replaced is not: a folder in its place, and above all a file another process
// has locked (an instance run by another user, whose file this user cannot open).
TEST(FileLockTest, WhatCannotBeReplacedFailsAndSaysWhy)
{
    TemporaryDirectory folder;
    std::string path = folder.file(".lock");
    std::filesystem::create_directory(path);
    ino_t before = inodeAt(path);
    NSFileLock::Outcome outcome;
    std::string error;
    EXPECT_FALSE(NSFileLock::lockWithPath(path, outcome, &error));
    EXPECT_EQ(outcome, NSFileLock::Outcome::failed);
    EXPECT_NE(error.find("cannot replace it"), std::string::npos) << error;

    // The folder in its place, locked by someone.
    int held = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_FALSE(NSFileLock::lockWithPath(path, outcome, &error));
    EXPECT_EQ(outcome, NSFileLock::Outcome::failed);
    EXPECT_NE(error.find("another process holds it"), std::string::npos) << error;
    ::close(held);
    EXPECT_EQ(inodeAt(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no file left behind";
}

// Many callers meeting a lock file that cannot be used: one replaces it and holds the lock, every
// other one sees it held.
TEST(FileLockTest, OfManyCallersReplacingAtOnceOneHoldsTheLock)
{
    TemporaryDirectory folder;
    std::string path = folder.file(".lock");
    constexpr int kCallers = 8;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(path);
        std::filesystem::create_symlink(folder.file("elsewhere"), path);
        std::vector<std::shared_ptr<NSFileLock>> locks(kCallers);
        std::vector<NSFileLock::Outcome> outcomes(kCallers);
        std::atomic<int> waiting{kCallers};
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i) {
            callers.emplace_back([&, i] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) std::this_thread::yield();
                locks[i] = NSFileLock::lockWithPath(path, outcomes[i]);
            });
        }
        for (auto& caller : callers) caller.join();
        int holders = 0;
        for (int i = 0; i < kCallers; ++i) {
            bool holds = outcomes[i] == NSFileLock::Outcome::acquired || outcomes[i] == NSFileLock::Outcome::replaced;
            EXPECT_EQ(holds, locks[i] != nullptr);
            if (!holds) {
                EXPECT_EQ(outcomes[i], NSFileLock::Outcome::heldElsewhere);
            }
            holders += holds;
        }
        EXPECT_EQ(holders, 1);
        EXPECT_FALSE(std::filesystem::exists(folder.file("elsewhere")));
    }
}
