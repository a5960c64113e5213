#pragma once
// Keeps the store in sync with the account while the window runs: a sync at launch, one a few
// seconds after each change of the store, and one every few minutes, each on a thread of its own
// so the window never waits for the network. What a sync brings is applied through the store on
// the main thread (so lists, undo and the autosave follow as for a user's change), saved, and only
// then recorded as synced. Without a network the app works as without an account; the next sync
// that reaches the server sends everything.
//
// Its state (syncing or not, the last sync, the last error in words) is announced by
// ToDoSyncControllerStateDidChangeNotification on the main thread whenever it changes.

#include "NSDate.h"
#include "NSObject.h"
#include "ToDoSyncAccount.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr char ToDoSyncControllerStateDidChangeNotification[] = "ToDoSyncControllerStateDidChangeNotification";

class NSTimer;
class ToDoEventSaver;
class ToDoEventStore;
class ToDoCalDAVSync;
class ToDoSyncChangeTracker;
struct NSNotification;
struct ToDoSyncRound;

class ToDoSyncController : public NSObject {
public:
    ToDoSyncController() = default;
    ~ToDoSyncController() override;

    // Seconds from a change of the store to the sync that sends it (later changes meanwhile join it).
    static constexpr double kDelayAfterChange = 3;
    // Seconds between syncs while nothing changes, and after a failure.
    static constexpr double kInterval = 300;
    static constexpr double kRetryAfterFailure = 60;

    // Syncs the store (saved by saver) with the account in accountPath, state in stateFolder.
    // Nothing runs until start().
    static std::shared_ptr<ToDoSyncController> controllerForStore(
        const std::shared_ptr<ToDoEventStore>& store, const std::shared_ptr<ToDoEventSaver>& saver,
        std::string accountPath, std::string stateFolder);
    // The same with the default account file and sync folder.
    static std::shared_ptr<ToDoSyncController> controllerForStore(const std::shared_ptr<ToDoEventStore>& store,
                                                                  const std::shared_ptr<ToDoEventSaver>& saver);

    // Where the password comes from: by default the desktop's secret store. None means none is
    // known (a server without authentication needs none); error, when set, says why it could
    // not be asked ("no secret store is running").
    using PasswordProvider =
        std::function<std::optional<std::string>(const ToDoSyncAccount&, std::string* error)>;
    void setPasswordProvider(PasswordProvider provider);
    // A password typed for this run (no secret store keeps it): used before the provider's.
    void setSessionPassword(std::optional<std::string> password);
    // Why a password must be typed before a sync can succeed (the provider had no store to ask,
    // and none was typed); none when it need not.
    const std::optional<std::string>& passwordNeededBecause() const { return passwordNeededBecause_; }
    // When the local changes made before this run (which the controller did not see) count as
    // made, for a conflict with the server's: by default the start. The app gives its saved
    // file's modification time.
    void setUntrackedChangeTime(NSDate date) { untrackedChangeTime_ = date; }

    // Reads the account and, when there is one, syncs now and keeps syncing.
    void start();
    // Waits for a sync under way, then stops everything (before the app terminates).
    void stop();
    // The account file changed (added, removed, its task list found): read again, sync when any.
    void accountDidChange();

    // Starts a sync now unless one is running (then another follows it).
    void syncNow();
    // The same, and completion (on the main thread) once a sync that began after this call ends:
    // whether it succeeded, and its line. Without an account, at once.
    void syncNow(std::function<void(bool succeeded, const std::string& message)> completion);

    bool hasAccount() const { return account_.has_value(); }
    const std::optional<ToDoSyncAccount>& account() const { return account_; }
    bool isSyncing() const { return syncing_; }
    const std::optional<NSDate>& lastSyncDate() const { return lastSyncDate_; }
    // The last sync's failure in words; none once a sync succeeds.
    const std::optional<std::string>& lastError() const { return lastError_; }
    // The last sync's line ("Synced: 2 received, 1 sent").
    const std::string& lastMessage() const { return lastMessage_; }

    // Runs the main loop until no sync is running or due before deadline (tests).
    bool waitUntilIdle(double seconds);

private:
    struct Shared;
    void storeDidChange(const NSNotification& notification);
    void schedule(double seconds);
    void startSync();
    void finishSync();
    void postState();

    std::weak_ptr<ToDoEventStore> store_;
    std::weak_ptr<ToDoEventSaver> saver_;
    std::string accountPath_;
    std::string stateFolder_;
    PasswordProvider passwordProvider_;
    std::optional<ToDoSyncAccount> account_;
    std::shared_ptr<ToDoCalDAVSync> engine_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<NSTimer> timer_;
    bool started_ = false;
    bool syncing_ = false;
    bool syncAgain_ = false;
    std::optional<NSDate> lastSyncDate_;
    std::optional<std::string> lastError_;
    std::string lastMessage_;
    std::optional<std::string> sessionPassword_;
    std::optional<std::string> passwordNeededBecause_;
    NSDate untrackedChangeTime_ = NSDate::date();
    std::shared_ptr<ToDoSyncChangeTracker> tracker_;
    std::shared_ptr<NSTimer> pollTimer_;
    bool applying_ = false;
    using Completion = std::function<void(bool, const std::string&)>;
    std::vector<Completion> waitingForNextSync_;
    std::vector<Completion> waitingForThisSync_;
};
