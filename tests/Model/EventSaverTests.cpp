// Saving as changes happen: each kind of change on disk within a second, a burst coalesced into
// a few writes, a held-back writer never publishing an older list after a newer one, changes made
// while a save reads the events left to the next save, a failing
// disk reported in the user's words and retried with back-off until a save succeeds, a file
// changed by another program kept aside, and nothing scheduled while nothing changes.

#include "NSFileSystem.h"
#include "NSProcessInfo.h"
#include "NSRunLoop.h"
#include "TestSupport.h"
#include "ToDoEventSaver.h"
#include "ToDoEventStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using mirelda::test::readFile;
using mirelda::test::TemporaryDirectory;
using mirelda::test::writeFile;

namespace {

const NSDate kMonday = NSDate::dateWithTimeIntervalSince1970(1798362000);  // 2026-12-27 09:00 UTC

struct FileSystemSwap {
    explicit FileSystemSwap(std::shared_ptr<NSFileSystem> replacement)
    {
        NSFileSystem::setDefaultFileSystem(std::move(replacement));
    }
    ~FileSystemSwap() { NSFileSystem::setDefaultFileSystem(nullptr); }
};

// Fails every file creation with the error given, as a full disk or a locked folder would.
class FailingDisk : public NSFileSystem {
public:
    explicit FailingDisk(int code) : code_(code) {}
    int openat(int dirfd, const char* path, int flags, mode_t mode) override
    {
        if (flags & O_CREAT) {
            errno = code_;
            return -1;
        }
        return NSFileSystem::openat(dirfd, path, flags, mode);
    }

private:
    int code_;
};

// Holds the first write back until released, and records how many events each published file
// (each rename over the target) held.
class HeldWriter : public NSFileSystem {
public:
    ssize_t write(int fd, const void* buffer, std::size_t count) override
    {
        {
            std::unique_lock lock(mutex_);
            if (!heldOnce_) {
                heldOnce_ = true;
                holding_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return !holding_; });
            }
        }
        return NSFileSystem::write(fd, buffer, count);
    }
    int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) override
    {
        // The temporary file is complete here: count what it publishes.
        std::string folder = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(olddirfd)).string();
        auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(NSURL::fileURLWithPath(folder + "/" + oldpath));
        {
            std::lock_guard lock(mutex_);
            published_.push_back(events ? events->size() : 0);
        }
        return NSFileSystem::renameat(olddirfd, oldpath, newdirfd, newpath);
    }
    void waitUntilHolding()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return holding_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    std::vector<std::size_t> published()
    {
        std::lock_guard lock(mutex_);
        return published_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool heldOnce_ = false;
    bool holding_ = false;
    std::vector<std::size_t> published_;
};

class EventSaverTest : public ::testing::Test {
protected:
    NSRunLoop runLoop;  // the test's own main run loop: its timers go with it
    void SetUp() override
    {
        NSProcessInfo::setManualUptimeForTesting(1000.0);
        NSRunLoop::setMainRunLoop(&runLoop);
        store = std::make_shared<ToDoEventStore>();
        ToDoEventSet events;
        for (const char* title : {"Pay rent", "Buy milk"}) events.insert(ToDoEvent::initWithTitle(title, kMonday));
        store->setEvents(std::move(events));
        saver = ToDoEventSaver::saverForStore(store, url);
    }
    void TearDown() override
    {
        saver.reset();
        runLoop.invalidateAllTimers();
        NSRunLoop::setMainRunLoop(nullptr);
        NSProcessInfo::setManualUptimeForTesting(std::nullopt);
    }

    // Lets the clock run in steps of 10 ms, firing the timers due; the writer runs in real time.
    void advance(double seconds)
    {
        // In steps of at most 10 ms, the last one what is left: a thousand steps of 1 ms are a second.
        for (double left = seconds; left > 1e-9; left -= 0.01) {
            NSProcessInfo::advanceManualUptime(std::min(left, 0.01));
            NSRunLoop::mainRunLoop().fireDueTimers(NSProcessInfo::systemUptime());
        }
    }
    // The clock past the save delay, then the writer's work taken in.
    void settle()
    {
        advance(ToDoEventSaver::kSaveDelay + 0.02);
        saver->waitUntilIdle();
    }
    std::multiset<std::string> titlesOnDisk() const
    {
        std::multiset<std::string> titles;
        if (auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(url))
            for (const auto& e : *events) titles.insert(e->title());
        return titles;
    }
    std::shared_ptr<ToDoEvent> member(const std::string& title) const
    {
        for (const auto& e : store->events())
            if (e->title() == title) return e;
        return nullptr;
    }
    std::vector<std::string> asideFiles(const std::string& reason) const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename().string().rfind("SavedEvents.plist." + reason + "-", 0) == 0)
                found.push_back(entry.path().string());
        return found;
    }

    TemporaryDirectory folder;
    NSURL url = NSURL::fileURLWithPath(folder.file("SavedEvents.plist"));
    std::shared_ptr<ToDoEventStore> store;
    std::shared_ptr<ToDoEventSaver> saver;
};

TEST_F(EventSaverTest, EveryKindOfChangeIsOnDiskWithinASecond)
{
    using Titles = std::multiset<std::string>;
    struct Step {
        const char* name;
        std::function<void()> change;
        Titles expected;
    };
    const Step steps[] = {
        {"an addition", [&] { store->addEvent(ToDoEvent::initWithTitle("Call mum", kMonday)); },
         Titles{"Pay rent", "Buy milk", "Call mum"}},
        {"a removal", [&] { store->removeEvent(member("Buy milk")); }, Titles{"Pay rent", "Call mum"}},
        {"an editor's save (out, changed, back in)",
         [&] {
             auto event = member("Pay rent");
             store->removeEvent(event);
             event->setTitle("Pay the rent");
             store->addEvent(event);
         },
         Titles{"Pay the rent", "Call mum"}},
        {"a new event's save (removal of what is not held, then the addition)",
         [&] {
             auto fresh = ToDoEvent::initWithTitle("Water plants", kMonday);
             store->removeEvent(fresh);
             store->addEvent(fresh);
         },
         Titles{"Pay the rent", "Call mum", "Water plants"}},
        {"an addition of an ID already held keeps the held event",
         [&] {
             auto twin = ToDoEvent::initWithTitle("Not kept", kMonday);
             twin->setUniqueID(member("Call mum")->uniqueID());
             store->addEvent(twin);
         },
         Titles{"Pay the rent", "Call mum", "Water plants"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        std::size_t writes = saver->writeCount();
        step.change();
        EXPECT_TRUE(saver->hasUnsavedChanges());
        advance(ToDoEventSaver::kSaveDelay - 0.05);
        saver->waitUntilIdle();
        EXPECT_EQ(saver->writeCount(), writes) << "saved before the delay";
        settle();
        EXPECT_EQ(saver->writeCount(), writes + 1);
        EXPECT_FALSE(saver->hasUnsavedChanges());
        EXPECT_EQ(titlesOnDisk(), step.expected);
    }
    // The file's values are the events' own.
    auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(url);
    ASSERT_TRUE(events);
    for (const auto& e : *events) EXPECT_EQ(e->dueDate(), kMonday);
}

TEST_F(EventSaverTest, ABurstOfChangesIsCoalescedIntoAFewWrites)
{
    for (int i = 0; i < 1000; ++i) {
        store->addEvent(ToDoEvent::initWithTitle("Event " + std::to_string(i), kMonday));
        advance(0.001);
    }
    settle();
    EXPECT_LE(saver->writeCount(), 6u);
    EXPECT_GE(saver->writeCount(), 1u);
    EXPECT_EQ(titlesOnDisk().size(), 1002u);
}

TEST_F(EventSaverTest, AHeldBackWriterNeverPublishesAnOlderListAfterANewerOne)
{
    auto disk = std::make_shared<HeldWriter>();
    FileSystemSwap swap(disk);
    store->addEvent(ToDoEvent::initWithTitle("Third", kMonday));
    advance(ToDoEventSaver::kSaveDelay + 0.02);
    disk->waitUntilHolding();  // the list of three is being written, and waits

    store->addEvent(ToDoEvent::initWithTitle("Fourth", kMonday));
    advance(ToDoEventSaver::kSaveDelay + 0.02);  // four events wait for the writer
    store->addEvent(ToDoEvent::initWithTitle("Fifth", kMonday));
    advance(ToDoEventSaver::kSaveDelay + 0.02);  // five take their place
    EXPECT_TRUE(saver->hasUnsavedChanges());

    disk->release();
    saver->waitUntilIdle();
    EXPECT_EQ(disk->published(), (std::vector<std::size_t>{3, 5}));
    EXPECT_EQ(titlesOnDisk().size(), 5u);
    EXPECT_FALSE(saver->hasUnsavedChanges());
    EXPECT_EQ(saver->writeCount(), 2u);
}

TEST_F(EventSaverTest, ChangesWhileASaveReadsTheEventsWaitForTheNextSave)
{
    for (int i = 0; i < 300; ++i) store->addEvent(ToDoEvent::initWithTitle("Event " + std::to_string(i), kMonday));
    settle();
    // The next save stops after its first few events; meanwhile every event is edited as the
    // editor saves (out, changed, back in), one is deleted and one added.
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false, resume = false;
    saver->setWriterPauseForTesting([&] {
        std::unique_lock lock(mutex);
        paused = true;
        changed.notify_all();
        changed.wait(lock, [&] { return resume; });
    });
    store->addEvent(ToDoEvent::initWithTitle("Before the save", kMonday));
    advance(ToDoEventSaver::kSaveDelay + 0.02);
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return paused; });
    }
    ToDoEventArray all(store->events().begin(), store->events().end());
    for (const auto& event : all) {
        store->removeEvent(event);
        event->setTitle(event->title() + " (edited)");
        event->setCompleted(true);
        store->addEvent(event);
    }
    store->removeEvent(member("Pay rent (edited)"));
    store->addEvent(ToDoEvent::initWithTitle("After the save", kMonday));
    {
        std::lock_guard lock(mutex);
        resume = true;
        changed.notify_all();
    }
    saver->waitUntilIdle();
    // The file is the list of the moment the save began, whole.
    auto titles = titlesOnDisk();
    EXPECT_EQ(titles.size(), 303u);
    EXPECT_EQ(titles.count("Pay rent"), 1u);
    EXPECT_EQ(titles.count("Before the save"), 1u);
    EXPECT_EQ(titles.count("After the save"), 0u);
    for (const auto& title : titles) EXPECT_EQ(title.find("(edited)"), std::string::npos) << title;

    // The next save has every change.
    settle();
    titles = titlesOnDisk();
    EXPECT_EQ(titles.size(), 303u);
    EXPECT_EQ(titles.count("Pay rent (edited)"), 0u);
    EXPECT_EQ(titles.count("After the save"), 1u);
    EXPECT_EQ(titles.count("Before the save (edited)"), 1u);
}

TEST_F(EventSaverTest, AFailingDiskIsReportedAndRetriedWithBackOffUntilASaveSucceeds)
{
    std::vector<std::string> statuses;
    saver->setStatusHandler([&](ToDoEventSaver& s) { statuses.push_back(s.failureReason().value_or("saved")); });
    {
        FileSystemSwap swap(std::make_shared<FailingDisk>(ENOSPC));
        store->addEvent(ToDoEvent::initWithTitle("Call mum", kMonday));
        settle();
        EXPECT_TRUE(saver->isFailing());
        EXPECT_EQ(saver->failureReason(), std::optional<std::string>("the disk is full"));
        EXPECT_EQ(statuses, (std::vector<std::string>{"the disk is full"}));
        EXPECT_DOUBLE_EQ(saver->retryDelay(), ToDoEventSaver::kFirstRetryDelay);
        // The retries wait longer each time.
        for (double delay : {1.0, 2.0, 4.0}) {
            advance(delay - 0.05);
            saver->waitUntilIdle();
            EXPECT_DOUBLE_EQ(saver->retryDelay(), delay) << "retried early";
            advance(0.1);
            saver->waitUntilIdle();
            EXPECT_DOUBLE_EQ(saver->retryDelay(), delay * 2);
        }
        EXPECT_TRUE(saver->hasUnsavedChanges());
        EXPECT_FALSE(mirelda::test::fileExists(url.path()));
    }
    // The disk has room again: the next retry saves and the failure is over.
    advance(8.05);
    saver->waitUntilIdle();
    EXPECT_FALSE(saver->isFailing());
    EXPECT_FALSE(saver->hasUnsavedChanges());
    EXPECT_EQ(statuses.back(), "saved");
    EXPECT_EQ(titlesOnDisk(), (std::multiset<std::string>{"Pay rent", "Buy milk", "Call mum"}));
    EXPECT_FALSE(NSRunLoop::mainRunLoop().nextTimerFireDate()) << "a timer left behind";
}

TEST_F(EventSaverTest, FailuresAreToldInWordsAUserUnderstands)
{
    struct Case {
        int code;
        const char* reason;
    };
    const Case cases[] = {
        {ENOSPC, "the disk is full"},
        {EDQUOT, "the disk is full"},
        {EACCES, "it may not write in the folder /home/ann/.local/share/mirelda"},
        {EROFS, "the folder /home/ann/.local/share/mirelda is read-only"},
        {EIO, "the disk reported an error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToDoEventSaver::reasonForError(c.code, "/home/ann/.local/share/mirelda"), c.reason);
}

TEST_F(EventSaverTest, TheTerminationSaveWaitsForTheWriterAndReportsFailure)
{
    store->addEvent(ToDoEvent::initWithTitle("Call mum", kMonday));
    EXPECT_TRUE(saver->saveNow());  // no timer needed
    EXPECT_EQ(titlesOnDisk().size(), 3u);
    EXPECT_FALSE(NSRunLoop::mainRunLoop().nextTimerFireDate());

    FileSystemSwap swap(std::make_shared<FailingDisk>(EACCES));
    store->removeEvent(member("Call mum"));
    std::string error;
    EXPECT_FALSE(saver->saveNow(&error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_EQ(titlesOnDisk().size(), 3u);  // the previous file stays whole
    EXPECT_FALSE(NSRunLoop::mainRunLoop().nextTimerFireDate()) << "no retry after the last save";
}

TEST_F(EventSaverTest, NothingRunsWhileNothingChanges)
{
    EXPECT_FALSE(NSRunLoop::mainRunLoop().nextTimerFireDate());
    store->addEvent(ToDoEvent::initWithTitle("Call mum", kMonday));
    settle();
    advance(0.2);  // the watch for the finished save ends
    EXPECT_FALSE(NSRunLoop::mainRunLoop().nextTimerFireDate());
    std::size_t writes = saver->writeCount();
    advance(5);
    saver->waitUntilIdle();
    EXPECT_EQ(saver->writeCount(), writes);
}

TEST_F(EventSaverTest, AFileAnotherProgramWroteIsKeptAsideNotOverwritten)
{
    store->addEvent(ToDoEvent::initWithTitle("Call mum", kMonday));
    settle();
    EXPECT_TRUE(asideFiles("changed-elsewhere").empty()) << "its own file is no other program's";

    const std::string theirs = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array/>\n</plist>\n";
    writeFile(url.path() + ".new", theirs);
    std::filesystem::rename(url.path() + ".new", url.path());
    store->removeEvent(member("Call mum"));
    settle();
    auto kept = asideFiles("changed-elsewhere");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), theirs);
    EXPECT_EQ(titlesOnDisk(), (std::multiset<std::string>{"Pay rent", "Buy milk"}));

    // The next save replaces its own file as usual.
    store->addEvent(ToDoEvent::initWithTitle("Water plants", kMonday));
    settle();
    EXPECT_EQ(asideFiles("changed-elsewhere").size(), 1u);
    EXPECT_EQ(titlesOnDisk().size(), 3u);
}

}  // namespace
