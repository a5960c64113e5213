// The application delegate's side of the sync: the window's runner, and --sync here or for
// another start through the activation socket.

#include "MireldaAppDelegate.h"

#include "NSLocalizedString.h"
#include "ToDoCalDAVSync.h"
#include "ToDoEventSaver.h"
#include "ToDoEventStore.h"
#include "ToDoSecretStore.h"
#include "ToDoSyncAccount.h"
#include "ToDoSyncController.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// When the local changes nobody watched were made, at the latest: when the saved file was written.
NSDate untrackedChangeTime(const std::string& savedEventsPath)
{
    struct stat info {};
    if (stat(savedEventsPath.c_str(), &info) != 0) return NSDate::date();
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(info.st_mtim.tv_sec) +
                                                 static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

// The account's password from the secret store; none with error set where it could not be asked,
// none without error where the account has no user or the store keeps none for it.
std::optional<std::string> storedPassword(const ToDoSyncAccount& account, std::string* error)
{
    if (!account.userName) return std::nullopt;
    auto found = ToDoSecretStore::lookupPassword(account.serverURL, *account.userName);
    if (found.succeeded()) return found.password;
    if (error) {
        *error = found.hasNoSecretStore()
                     ? NSLocalizedStringWithArgument("no secret store keeps the password (%s)", found.reason)
                     : NSLocalizedStringWithArgument("the secret store keeps no password for %s", *account.userName);
    }
    return std::nullopt;
}

}  // namespace

void MireldaAppDelegate::startSync()
{
    if (!mainEventStore_ || !window_ || notSavingBecause_) return;
    syncController_ = ToDoSyncController::controllerForStore(mainEventStore_, saver_, ToDoSyncAccount::defaultPath(),
                                                             syncStateFolder());
    syncController_->setPasswordProvider(&storedPassword);
    syncController_->setUntrackedChangeTime(untrackedChangeTime(savedEventsURL().path()));
    syncController_->start();
}

UIApplicationCommandReply MireldaAppDelegate::runSyncCommand()
{
    // The window's runner syncs for another start, which waits for its line.
    if (syncController_) {
        auto promise = std::make_shared<std::promise<UIApplicationCommandReply>>();
        UIApplicationCommandReply reply;
        reply.later = std::make_shared<std::shared_future<UIApplicationCommandReply>>(promise->get_future().share());
        syncController_->syncNow([promise](bool succeeded, const std::string& message) {
            promise->set_value({succeeded ? 0 : 1, message});
        });
        return reply;
    }
    auto reading = ToDoSyncAccount::readDefault();
    if (reading.error) return {1, NSLocalizedStringWithArgument("Not synced: %s", *reading.error)};
    if (!reading.account)
        return {1, NSLocalizedString("Not synced: no account is set up (mirelda --add-account URL adds one)")};
    const ToDoSyncAccount& account = *reading.account;
    if (!account.calendarURL)
        return {1, NSLocalizedString("Not synced: the account has no task list yet; add it again")};
    if (!mainEventStore_ || notSavingBecause_)
        return {1, NSLocalizedStringWithArgument("Not synced: the saved events cannot be changed now (%s)",
                                                 notSavingBecause_.value_or("no events were loaded"))};
    if (showsSamplesForUnreadableFile())
        return {1, NSLocalizedStringWithArgument(
                       "Not synced: the saved events in %s could not be read; open Mirelda to see what it makes of them",
                       savedEventsURL().path())};
    // The sample events stand in for none: nothing of them goes to the server.
    if (showsSampleEvents_) mainEventStore_->setEvents(ToDoEventSet{});

    std::optional<std::string> password;
    if (account.userName) {
        std::string why;
        password = storedPassword(account, &why);
        if (!password) {
            if (!isatty(STDIN_FILENO)) return {1, NSLocalizedStringWithArgument("Not synced: %s, and no terminal to ask for it on", why)};
            password = readPasswordLine(NSLocalizedStringWithArgument(
                "Password for %s: ", *account.userName + " @ " + account.serverURL));
            if (!password || password->empty()) return {1, NSLocalizedString("Not synced: no password was given")};
        }
    }
    ToDoCalDAVSync engine(account, password, syncStateFolder());
    auto round = engine.sync(ToDoCalDAVSync::snapshotOfStore(*mainEventStore_, {},
                                                             untrackedChangeTime(savedEventsURL().path())));
    std::size_t changed = ToDoCalDAVSync::applyLocalChanges(round, *mainEventStore_);
    // The events are on disk before the sync is recorded: a crash between leaves them to merge again.
    std::string error;
    if ((changed > 0 || showsSampleEvents_) && saver_ && !saver_->saveNow(&error))
        return {1, NSLocalizedStringWithArgument("Not synced: the events could not be saved (%s)", error)};
    if (!engine.commit(round, &error))
        return {1, NSLocalizedStringWithArgument("Not synced: the sync could not be recorded (%s)", error)};
    if (!round.succeeded) return {1, NSLocalizedStringWithArgument("Not synced: %s", round.message)};
    return {0, round.message};
}
