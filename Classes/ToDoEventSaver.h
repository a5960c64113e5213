#pragma once
// Saves the store as it changes: every change that reaches the store is on disk within a second,
// a burst of changes coalesced into one write, and the main thread never waits for the disk.
//
// A save hands the writer thread a snapshot: the list of the store's events of that moment (the
// events themselves, not copies: nothing is held twice while nothing is saved). The writer
// serialises them, a few at a time under a lock, and writes the file atomically. The main thread
// changes an event only once it has left the store (an edit is a removal, the change and an
// insertion, and the removal is announced first): at the removal the saver freezes the event's
// values, under the same lock, for every save still to read it, which then writes those. One
// writer, one waiting snapshot: a newer snapshot replaces a waiting older one, so an older list
// never lands after a newer one. The main thread learns of finished saves on a timer that runs
// only while a save is out: with nothing changed, nothing runs. Snapshots are let go on the main
// thread, to which the events' teardown belongs.
//
// The file is guarded as the launch found it: a file that could not be read whole is kept aside
// before it is first replaced (setSetAsideReason), and a file that another program wrote since
// this one last read or wrote it is kept aside too ("changed-elsewhere"), never silently replaced.
//
// A save that fails is retried with back-off (1 s, doubling up to 30 s) and reported through the
// status handler, in words a user understands, until a save succeeds.

#include "NSObject.h"
#include "NSURL.h"
#include "ToDoEvent.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

struct NSNotification;
class NSTimer;
class ToDoEventStore;

class ToDoEventSaver : public NSObject {
public:
    ToDoEventSaver() = default;
    // Waits for the save in progress, if any; a waiting one is dropped (saveNow first to keep it).
    ~ToDoEventSaver() override;

    // A saver of the store's events to url, watching the store from now on. The file found at
    // url now is taken as the one this run read (or none).
    static std::shared_ptr<ToDoEventSaver> saverForStore(const std::shared_ptr<ToDoEventStore>& store, const NSURL& url);

    // The file at url could not be read whole: before the first save replaces it, it is moved
    // aside to "<name>.<reason>-<time>".
    void setSetAsideReason(std::optional<std::string> reason);
    // The events were read from another file (a copy kept aside, the saved file missing): the
    // first file written takes its mode, owner and group.
    void setAttributesFrom(std::optional<NSURL> url);

    // Seconds from a change to the save that takes it (later changes meanwhile join it).
    static constexpr double kSaveDelay = 0.25;
    // The retries after a failure wait this long, doubling up to kLongestRetryDelay.
    static constexpr double kFirstRetryDelay = 1.0;
    static constexpr double kLongestRetryDelay = 30.0;
    // How often the main thread looks for a finished save while one is out.
    static constexpr double kCompletionPollInterval = 0.05;

    // Changes the file does not hold yet (none written, or one failed).
    bool hasUnsavedChanges() const { return changedGeneration_ > savedGeneration_; }
    // The last save failed, and why in the user's words ("the disk is full"); cleared by a success.
    bool isFailing() const { return failureReason_.has_value(); }
    const std::optional<std::string>& failureReason() const { return failureReason_; }
    // Seconds until the next retry of a failed save.
    double retryDelay() const { return retryDelay_; }
    // Told on the main thread whenever a save fails or the first save after a failure succeeds.
    void setStatusHandler(std::function<void(ToDoEventSaver&)> handler) { statusHandler_ = std::move(handler); }
    // Files written so far (successful saves).
    std::size_t writeCount() const { return writeCount_; }

    // After a failure: tries again at once rather than at the back-off's time (the user asked).
    void retryNow();
    // Saves what the store holds now, on the writer thread, and waits for it: the termination
    // save. True when the file then holds the store's events; error names what failed (a failure
    // is logged in any case).
    bool saveNow(std::string* error = nullptr);
    // Waits until the writer has nothing to do, then takes in what it finished (tests).
    void waitUntilIdle();
    // Takes in the saves the writer finished: their outcome, the retry after a failure.
    void collectFinishedSaves();

    // The user's words for a failed write's errno: "the disk is full", "Mirelda may not write in
    // the folder /x", ...
    static std::string reasonForError(int code, const std::string& folder);

    // Runs pause on the writer thread once, after it has serialised the first few events of its
    // next save and let go of the lock: a test changes the store while a save reads it.
    void setWriterPauseForTesting(std::function<void()> pause);

private:
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedSeconds = 0;
        long modifiedNanoseconds = 0;
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };
    static std::optional<FileIdentity> identityOfFileAt(const std::string& path);

    struct Job {
        std::vector<std::shared_ptr<ToDoEvent>> events;
        // Events changed on the main thread since the snapshot: their values of that moment.
        std::unordered_map<const ToDoEvent*, ToDoEventValues> frozen;
        std::uint64_t generation = 0;
    };
    struct Outcome {
        std::uint64_t generation = 0;
        bool saved = false;
        std::string error;    // the failed step, the file and the system's reason
        std::string logLine;  // what the log says of the failure
        int code = 0;         // errno of the failure
        std::shared_ptr<Job> job;  // let go on the main thread
    };

    void storeDidChange(const NSNotification& notification);
    void freeze(const ToDoEventArray& events);
    void noteChange();
    // Hands the store's events to the writer now.
    void startSave();
    void schedule(double seconds);
    void startPolling();
    void take(const Outcome& outcome);
    void writerLoop();
    // On the writer thread: the file rules, then the write.
    Outcome write(Job& job);
    bool writeJob(Job& job, std::string* error, const std::optional<NSURL>& attributesFrom);

    std::weak_ptr<ToDoEventStore> store_;
    NSURL url_;
    std::uint64_t changedGeneration_ = 0;
    std::uint64_t handedGeneration_ = 0;
    std::uint64_t savedGeneration_ = 0;
    bool everSaved_ = false;
    bool finalSave_ = false;
    std::optional<std::string> failureReason_;
    double retryDelay_ = 0;
    std::size_t writeCount_ = 0;
    std::shared_ptr<NSTimer> saveTimer_;
    std::shared_ptr<NSTimer> pollTimer_;
    std::function<void(ToDoEventSaver&)> statusHandler_;

    // Shared with the writer thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::shared_ptr<Job> waiting_;
    std::shared_ptr<Job> writingJob_;
    std::function<void()> pauseForTesting_;
    bool stopping_ = false;
    std::vector<Outcome> outcomes_;
    std::thread thread_;

    // The file rules, read and written under mutex_ by the writer.
    std::optional<std::string> setAsideReason_;
    std::optional<NSURL> attributesFrom_;
    std::optional<FileIdentity> knownFile_;
};
