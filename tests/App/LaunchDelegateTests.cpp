// The application delegate inside the test process: the main interface file makes it, launching
// hands the store to the root screen and shows the window, termination saves once.

#include "CategoriesViewController.h"
#include "MireldaAppDelegate.h"
#include "NSBundle.h"
#include "NSFileLock.h"
#include "NSFileSystem.h"
#include "SecretServiceSession.h"
#include "TestSupport.h"
#include "ToDoEventStore.h"
#include "ToDoSecretStore.h"
#include "ToDoSyncAccount.h"
#include "UIApplication.h"
#include "UIApplicationMain.h"
#include "UINoticeBar.h"
#include "UINavigationController.h"
#include "UINoticeBar.h"
#include "UIView.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

using namespace mirelda::test;

namespace {

class LaunchDelegateTest : public ::testing::Test {
protected:
    TemporaryDirectory dataHome;
    ScopedEnvironment xdg{"XDG_DATA_HOME", dataHome.path()};
    // Nor is the user's sync account used.
    ScopedEnvironment xdgConfig{"XDG_CONFIG_HOME", dataHome.path() + "/config"};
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

TEST_F(LaunchDelegateTest, FailedSaveAfterSettingAsideBringsTheOriginalBack)
{
    std::filesystem::create_directories(dataHome.path() + "/mirelda");
    writeFile(saved, "not a property list");
    auto delegate = launch();
    ASSERT_TRUE(delegate && delegate->eventStore());  // the samples
    EXPECT_EQ(delegate->savedEventsSetAsideReason(), std::optional<std::string>("unreadable"));

    {
        FileSystemSwap swap(std::make_shared<FullDisk>());
        application->terminate();
    }
    EXPECT_EQ(application->exitStatus(), 1);
    // The next launch must find the user's file again, not the samples.
    EXPECT_EQ(readFile(saved), "not a property list");
    // No copy or temporary file beside it (the lock and the reminders' state are no events).
    std::size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dataHome.path() + "/mirelda"))
        files += entry.is_regular_file() && entry.path().filename() != ".SavedEvents.lock" &&
                 entry.path().filename() != "SavedEvents.reminded";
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
    std::string contents = readFile(resourceDir() + "/SampleEvents.plist");
    writeFile(saved, contents);
    std::shared_ptr<MireldaAppDelegate> delegate;
    {
        FileSystemSwap swap(std::make_shared<DeniedFile>(saved));
        delegate = launch();
    }
    ASSERT_TRUE(delegate && delegate->eventStore());
    EXPECT_EQ(delegate->eventStore()->events().size(), 13u);  // the samples, shown
    EXPECT_FALSE(delegate->savedEventsSetAsideReason());
    // The window says that nothing of this run is saved, and why.
    ASSERT_TRUE(delegate->saveFailureNotice());
    EXPECT_TRUE(delegate->saveFailureNotice()->isShown());
    EXPECT_EQ(delegate->saveFailureNotice()->message(),
              "Mirelda cannot save your changes this time: " + saved + " could not be read at launch and is left as it is.");
    auto before = namesIn(dataHome.path() + "/mirelda");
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

namespace {

// Looks at the saved file at every step of a save: what a process killed at that moment leaves.
class SaveWatcher : public NSFileSystem {
public:
    explicit SaveWatcher(std::string path) : path_(std::move(path)) {}
    std::vector<std::optional<std::string>> seen;  // none: no file at the name

    int openat(int dirfd, const char* path, int flags, mode_t mode) override
    {
        look();
        return NSFileSystem::openat(dirfd, path, flags, mode);
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override
    {
        look();
        return NSFileSystem::write(fd, buffer, count);
    }
    int fsync(int fd) override
    {
        look();
        return NSFileSystem::fsync(fd);
    }
    int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) override
    {
        look();
        int result = NSFileSystem::renameat(olddirfd, oldpath, newdirfd, newpath);
        look();
        return result;
    }

private:
    void look() { seen.push_back(fileExists(path_) ? std::optional(readFile(path_)) : std::nullopt); }
    std::string path_;
};

std::vector<std::string> keptCopiesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& name : namesIn(folder))
        if (name.rfind("SavedEvents.plist.", 0) == 0) names.push_back(name);
    return names;
}

}  // namespace

// A save that keeps the original aside never takes it from its name before the new file is there:
// a kill at any moment leaves one whole list at the file's name.
TEST_F(LaunchDelegateTest, AWholeListStaysAtTheFilesNameWhileTheOriginalIsKeptAside)
{
    std::string documents = dataHome.path() + "/mirelda";
    std::filesystem::create_directories(documents);
    for (const char* original : {"not a property list",
                                 "<plist><array><dict><key>title</key><string>Kept</string>"
                                 "<key>colour</key><string>teal</string></dict></array></plist>"}) {
        SCOPED_TRACE(original);
        writeFile(saved, original);
        auto delegate = launch();
        ASSERT_TRUE(delegate && delegate->eventStore());
        ASSERT_TRUE(delegate->savedEventsSetAsideReason());

        auto watcher = std::make_shared<SaveWatcher>(saved);
        {
            FileSystemSwap swap(watcher);
            application->terminate();
        }
        EXPECT_EQ(application->exitStatus(), 0);
        std::string written = readFile(saved);
        ASSERT_FALSE(watcher->seen.empty());
        for (const auto& contents : watcher->seen) {
            ASSERT_TRUE(contents) << "no file at the saved file's name during the save";
            EXPECT_TRUE(*contents == original || *contents == written) << *contents;
        }
        auto kept = keptCopiesIn(documents);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readFile(documents + "/" + kept[0]), original);
        std::filesystem::remove(documents + "/" + kept[0]);
        application.reset();
        UIApplication::setSharedApplication(nullptr);
    }
}

// SavedEvents.plist may be a link to a file kept elsewhere: the file it leads to is kept aside
// beside itself and replaced, and the link stays a link to it.
TEST_F(LaunchDelegateTest, ALinkedSavedFileIsKeptAsideAtItsTargetAndTheLinkStays)
{
    std::string documents = dataHome.path() + "/mirelda";
    TemporaryDirectory elsewhere;
    std::filesystem::create_directories(documents);
    std::string target = elsewhere.file("events.plist");
    writeFile(target, "not a property list");
    std::filesystem::create_symlink(target, saved);

    auto delegate = launch();
    ASSERT_TRUE(delegate && delegate->eventStore());
    application->terminate();
    EXPECT_EQ(application->exitStatus(), 0);

    ASSERT_TRUE(std::filesystem::is_symlink(saved));
    EXPECT_EQ(std::filesystem::read_symlink(saved), target);
    auto reread = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(target));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->events().size(), 13u);
    auto kept = namesIn(elsewhere.path());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].rfind("events.plist.unreadable-", 0), 0u) << kept[1];
    EXPECT_EQ(readFile(elsewhere.file(kept[1])), "not a property list");
    EXPECT_EQ(keptCopiesIn(documents), std::vector<std::string>{});
}

// A missing saved file with a copy kept aside lately (a save of an older version killed while the
// file was moved aside) is read from the newest such copy, which stays; an old copy is left alone.
TEST_F(LaunchDelegateTest, AMissingFileIsReadFromACopyKeptAsideLately)
{
    std::string documents = dataHome.path() + "/mirelda";
    PinnedClock clock(NSDate::dateWithTimeIntervalSince1970(1797903900));  // 2026-12-22 01:45:00 UTC
    auto list = [](const char* title) {
        return std::string("<plist><array><dict><key>title</key><string>") + title +
               "</string></dict></array></plist>";
    };
    struct Case {
        const char* name;
        std::vector<std::string> copies;  // each holds one event titled by its own name
        std::optional<std::size_t> readFrom;  // none: the samples are read
    };
    const Case cases[] = {
        {"the newest of recent copies",
         {"SavedEvents.plist.partly-read-20261221-100000", "SavedEvents.plist.unreadable-20261221-235959",
          "SavedEvents.plist.unreadable-20261221-100000-2"},
         1},
        {"a later copy of the same second",
         {"SavedEvents.plist.partly-read-20261222-014500", "SavedEvents.plist.partly-read-20261222-014500-3",
          "SavedEvents.plist.partly-read-20261222-014500-2"},
         1},
        {"only an old copy", {"SavedEvents.plist.partly-read-20261101-090000"}, std::nullopt},
        {"names that only look like copies",
         {"SavedEvents.plist.partly-read-2026", "SavedEvents.plist.unreadable-20261222-01450x",
          "SavedEvents.plist.unreadable-20261222-014500x", "Other.plist.unreadable-20261222-014000"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(documents);
        std::filesystem::create_directories(documents);
        for (const auto& name : c.copies) writeFile(documents + "/" + name, list(name.c_str()));
        if (c.readFrom) {
            ASSERT_EQ(chmod((documents + "/" + c.copies[*c.readFrom]).c_str(), 0640), 0);
        }

        testing::internal::CaptureStderr();
        auto delegate = launch();
        std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(delegate && delegate->eventStore());
        const auto& events = delegate->eventStore()->events();
        if (c.readFrom) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ((*events.begin())->title(), c.copies[*c.readFrom]);
            EXPECT_NE(log.find("is missing, but a copy of it was kept aside at " + documents + "/" +
                               c.copies[*c.readFrom]),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(events.size(), 13u);
            EXPECT_EQ(log.find("is missing"), std::string::npos) << log;
        }
        application->terminate();
        EXPECT_EQ(application->exitStatus(), 0);
        auto reread = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(saved));
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->events().size(), c.readFrom ? 1u : 13u);
        for (const auto& name : c.copies) EXPECT_EQ(readFile(documents + "/" + name), list(name.c_str()));
        if (c.readFrom) {
            struct stat info {};
            ASSERT_EQ(stat(saved.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0640u) << "the new file takes the copy's mode";
        }
        application.reset();
        UIApplication::setSharedApplication(nullptr);
    }
}

// A symbolic link where the lock file belongs is replaced by a lock file, which this run holds.
TEST_F(LaunchDelegateTest, ALinkInThePlaceOfTheLockFileIsReplacedAndTheLockHeld)
{
    std::string documents = dataHome.path() + "/mirelda";
    std::filesystem::create_directories(documents);
    std::string lock = documents + "/.SavedEvents.lock";
    std::filesystem::create_symlink(documents + "/elsewhere", lock);

    auto delegate = launch();
    ASSERT_TRUE(delegate && delegate->eventStore());
    EXPECT_FALSE(delegate->isAnotherInstanceRunning());
    EXPECT_FALSE(std::filesystem::is_symlink(lock));
    EXPECT_FALSE(fileExists(documents + "/elsewhere"));
    NSFileLock::Outcome outcome;
    EXPECT_FALSE(NSFileLock::lockWithPath(lock, outcome));
    EXPECT_EQ(outcome, NSFileLock::Outcome::heldElsewhere);
    application->terminate();
    EXPECT_EQ(application->exitStatus(), 0);
    EXPECT_TRUE(fileExists(saved));
}

TEST_F(LaunchDelegateTest, ADroppedCalendarIsImportedAndANoticeSaysWhatCameOfIt)
{
    auto delegate = launch();
    ASSERT_TRUE(delegate && delegate->eventStore());
    auto store = delegate->eventStore();
    std::size_t samples = store->events().size();
    std::string calendar = std::string(MIRELDA_SOURCE_DIR) + "/tests/Model/icalendar/rfc5545-todos.ics";

    EXPECT_TRUE(application->openURL(NSURL::fileURLWithPath(calendar)));
    EXPECT_EQ(store->events().size(), samples + 2);
    ASSERT_TRUE(delegate->importNotice());
    EXPECT_TRUE(delegate->importNotice()->isShown());
    EXPECT_EQ(delegate->importNotice()->message(),
              "Imported 2 to-dos from rfc5545-todos.ics: 2 new, 0 updated, 0 unchanged");
    // One step of Undo.
    EXPECT_EQ(application->undoManager()->undoMenuItemTitle(), "Undo Import");

    // Something else dropped: the notice says so, and nothing changes.
    TemporaryDirectory folder;
    writeFile(folder.file("notes.txt"), "Buy milk\n");
    EXPECT_TRUE(application->openURL(NSURL::fileURLWithPath(folder.file("notes.txt"))));
    EXPECT_EQ(delegate->importNotice()->message(), "notes.txt is not an iCalendar file; nothing was imported");
    EXPECT_EQ(store->events().size(), samples + 2);

    // Another start's command lines.
    auto again = application->runCommandLine({"--import", calendar});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 0);
    EXPECT_EQ(again->message, "Imported 2 to-dos from " + calendar + ": 0 new, 0 updated, 2 unchanged");
    auto exported = application->runCommandLine({"--export", folder.file("out.ics")});
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->status, 0) << exported->message;
    EXPECT_NE(readFile(folder.file("out.ics")).find("UID:20070313T123432Z-456553@example.com"), std::string::npos);
    // Files another start was asked to open with the window.
    auto opened = application->runCommandLine({"--", calendar});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 0);
    EXPECT_EQ(delegate->importNotice()->message(),
              "Imported 2 to-dos from rfc5545-todos.ics: 0 new, 0 updated, 2 unchanged");
    auto nonsense = application->runCommandLine({"--frobnicate"});
    ASSERT_TRUE(nonsense);
    EXPECT_EQ(nonsense->status, 2);
    application->terminate();
}

// Another start's --add-account (the task list it found) and --remove-account, done by the
// running instance: saved or removed here, said in a notice, the events left alone. The secret
// store is a keyring of the test's own.
TEST_F(LaunchDelegateTest, AnotherStartsAccountCommandsAreDoneHereAndLeaveTheEventsAlone)
{
    SecretServiceSession secrets{SecretServiceSession::Service::keyring};
    ASSERT_TRUE(secrets.isReady()) << secrets.failure();
    TemporaryDirectory configHome;
    ScopedEnvironment config{"XDG_CONFIG_HOME", configHome.path()};
    std::string accountFile = configHome.file("mirelda/account.plist");
    std::string stateFolder = dataHome.file("mirelda/sync");
    auto delegate = launch();
    ASSERT_TRUE(delegate && delegate->eventStore());
    std::size_t events = delegate->eventStore()->events().size();

    // The other start found the task list and kept the password.
    ASSERT_TRUE(ToDoSecretStore::storePassword("https://dav.example.org/", "ada", "right").succeeded());
    auto added = application->runCommandLine(
        {"--add-account=https://dav.example.org/", "--user=ada", "--calendar=https://dav.example.org/tasks/"});
    ASSERT_TRUE(added);
    EXPECT_EQ(added->status, 0) << added->message;
    EXPECT_EQ(added->message, "Added the account https://dav.example.org/ (ada)");
    ASSERT_TRUE(delegate->importNotice());
    EXPECT_EQ(delegate->importNotice()->message(), added->message);
    auto account = ToDoSyncAccount::readFromPath(accountFile).account;
    ASSERT_TRUE(account);
    EXPECT_EQ(*account, (ToDoSyncAccount{"https://dav.example.org/", std::string("ada"),
                                         std::string("https://dav.example.org/tasks/")}));

    struct Refusal {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    const Refusal refusals[] = {
        {{"--add-account=https://other.example.org/", "--calendar=https://other.example.org/tasks/"}, 1,
         "An account is already set up (https://dav.example.org/ (ada)): remove it first"},
        {{"--add-account=https://dav.example.org/", "--user=ada"}, 2, "without the task list"},
        {{"--add-account=http://dav.example.org/", "--calendar=http://dav.example.org/tasks/"}, 2, "plain http://"},
        {{"--remove-account", "--user=ada"}, 2, "--user goes with --add-account"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.arguments.front());
        auto reply = application->runCommandLine(refusal.arguments);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, refusal.status) << reply->message;
        EXPECT_NE(reply->message.find(refusal.says), std::string::npos) << reply->message;
        EXPECT_EQ(ToDoSyncAccount::readFromPath(accountFile).account, account);
    }

    std::filesystem::create_directories(stateFolder);
    writeFile(stateFolder + "/state.plist", "agreed values");
    auto removed = application->runCommandLine({"--remove-account"});
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->status, 0) << removed->message;
    EXPECT_EQ(removed->message, "Removed the account https://dav.example.org/ (ada); the events stay");
    EXPECT_FALSE(fileExists(accountFile));
    EXPECT_FALSE(fileExists(stateFolder));
    EXPECT_EQ(ToDoSecretStore::lookupPassword("https://dav.example.org/", "ada").outcome,
              ToDoSecretStore::Outcome::notFound);
    EXPECT_EQ(delegate->eventStore()->events().size(), events);
}
