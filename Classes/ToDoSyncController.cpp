#include "ToDoSyncController.h"

#include "NSLocalizedString.h"
#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "NSProcessInfo.h"
#include "NSRunLoop.h"
#include "NSTimer.h"
#include "ToDoCalDAVSync.h"
#include "ToDoEventSaver.h"
#include "ToDoEventStore.h"
#include "ToDoSyncChangeTracker.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {
// How often the main thread looks for the outcome while a sync is out.
constexpr double kPollInterval = 0.1;
}  // namespace

// What the sync thread and the main thread share.
struct ToDoSyncController::Shared {
    std::mutex mutex;
    bool done = false;
    ToDoSyncRound round;
    std::optional<std::string> passwordProblem;
    std::thread thread;
    std::shared_ptr<ToDoCalDAVSync> engine;  // the one the round ran with
};

ToDoSyncController::~ToDoSyncController()
{
    if (engine_) engine_->cancel();
    if (shared_ && shared_->thread.joinable()) shared_->thread.join();
    if (timer_) timer_->invalidate();
    if (pollTimer_) pollTimer_->invalidate();
}

std::shared_ptr<ToDoSyncController> ToDoSyncController::controllerForStore(const std::shared_ptr<ToDoEventStore>& store,
                                                                           const std::shared_ptr<ToDoEventSaver>& saver,
                                                                           std::string accountPath,
                                                                           std::string stateFolder)
{
    auto controller = std::make_shared<ToDoSyncController>();
    controller->store_ = store;
    controller->saver_ = saver;
    controller->accountPath_ = std::move(accountPath);
    controller->stateFolder_ = std::move(stateFolder);
    controller->tracker_ = ToDoSyncChangeTracker::trackerForStore(store);
    if (store)
        NSNotificationCenter::defaultCenter().addObserver(controller, &ToDoSyncController::storeDidChange,
                                                          std::string(ToDoEventStoreDidChangeNotification), store);
    return controller;
}

std::shared_ptr<ToDoSyncController> ToDoSyncController::controllerForStore(const std::shared_ptr<ToDoEventStore>& store,
                                                                           const std::shared_ptr<ToDoEventSaver>& saver)
{
    return controllerForStore(store, saver, ToDoSyncAccount::defaultPath(), ToDoCalDAVSync::defaultStateFolder());
}

void ToDoSyncController::setPasswordProvider(PasswordProvider provider) { passwordProvider_ = std::move(provider); }

void ToDoSyncController::setSessionPassword(std::optional<std::string> password)
{
    sessionPassword_ = std::move(password);
    if (sessionPassword_ && passwordNeededBecause_) {
        passwordNeededBecause_.reset();
        postState();
    }
}

void ToDoSyncController::start()
{
    started_ = true;
    accountDidChange();
}

void ToDoSyncController::stop()
{
    started_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (engine_) engine_->cancel();
    if (shared_ && shared_->thread.joinable()) shared_->thread.join();
    if (pollTimer_) pollTimer_->invalidate();
    pollTimer_.reset();
    // What the interrupted sync did is merged again by the next one, with an engine of its own.
    shared_.reset();
    engine_.reset();
    for (auto* waiting : {&waitingForThisSync_, &waitingForNextSync_}) {
        auto completions = std::move(*waiting);
        waiting->clear();
        for (auto& completion : completions) completion(false, NSLocalizedString("The sync was stopped"));
    }
    if (syncing_) {
        syncing_ = false;
        postState();
    }
}

void ToDoSyncController::accountDidChange()
{
    auto reading = ToDoSyncAccount::readFromPath(accountPath_);
    if (reading.error) NSLog("Sync: " + *reading.error);
    if (reading.account != account_) {
        account_ = reading.account;
        engine_.reset();
        lastSyncDate_.reset();
        lastError_ = reading.error;
        lastMessage_.clear();
        passwordNeededBecause_.reset();
        postState();
    }
    if (!account_) {
        if (timer_) timer_->invalidate();
        timer_.reset();
        return;
    }
    if (started_) syncNow();
}

void ToDoSyncController::syncNow()
{
    if (!started_ || !account_) return;
    if (syncing_) {
        syncAgain_ = true;
        return;
    }
    startSync();
}

void ToDoSyncController::syncNow(std::function<void(bool, const std::string&)> completion)
{
    if (!started_ || !account_) {
        if (completion) completion(false, NSLocalizedString("No sync account is set up"));
        return;
    }
    if (completion) waitingForNextSync_.push_back(std::move(completion));
    syncNow();
}

void ToDoSyncController::storeDidChange(const NSNotification& notification)
{
    if (applying_) return;  // the sync's own changes
    if (!started_ || !account_) return;
    if (syncing_) {
        syncAgain_ = true;
        return;
    }
    // Changes meanwhile join the sync already due.
    double due = NSProcessInfo::systemUptime() + kDelayAfterChange;
    if (timer_ && timer_->isValid() && timer_->fireDate() <= due) return;
    schedule(kDelayAfterChange);
}

void ToDoSyncController::schedule(double seconds)
{
    if (timer_) timer_->invalidate();
    std::weak_ptr<ToDoSyncController> weak = std::static_pointer_cast<ToDoSyncController>(shared_from_this());
    timer_ = NSTimer::scheduledTimerWithTimeInterval(seconds, false, [weak](NSTimer&) {
        if (auto self = weak.lock()) {
            self->timer_.reset();
            self->syncNow();
        }
    });
}

void ToDoSyncController::startSync()
{
    auto store = store_.lock();
    if (!store || !account_) return;
    if (timer_) timer_->invalidate();
    timer_.reset();
    syncing_ = true;
    syncAgain_ = false;
    waitingForThisSync_ = std::move(waitingForNextSync_);
    waitingForNextSync_.clear();
    postState();

    auto shared = std::make_shared<Shared>();
    shared_ = shared;
    if (!engine_) engine_ = std::make_shared<ToDoCalDAVSync>(*account_, std::nullopt, stateFolder_);
    // A new engine is told every event; one that knows them, what changed since.
    auto snapshot = std::make_shared<ToDoSyncSnapshot>(tracker_->snapshot(!engine_->hasLocalEvents(), untrackedChangeTime_));
    shared->engine = engine_;
    // The password is asked on the sync's thread: a secret store may take a while to answer.
    shared->thread = std::thread([shared, snapshot, account = *account_, engine = engine_,
                                  sessionPassword = sessionPassword_, provider = passwordProvider_] {
        std::optional<std::string> problem;
        std::optional<std::string> password = sessionPassword;
        if (!password && account.userName && provider) {
            std::string error;
            password = provider(account, &error);
            if (!password && !error.empty()) problem = error;
        }
        ToDoSyncRound round;
        if (problem) {
            round.message = *problem;
        } else {
            engine->setPassword(password);
            round = engine->sync(*snapshot);
        }
        std::lock_guard lock(shared->mutex);
        shared->round = std::move(round);
        shared->passwordProblem = problem;
        shared->done = true;
    });
    std::weak_ptr<ToDoSyncController> weak = std::static_pointer_cast<ToDoSyncController>(shared_from_this());
    pollTimer_ = NSTimer::scheduledTimerWithTimeInterval(kPollInterval, true, [weak](NSTimer& timer) {
        auto self = weak.lock();
        if (!self || !self->shared_) {
            timer.invalidate();
            return;
        }
        {
            std::lock_guard lock(self->shared_->mutex);
            if (!self->shared_->done) return;
        }
        timer.invalidate();
        self->finishSync();
    });
}

void ToDoSyncController::finishSync()
{
    auto shared = shared_;
    if (!shared) return;
    if (shared->thread.joinable()) shared->thread.join();
    pollTimer_.reset();
    shared_.reset();
    ToDoSyncRound round = std::move(shared->round);
    if (shared->passwordProblem) passwordNeededBecause_ = shared->passwordProblem;

    bool recorded = true;
    std::string error;
    if (shared->engine != engine_) {
        // The account changed meanwhile: what the round found belongs to the old one.
        syncing_ = false;
        postState();
        waitingForNextSync_.insert(waitingForNextSync_.end(), waitingForThisSync_.begin(), waitingForThisSync_.end());
        waitingForThisSync_.clear();
        if (started_ && account_) schedule(0);
        return;
    }
    if (auto store = store_.lock()) {
        applying_ = true;
        tracker_->setApplyingSync(true);
        std::size_t changed = ToDoCalDAVSync::applyLocalChanges(round, *store);
        tracker_->setApplyingSync(false);
        applying_ = false;
        // Recorded as synced only once the events are on disk: a crash before leaves them to merge again.
        if (changed > 0) {
            if (auto saver = saver_.lock()) recorded = saver->saveNow(&error);
        }
        if (recorded && engine_) recorded = engine_->commit(round, &error);
    }
    syncing_ = false;
    if (!recorded) {
        lastError_ = NSLocalizedStringWithArgument("the sync could not be recorded: %s", error);
        NSLog("Sync: " + *lastError_);
    } else if (round.succeeded) {
        lastSyncDate_ = NSDate::date();
        lastError_.reset();
    } else {
        lastError_ = round.message;
        NSLog("Sync: " + round.message);
    }
    lastMessage_ = round.message;
    postState();
    auto completions = std::move(waitingForThisSync_);
    waitingForThisSync_.clear();
    for (auto& completion : completions) completion(round.succeeded && recorded, lastError_.value_or(round.message));
    if (!started_ || !account_) return;
    if (syncAgain_) {
        syncAgain_ = false;
        schedule(0);
    } else {
        schedule(round.succeeded && recorded ? kInterval : kRetryAfterFailure);
    }
}

void ToDoSyncController::postState()
{
    NSNotificationCenter::defaultCenter().postNotificationName(ToDoSyncControllerStateDidChangeNotification,
                                                               shared_from_this());
}

bool ToDoSyncController::waitUntilIdle(double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        NSRunLoop::mainRunLoop().fireDueTimers(NSProcessInfo::systemUptime());
        bool due = timer_ && timer_->isValid() &&
                   timer_->fireDate() <= NSProcessInfo::systemUptime() + kDelayAfterChange + 0.5;
        if (!syncing_ && !due) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
