// The application delegate inside the test process: the main interface file makes it, launching
// hands the store to the root screen and shows the window, termination saves once.

#include "CategoriesViewController.h"
#include "MireldaAppDelegate.h"
#include "NSBundle.h"
#include "NSFileLock.h"
#include "NSFileSystem.h"
#include "TestSupport.h"
#include "ToDoEventStore.h"
#include "UIApplication.h"
#include "UIApplicationMain.h"
#include "UINavigationController.h"
#include "UIView.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

using namespace mirelda::test;

namespace {

// Runs the application inside the test process against a private data folder. Member order
// matters: the environment override and the saved path are both built from dataHome, so it must be
// declared first.
class LaunchDelegateTest : public ::testing::Test {
protected:
    TemporaryDirectory dataHome;
    ScopedEnvironment xdg{"XDG_DATA_HOME", dataHome.path()};
    std::string saved = dataHome.path() + "/mirelda/SavedEvents.plist";
    std::shared_ptr<UIApplication> application;

    // The shared application and the bundle's resource folder are process-wide, so leaving either
    // set would leak this test's state into the next one.
    void TearDown() override
    {
        application.reset();
        UIApplication::setSharedApplication(nullptr);
        NSBundle::mainBundle().setResourceDirectoryForTesting(std::nullopt);
    }

    // Starts the application and returns, leaving it in the fixture so the test can look at it and
    // call terminate itself. The result is null when the launch gives no application or its
    // delegate is of another class.
    std::shared_ptr<MireldaAppDelegate> launch()
    {
        application = UIApplicationLaunch(std::nullopt, std::nullopt);
        if (!application) return nullptr;
        return std::dynamic_pointer_cast<MireldaAppDelegate>(application->delegate());
    }

    // A bundle with the interface files but without the sample events.
    void useBundleWithoutSamples(const TemporaryDirectory& folder)
    {
        // SampleEvents.plist is left out of the copy on purpose: a launch from this folder can
        // build the interface but has no list to fall back on.
        for (const char* name : {"Info.plist", "MainWindow.nib.plist"})
            std::filesystem::copy_file(resourceDir() + "/" + name, folder.file(name));
        NSBundle::mainBundle().setResourceDirectoryForTesting(folder.path());
    }

    // Null both without a navigation controller and when the top screen is of another class, so
    // callers assert the result before using it.
    static std::shared_ptr<CategoriesViewController> rootScreen(const MireldaAppDelegate& delegate)
    {
        auto navigation = delegate.navigationController();
        return navigation ? std::dynamic_pointer_cast<CategoriesViewController>(navigation->topViewController())
                          : nullptr;
    }
};

}  // namespace

TEST_F(LaunchDelegateTest, LaunchHandsTheSampleStoreToTheRootScreenAndShowsTheWindow)
{
    std::string sampleBytes = readFile(resourceDir() + "/SampleEvents.plist");
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    ASSERT_TRUE(delegate->window());
    ASSERT_TRUE(delegate->navigationController());

    auto store = delegate->eventStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->events().size(), 13u);
    auto root = rootScreen(*delegate);
    ASSERT_TRUE(root);
    // Compares pointers: the screen must share the delegate's store, not hold an equal copy, or
    // edits made on screen would miss the save.
    EXPECT_EQ(root->eventStore(), store);
    EXPECT_EQ(delegate->navigationController()->view()->superview(), delegate->window());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_EQ(application->keyWindow(), delegate->window());
    EXPECT_FALSE(fileExists(saved));  // nothing is saved while running

    application->terminate();
    ASSERT_TRUE(fileExists(saved));
    auto reread = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(saved));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->events().size(), 13u);
    // The samples were read, never written.
    EXPECT_EQ(readFile(resourceDir() + "/SampleEvents.plist"), sampleBytes);

    // A second terminate does not save again.
    std::filesystem::remove(saved);
    // With the file just removed, a second save would show by making it reappear.
    application->terminate();
    EXPECT_FALSE(fileExists(saved));
}

TEST_F(LaunchDelegateTest, ChangesOfTheRunAreWhatTerminationSaves)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate && delegate->eventStore());
    auto store = delegate->eventStore();
    // Keeps the event itself, because its title is needed for the check after it has left the
    // store.
    auto removed = *store->events().begin();
    store->removeEvent(removed);
    store->addEvent(ToDoEvent::initWithTitle("Added during the run"));
    application->terminate();

    auto reread = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(saved));
    ASSERT_TRUE(reread);
    // One removed and one added gives 13 - 1 + 1 = 13, the same as the untouched samples, so the
    // size alone proves little; the titles below show which events were saved.
    EXPECT_EQ(reread->events().size(), 13u);
    std::set<std::string> titles;
    for (const auto& e : reread->events()) titles.insert(e->title());
    EXPECT_EQ(titles.count("Added during the run"), 1u);
    EXPECT_EQ(titles.count(removed->title()), 0u);
}

// With neither samples nor a readable saved file, the application still shows its window but has
// no store. Termination must then leave the data folder as it was: no empty list written, and an
// unreadable file kept byte for byte under its own name.
TEST_F(LaunchDelegateTest, WithoutAnyListTheRootGetsNoStoreAndNothingIsWritten)
{
    TemporaryDirectory bundle;
    useBundleWithoutSamples(bundle);
    for (bool savedFileIsGarbage : {false, true}) {
        SCOPED_TRACE(savedFileIsGarbage ? "garbage saved file" : "no saved file");
        std::filesystem::remove_all(dataHome.path() + "/mirelda");
        if (savedFileIsGarbage) {
            std::filesystem::create_directories(dataHome.path() + "/mirelda");
            writeFile(saved, "garbage");
        }
        auto delegate = launch();
        ASSERT_TRUE(delegate);
        EXPECT_FALSE(delegate->eventStore());
        auto root = rootScreen(*delegate);
        ASSERT_TRUE(root);
        EXPECT_FALSE(root->eventStore());
        EXPECT_TRUE(delegate->window()->isKeyWindow());

        application->terminate();
        // Holds in both passes: an absent file stays absent, and the garbage file is still there.
        EXPECT_EQ(fileExists(saved), savedFileIsGarbage);
        if (savedFileIsGarbage) {
            EXPECT_EQ(readFile(saved), "garbage");
        }
        // The lock file is the one extra allowed, so a temporary or set-aside file would raise the
        // count. The iterator throws on a missing folder, so the first pass also needs the run to
        // have created it.
        std::size_t files = 0;
        for (auto& entry : std::filesystem::directory_iterator(dataHome.path() + "/mirelda"))
            files += entry.is_regular_file() && entry.path().filename() != ".SavedEvents.lock";
        EXPECT_EQ(files, savedFileIsGarbage ? 1u : 0u);
        // TearDown runs once per test, not once per pass, so the second launch needs this reset
        // here.
        application.reset();
        UIApplication::setSharedApplication(nullptr);
    }
}

TEST_F(LaunchDelegateTest, LocationsOfTheTwoFiles)
{
    EXPECT_EQ(MireldaAppDelegate::savedEventsURL().path(), saved);
    EXPECT_EQ(MireldaAppDelegate::savedEventsURL().absoluteString(), "file://" + saved);
    auto sample = MireldaAppDelegate::sampleEventsURL();
    ASSERT_TRUE(sample);
    EXPECT_EQ(std::filesystem::path(sample->path()).filename(), "SampleEvents.plist");

    TemporaryDirectory bundle;
    useBundleWithoutSamples(bundle);
    EXPECT_FALSE(MireldaAppDelegate::sampleEventsURL());
}

namespace {

// Refuses to create files, as a full disk would.
class FullDisk : public NSFileSystem {
public:
    // Fails just the calls that would create a file; opening existing files and folders goes
    // through to the real file system, so reading still works.
    int openat(int dirfd, const char* path, int flags, mode_t mode) override
    {
        if (flags & O_CREAT) {
            errno = ENOSPC;
            return -1;
        }
        return NSFileSystem::openat(dirfd, path, flags, mode);
    }
};

// Replaces the process-wide file system for one scope. The destructor passes nullptr instead of a
// remembered predecessor, so these swaps must not be nested: the end of an inner one would also
// cancel the outer.
struct FileSystemSwap {
    explicit FileSystemSwap(std::shared_ptr<NSFileSystem> replacement)
    {
        NSFileSystem::setDefaultFileSystem(std::move(replacement));
    }
    ~FileSystemSwap() { NSFileSystem::setDefaultFileSystem(nullptr); }
};

}  // namespace

// The saved file can't be parsed, so the launch shows the samples and records the reason
// "unreadable". When the save at termination then fails, the old file must be back under its own
// name and the run must report failure.
TEST_F(LaunchDelegateTest, FailedSaveAfterSettingAsideBringsTheOriginalBack)
{
    std::filesystem::create_directories(dataHome.path() + "/mirelda");
    writeFile(saved, "not a property list");
    auto delegate = launch();
    ASSERT_TRUE(delegate && delegate->eventStore());  // the samples
    EXPECT_EQ(delegate->savedEventsSetAsideReason(), std::optional<std::string>("unreadable"));

    {
        // Swapped in only after the launch, so that the launch can create what it needs and the
        // full disk is met by termination alone.
        FileSystemSwap swap(std::make_shared<FullDisk>());
        application->terminate();
    }
    EXPECT_EQ(application->exitStatus(), 1);
    // The next launch must find the user's file again, not the samples.
    EXPECT_EQ(readFile(saved), "not a property list");
    // A count of one means that no set-aside copy or half-written file is left next to the
    // original.
    std::size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dataHome.path() + "/mirelda"))
            files += entry.is_regular_file() && entry.path().filename() != ".SavedEvents.lock";
    EXPECT_EQ(files, 1u);
}

namespace {

// Denies opening one file, as its permissions would for the user.
class DeniedFile : public NSFileSystem {
public:
    explicit DeniedFile(std::string path) : path_(std::move(path)) {}
    int open(const char* path, int flags, mode_t mode) override
    {
        // Compares the path text exactly, so the denial applies to open calls that spell the path
        // as the test does; the others pass through.
        if (path_ == path) {
            errno = EACCES;
            return -1;
        }
        return NSFileSystem::open(path, flags, mode);
    }

private:
    std::string path_;
};

// Directory iteration has no defined order, so the names are sorted to let two snapshots be
// compared with ==.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(LaunchDelegateTest, AFileThatCannotBeOpenedIsLeftAloneAndTheRunEndsAsAFailure)
{
    std::filesystem::create_directories(dataHome.path() + "/mirelda");
    // A valid list, so what goes wrong in this run is the opening and not the contents.
    std::string contents = readFile(resourceDir() + "/SampleEvents.plist");
    writeFile(saved, contents);
    std::shared_ptr<MireldaAppDelegate> delegate;
    {
        FileSystemSwap swap(std::make_shared<DeniedFile>(saved));
        delegate = launch();
    }
    ASSERT_TRUE(delegate && delegate->eventStore());
    EXPECT_EQ(delegate->eventStore()->events().size(), 13u);  // the samples, shown
    // Unlike unparsable contents, a file that could not be opened gives no reason to set it aside.
    EXPECT_FALSE(delegate->savedEventsSetAsideReason());
    // Taken after the launch, so files the launch itself made are included and the comparison
    // covers termination only.
    auto before = namesIn(dataHome.path() + "/mirelda");
    // The swap has ended and the file can be opened again, yet termination must still not replace
    // it: this run never saw the user's list.
    application->terminate();
    EXPECT_EQ(readFile(saved), contents);
    EXPECT_EQ(namesIn(dataHome.path() + "/mirelda"), before);  // nothing moved aside or added
    EXPECT_EQ(application->exitStatus(), 1);
}

// Here there is no earlier file to protect: the samples load normally, the save fails, and nothing
// may be left under the saved name.
TEST_F(LaunchDelegateTest, AFailedSaveEndsTheRunAsAFailure)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate && delegate->eventStore());
    {
        FileSystemSwap swap(std::make_shared<FullDisk>());
        application->terminate();
    }
    EXPECT_FALSE(fileExists(saved));
    EXPECT_EQ(application->exitStatus(), 1);
}

TEST_F(LaunchDelegateTest, WhileAnotherInstanceHoldsTheLockNothingIsReadRemovedOrWritten)
{
    std::string documents = dataHome.path() + "/mirelda";
    std::filesystem::create_directories(documents);
    writeFile(saved, "the other instance's file");
    // The other instance's save in progress.
    writeFile(documents + "/.SavedEvents.plist.tmp-AbCd12", "half a save");
    NSFileLock::Outcome outcome;
    // The test plays the other instance by holding the lock in its own process until other is
    // reset.
    auto other = NSFileLock::lockWithPath(documents + "/.SavedEvents.lock", outcome);
    ASSERT_TRUE(other);
    auto before = namesIn(documents);

    auto delegate = launch();
    ASSERT_TRUE(delegate);
    EXPECT_TRUE(delegate->isAnotherInstanceRunning());
    // Already true when launch returns: finding the lock taken makes the launch itself start
    // termination, with status 1. The explicit terminate below must then change nothing either.
    EXPECT_TRUE(application->isTerminating());
    EXPECT_EQ(application->exitStatus(), 1);
    EXPECT_FALSE(delegate->eventStore());
    EXPECT_FALSE(delegate->window()->isKeyWindow());
    application->terminate();
    EXPECT_EQ(namesIn(documents), before);
    EXPECT_EQ(readFile(saved), "the other instance's file");
    EXPECT_EQ(readFile(documents + "/.SavedEvents.plist.tmp-AbCd12"), "half a save");

    // Once the other instance has ended, the next launch takes the lock and cleans up.
    other.reset();
    application.reset();
    UIApplication::setSharedApplication(nullptr);
    delegate = launch();
    ASSERT_TRUE(delegate);
    EXPECT_FALSE(delegate->isAnotherInstanceRunning());
    // The leftover may be deleted now because holding the lock shows that no other instance is
    // still writing it.
    EXPECT_FALSE(fileExists(documents + "/.SavedEvents.plist.tmp-AbCd12"));
    // Only the outcome matters here, so the returned lock is dropped.
    NSFileLock::lockWithPath(documents + "/.SavedEvents.lock", outcome);
    EXPECT_EQ(outcome, NSFileLock::Outcome::heldElsewhere);  // held by this launch for its run
}
