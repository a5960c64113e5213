#include "ToDoEventSaver.h"

#include "NSLocalizedString.h"
#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "NSPropertyListSerialization.h"
#include "NSTimer.h"
#include "ToDoEventStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <cctype>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Why a saved file was kept aside before it was replaced: another program changed it.
constexpr const char* kChangedElsewhereReason = "changed-elsewhere";

// Whether the two paths name the same file (a kept copy that is a second link to the saved file).
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
}  // namespace

ToDoEventSaver::~ToDoEventSaver()
{
    if (saveTimer_) saveTimer_->invalidate();
    if (pollTimer_) pollTimer_->invalidate();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.reset();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<ToDoEventSaver> ToDoEventSaver::saverForStore(const std::shared_ptr<ToDoEventStore>& store,
                                                              const NSURL& url)
{
    auto saver = std::make_shared<ToDoEventSaver>();
    saver->store_ = store;
    saver->url_ = url;
    saver->knownFile_ = identityOfFileAt(url.path());
    if (store)
        NSNotificationCenter::defaultCenter().addObserver(saver, &ToDoEventSaver::storeDidChange,
                                                          std::string(ToDoEventStoreDidChangeNotification), store);
    return saver;
}

void ToDoEventSaver::setSetAsideReason(std::optional<std::string> reason)
{
    std::lock_guard lock(mutex_);
    setAsideReason_ = std::move(reason);
}

void ToDoEventSaver::setAttributesFrom(std::optional<NSURL> url)
{
    std::lock_guard lock(mutex_);
    attributesFrom_ = std::move(url);
}

// ---- the store's changes ----------------------------------------------------------------------

void ToDoEventSaver::storeDidChange(const NSNotification& notification)
{
    // An event leaves the store before its values change (an edit is a removal, the change and
    // an insertion): a save still reading the event it was handed gets the values of that moment.
    if (notification.userInfo) {
        auto entry = notification.userInfo->find(ToDoEventStoreChangeRemovalKey);
        if (entry != notification.userInfo->end())
            if (const auto* events = std::any_cast<ToDoEventArray>(&entry->second)) freeze(*events);
    }
    noteChange();
}

void ToDoEventSaver::freeze(const ToDoEventArray& events)
{
    std::lock_guard lock(mutex_);
    for (Job* job : {writingJob_.get(), waiting_.get()}) {
        if (!job) continue;
        for (const auto& event : events)
            if (event) job->frozen.try_emplace(event.get(), event->values());
    }
}

// ---- scheduling on the main thread ----------------------------------------------------------------

void ToDoEventSaver::noteChange()
{
    ++changedGeneration_;
    // While failing, the retry's back-off holds; otherwise the change is saved shortly.
    if (!saveTimer_) schedule(isFailing() ? retryDelay_ : kSaveDelay);
}

void ToDoEventSaver::schedule(double seconds)
{
    if (saveTimer_) saveTimer_->invalidate();
    std::weak_ptr<ToDoEventSaver> weakSelf = std::static_pointer_cast<ToDoEventSaver>(shared_from_this());
    saveTimer_ = NSTimer::scheduledTimerWithTimeInterval(seconds, false, [weakSelf](NSTimer&) {
        if (auto self = weakSelf.lock()) {
            self->saveTimer_.reset();
            self->startSave();
        }
    });
}

void ToDoEventSaver::startSave()
{
    if (!hasUnsavedChanges()) return;
    std::shared_ptr<Job> replaced;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // A snapshot still waiting is older than this one: it is dropped, never written after it.
        // It goes here, on the main thread, which the events' teardown belongs to.
        replaced = std::move(waiting_);
        waiting_ = std::make_shared<Job>();
        waiting_->generation = changedGeneration_;
        if (auto store = store_.lock()) waiting_->events.assign(store->events().begin(), store->events().end());
        if (!thread_.joinable()) thread_ = std::thread([this] { writerLoop(); });
    }
    handedGeneration_ = changedGeneration_;
    wake_.notify_one();
    startPolling();
}

void ToDoEventSaver::startPolling()
{
    if (pollTimer_) return;
    std::weak_ptr<ToDoEventSaver> weakSelf = std::static_pointer_cast<ToDoEventSaver>(shared_from_this());
    pollTimer_ = NSTimer::scheduledTimerWithTimeInterval(kCompletionPollInterval, true, [weakSelf](NSTimer&) {
        if (auto self = weakSelf.lock()) self->collectFinishedSaves();
    });
}

void ToDoEventSaver::collectFinishedSaves()
{
    std::vector<Outcome> outcomes;
    bool busy;
    {
        std::lock_guard lock(mutex_);
        outcomes.swap(outcomes_);
        busy = writingJob_ || waiting_;
    }
    if (!busy && pollTimer_) {
        pollTimer_->invalidate();
        pollTimer_.reset();
    }
    for (const auto& outcome : outcomes) take(outcome);
}

void ToDoEventSaver::take(const Outcome& outcome)
{
    if (outcome.saved) {
        ++writeCount_;
        everSaved_ = true;
        savedGeneration_ = std::max(savedGeneration_, outcome.generation);
        if (failureReason_) {
            NSLog(NSLocalizedStringWithArgument("Events saved to %s again", url_.path()));
            failureReason_.reset();
            retryDelay_ = 0;
            if (statusHandler_) statusHandler_(*this);
        }
        // Changes made while this one was written are saved in their turn.
        if (hasUnsavedChanges() && !saveTimer_ && handedGeneration_ < changedGeneration_) schedule(kSaveDelay);
        return;
    }
    std::string folder = url_.path().substr(0, url_.path().find_last_of('/') == std::string::npos ? 0 : url_.path().find_last_of('/'));
    std::string reason = reasonForError(outcome.code, folder);
    // One line when saving starts to fail and whenever the reason changes, not one per retry.
    if (failureReason_ != reason || finalSave_) NSLog(outcome.logLine);
    failureReason_ = reason;
    retryDelay_ = retryDelay_ == 0 ? kFirstRetryDelay : std::min(retryDelay_ * 2, kLongestRetryDelay);
    // The retry writes whatever the store holds then.
    if (changedGeneration_ <= savedGeneration_) changedGeneration_ = savedGeneration_ + 1;
    schedule(retryDelay_);
    if (statusHandler_) statusHandler_(*this);
}

void ToDoEventSaver::retryNow()
{
    if (hasUnsavedChanges()) schedule(0);
}

bool ToDoEventSaver::saveNow(std::string* error)
{
    if (saveTimer_) {
        saveTimer_->invalidate();
        saveTimer_.reset();
    }
    // A run that changed nothing still writes once, so that the file exists and is its own.
    if (!hasUnsavedChanges() && everSaved_) {
        waitUntilIdle();
        if (!hasUnsavedChanges()) return true;
    }
    if (!everSaved_ && !hasUnsavedChanges()) ++changedGeneration_;
    std::uint64_t wanted = changedGeneration_;
    finalSave_ = true;  // its failure is logged even when an earlier one was, for the same reason
    startSave();
    std::optional<Outcome> last;
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return !writingJob_ && !waiting_; });
        for (const auto& outcome : outcomes_)
            if (outcome.generation == wanted) last = outcome;
    }
    // The outcome is taken in, but no retry is left behind: the caller decides what comes next.
    collectFinishedSaves();
    finalSave_ = false;
    if (saveTimer_) {
        saveTimer_->invalidate();
        saveTimer_.reset();
    }
    if (last && last->saved) return true;
    if (error) *error = last ? last->error : NSLocalizedString("the save did not run");
    return false;
}

void ToDoEventSaver::waitUntilIdle()
{
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return !writingJob_ && !waiting_; });
    }
    collectFinishedSaves();
}

// ---- the writer thread ----------------------------------------------------------------------------

void ToDoEventSaver::writerLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || waiting_; });
        if (stopping_) break;
        writingJob_ = std::move(waiting_);
        lock.unlock();
        Outcome outcome = write(*writingJob_);
        lock.lock();
        // The job's events are let go on the main thread, with the outcome.
        outcome.job = std::move(writingJob_);
        outcomes_.push_back(std::move(outcome));
        finished_.notify_all();
    }
    finished_.notify_all();
}

ToDoEventSaver::Outcome ToDoEventSaver::write(Job& job)
{
    Outcome outcome;
    outcome.generation = job.generation;
    std::optional<std::string> setAsideReason;
    std::optional<FileIdentity> known;
    std::optional<NSURL> attributesFrom;
    {
        std::lock_guard lock(mutex_);
        setAsideReason = setAsideReason_;
        known = knownFile_;
        attributesFrom = attributesFrom_;
    }
    const std::string path = url_.path();
    auto present = identityOfFileAt(path);
    bool changedElsewhere = present && present != known;
    std::optional<std::string> reason = setAsideReason;
    if (!reason && changedElsewhere) reason = kChangedElsewhereReason;

    std::optional<std::string> keptAs;
    if (reason && present) {
        std::string error;
        keptAs = ToDoEventStore::setAsideFileAtURL(url_, *reason, &error);
        if (!keptAs) {
            // Replacing the file now would destroy what could not be read; leave it as it is.
            outcome.code = errno;
            outcome.error = error;
            outcome.logLine = NSLocalizedStringWithArgument("Events not saved: %s", error);
            return outcome;
        }
    }
    std::string error;
    if (writeJob(job, &error, attributesFrom)) {
        if (keptAs && setAsideReason)
            NSLog(NSLocalizedStringWithArguments("%1$s could not be read in full; its contents are kept in %2$s",
                                                 {path, *keptAs}));
        else if (keptAs)
            NSLog(NSLocalizedStringWithArguments("%1$s was changed by another program; that version is kept in %2$s",
                                                 {path, *keptAs}));
        std::lock_guard lock(mutex_);
        setAsideReason_.reset();
        attributesFrom_.reset();
        knownFile_ = identityOfFileAt(path);
        outcome.saved = true;
        return outcome;
    }
    outcome.code = errno;
    outcome.error = error;
    outcome.logLine = NSLocalizedStringWithArguments("Events not saved to %1$s: %2$s", {path, error});
    // The original is still at its name, so its second name goes: the next save (or launch) keeps
    // it aside again. A copy, or a new file in place after all (its folder's flush failed), stays.
    if (keptAs && sameFile(*keptAs, path)) unlink(keptAs->c_str());
    return outcome;
}

bool ToDoEventSaver::writeJob(Job& job, std::string* error, const std::optional<NSURL>& attributesFrom)
{
    // The events are read under the lock, a few at a time: an event the main thread is about to
    // change is frozen first (freeze), under the same lock, and then read from its frozen values.
    constexpr std::size_t kEventsPerLock = 64;
    std::size_t done = 0;
    return NSPropertyListSerialization::writeToURL(
        [&](NSPropertyListXML::Writer& writer) {
            writer.beginArray();
            while (done < job.events.size()) {
                std::unique_lock lock(mutex_);
                std::size_t end = std::min(job.events.size(), done + kEventsPerLock);
                bool anyFrozen = !job.frozen.empty();
                for (; done < end; ++done) {
                    const ToDoEvent* event = job.events[done].get();
                    if (!event) continue;
                    auto frozen = anyFrozen ? job.frozen.find(event) : job.frozen.end();
                    if (frozen != job.frozen.end())
                        frozen->second.writeDictionaryRepresentation(writer);
                    else
                        event->writeDictionaryRepresentation(writer);
                }
                if (done == end && pauseForTesting_ && done >= 1 && done <= kEventsPerLock) {
                    auto pause = std::exchange(pauseForTesting_, nullptr);
                    lock.unlock();
                    pause();
                }
            }
            writer.endArray();
        },
        256 + job.events.size() * 320, url_, error, attributesFrom);  // a saved event takes about 270 bytes
}

void ToDoEventSaver::setWriterPauseForTesting(std::function<void()> pause)
{
    std::lock_guard lock(mutex_);
    pauseForTesting_ = std::move(pause);
}

std::optional<ToDoEventSaver::FileIdentity> ToDoEventSaver::identityOfFileAt(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec),
                        info.st_mtim.tv_nsec};
}

std::string ToDoEventSaver::reasonForError(int code, const std::string& folder)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT: return NSLocalizedString("the disk is full");
    case EACCES:
    case EPERM: return NSLocalizedStringWithArgument("it may not write in the folder %s", folder);
    case EROFS: return NSLocalizedStringWithArgument("the folder %s is read-only", folder);
    case ENOENT:
    case ENOTDIR: return NSLocalizedStringWithArgument("the folder %s is missing", folder);
    case EIO: return NSLocalizedString("the disk reported an error");
    case EFBIG: return NSLocalizedString("the list is too large to save");
    case ENOMEM: return NSLocalizedString("there is not enough memory");
    default: {
        std::string text = std::strerror(code);
        if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return text;
    }
    }
}
