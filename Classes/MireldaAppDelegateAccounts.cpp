// The application delegate's side of the sync account: --add-account and --remove-account, here
// or for another start through the activation socket.

#include "MireldaAppDelegate.h"

#include "CategoriesViewController.h"
#include "NSLocalizedString.h"
#include "NSNotificationCenter.h"
#include "NSTimer.h"
#include "ToDoSecretStore.h"
#include "ToDoSyncController.h"
#include "UINavigationController.h"
#include "ToDoCalDAVSync.h"
#include "ToDoSyncAccount.h"
#include "ToDoSyncAccountSetup.h"
#include "ToDoSyncController.h"
#include "UIApplication.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

// One line of standard input, without its line break; none at its end. On a terminal the
// question is asked on standard error and what is typed is not echoed.
std::optional<std::string> MireldaAppDelegate::readPasswordLine(const std::string& question)
{
    bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::fputs(question.c_str(), stderr);
        std::fflush(stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    } else {
        terminal = false;
    }
    std::string line;
    bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!read && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}


std::string MireldaAppDelegate::syncStateFolder() { return ToDoCalDAVSync::defaultStateFolder(); }

bool MireldaAppDelegate::connectAccountFromCommandLine(UIApplication& application)
{
    auto refuse = [&](int status, const std::string& message) {
        printReply({status, message});
        anotherInstanceRunning_ = true;  // nothing was loaded, and nothing is saved
        application.setExitStatus(status);
        application.terminate();
        return false;
    };
    if (auto refusal = ToDoSyncAccountSetup::refusalToAdd(commandLine_.serverURL(), commandLine_.userName(),
                                                          ToDoSyncAccount::defaultPath()))
        return refuse(1, *refusal);
    std::optional<std::string> password;
    if (commandLine_.userName()) {
        password = readPasswordLine(NSLocalizedStringWithArgument("Password for %s: ",
                                                                  *commandLine_.userName() + " @ " +
                                                                      commandLine_.serverURL()));
        if (!password || password->empty())
            return refuse(2, "mirelda: --user " + *commandLine_.userName() +
                                 " needs the password on standard input, one line");
    }
    ToDoSyncAccountSetupResult connected = ToDoSyncAccountSetup::connect(
        commandLine_.serverURL(), commandLine_.userName(), password,
        [](const ToDoSyncAccount& account, const std::optional<std::string>& typed) {
            return ToDoCalDAVSync::discover(account, typed);
        });
    if (!connected.succeeded) return refuse(1, connected.message);
    commandLine_.setCalendarURL(connected.account->calendarURL.value_or(""));
    accountPasswordNote_ = connected.passwordNote;
    return true;
}

UIApplicationCommandReply MireldaAppDelegate::runAccountCommand(const MireldaCommandLine& command)
{
    using Action = MireldaCommandLine::Action;
    if (command.action() == Action::addAccount) {
        if (!command.calendarURL() || command.calendarURL()->empty())
            return {2, "--add-account came without the task list its discovery found"};
        ToDoSyncAccount account{command.serverURL(), command.userName(), *command.calendarURL()};
        ToDoSyncAccountSetupResult saved =
            ToDoSyncAccountSetup::save(account, ToDoSyncAccount::defaultPath(), syncStateFolder());
        if (!saved.succeeded) return {1, saved.message};
        syncAccountDidChange();
        return {0, saved.message};
    }
    // A sync under way would write the state being removed.
    willRemoveSyncAccount();
    ToDoSyncAccountSetupResult removed = ToDoSyncAccountSetup::remove(ToDoSyncAccount::defaultPath(), syncStateFolder());
    syncAccountDidChange();
    return {removed.succeeded ? 0 : 1, removed.message};
}

void MireldaAppDelegate::willRemoveSyncAccount()
{
    if (syncController_) syncController_->stop();
}

void MireldaAppDelegate::syncAccountDidChange()
{
    if (syncController_) syncController_->start();  // reads the account again
    // The screens follow, with a runner or without.
    NSNotificationCenter::defaultCenter().postNotificationName(ToDoSyncControllerStateDidChangeNotification, nullptr);
}

void MireldaAppDelegate::showSyncOnRootScreen()
{
    if (!window_ || !navigationController_ || navigationController_->viewControllers().empty()) return;
    if (auto root = std::dynamic_pointer_cast<CategoriesViewController>(navigationController_->viewControllers().front()))
        root->setSyncSource(std::static_pointer_cast<MireldaAppDelegate>(shared_from_this()));
}

// ---- the sync, as the screens see it --------------------------------------------------------------

ToDoSyncStatus MireldaAppDelegate::syncStatus() const
{
    ToDoSyncStatus status;
    if (!syncController_) {
        status.account = ToDoSyncAccount::readFromPath(ToDoSyncAccount::defaultPath()).account;
        return status;
    }
    status.account = syncController_->account();
    status.syncing = syncController_->isSyncing();
    status.lastSyncDate = syncController_->lastSyncDate();
    status.lastError = syncController_->lastError();
    status.passwordNeededBecause = syncController_->passwordNeededBecause();
    return status;
}

void MireldaAppDelegate::syncNow()
{
    if (syncController_) syncController_->syncNow();
}

void MireldaAppDelegate::setSessionPassword(const std::string& password)
{
    if (syncController_) syncController_->setSessionPassword(password);
}

namespace {

// A connection made on a thread of its own, its outcome taken in on the main thread.
struct PendingConnection {
    std::mutex mutex;
    std::optional<ToDoSyncAccountSetupResult> result;
    std::shared_ptr<NSTimer> poll;
};

}  // namespace

void MireldaAppDelegate::addAccount(const std::string& serverURL, const std::optional<std::string>& userName,
                                    const std::optional<std::string>& password,
                                    std::function<void(const ToDoSyncAccountSetupResult&)> completion)
{
    if (auto refusal = ToDoSyncAccountSetup::refusalToAdd(serverURL, userName, ToDoSyncAccount::defaultPath())) {
        completion({false, *refusal, std::nullopt, false, ""});
        return;
    }
    auto pending = std::make_shared<PendingConnection>();
    // The network may take its time: the window goes on meanwhile. Should the app end first, the
    // thread ends with it, having saved nothing.
    std::thread([pending, serverURL, userName, password] {
        ToDoSyncAccountSetupResult connected = ToDoSyncAccountSetup::connect(
            serverURL, userName, password, [](const ToDoSyncAccount& account, const std::optional<std::string>& typed) {
                return ToDoCalDAVSync::discover(account, typed);
            });
        std::lock_guard lock(pending->mutex);
        pending->result = std::move(connected);
    }).detach();
    std::weak_ptr<MireldaAppDelegate> weak = std::static_pointer_cast<MireldaAppDelegate>(shared_from_this());
    pending->poll = NSTimer::scheduledTimerWithTimeInterval(
        0.05, true, [pending, weak, password, completion = std::move(completion)](NSTimer& timer) {
            std::optional<ToDoSyncAccountSetupResult> connected;
            {
                std::lock_guard lock(pending->mutex);
                connected = pending->result;
            }
            if (!connected) return;
            timer.invalidate();
            pending->poll.reset();
            auto self = weak.lock();
            if (!self) return;
            if (!connected->succeeded) {
                completion(*connected);
                return;
            }
            ToDoSyncAccountSetupResult saved =
                ToDoSyncAccountSetup::save(*connected->account, ToDoSyncAccount::defaultPath(), syncStateFolder());
            if (saved.succeeded) {
                // No secret store keeps it: this run syncs with the password typed.
                if (!connected->passwordKept && password) self->setSessionPassword(*password);
                saved.passwordKept = connected->passwordKept;
                saved.passwordNote = connected->passwordNote;
                if (!saved.passwordNote.empty()) saved.message += "; " + saved.passwordNote;
                self->syncAccountDidChange();
            }
            completion(saved);
        });
}

ToDoSyncAccountSetupResult MireldaAppDelegate::removeAccount()
{
    willRemoveSyncAccount();
    ToDoSyncAccountSetupResult removed = ToDoSyncAccountSetup::remove(ToDoSyncAccount::defaultPath(), syncStateFolder());
    syncAccountDidChange();
    return removed;
}
