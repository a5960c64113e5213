#pragma once
// The sync as the screens see it: the account, whether a sync runs, when the last one succeeded
// and why the last one failed, and what the screens ask of it (ToDoSyncStatusSource). The app
// delegate's source is the window's sync controller; a change of what it tells is announced by
// ToDoSyncControllerStateDidChangeNotification (ToDoSyncController.h), from whichever object.

#include "NSDate.h"
#include "ToDoSyncAccount.h"
#include "ToDoSyncAccountSetup.h"

#include <functional>
#include <optional>
#include <string>

struct ToDoSyncStatus {
    // None: no account is set up.
    std::optional<ToDoSyncAccount> account;
    bool syncing = false;
    std::optional<NSDate> lastSyncDate;
    // The last sync's failure in words; none once one succeeds.
    std::optional<std::string> lastError;
    // Why the password must be typed to sync (no secret store keeps it, and none was typed this
    // run); none when it need not be.
    std::optional<std::string> passwordNeededBecause;

    // The state in one line: "Syncing…", "Not synced: <reason>", "Synced just now", "Synced 2
    // minutes ago", "Synced 3 hours ago", "Synced on <date>", "Not synced yet"; empty without an
    // account.
    std::string line(const NSDate& now) const;
};

class ToDoSyncStatusSource {
public:
    virtual ~ToDoSyncStatusSource() = default;

    virtual ToDoSyncStatus syncStatus() const = 0;
    // Starts a sync unless one runs.
    virtual void syncNow() = 0;
    // The password for this run, typed where no secret store keeps it.
    virtual void setSessionPassword(const std::string& password) = 0;
    // Connects and saves the account, the network off the main thread; completion comes on the
    // main thread, with the outcome in words.
    virtual void addAccount(const std::string& serverURL, const std::optional<std::string>& userName,
                            const std::optional<std::string>& password,
                            std::function<void(const ToDoSyncAccountSetupResult&)> completion) = 0;
    // Stops syncing and forgets the account, its password and its sync state.
    virtual ToDoSyncAccountSetupResult removeAccount() = 0;
};
