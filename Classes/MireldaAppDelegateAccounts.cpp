// The application delegate's side of the sync account: --add-account and --remove-account, here
// or for another start through the activation socket.

#include "MireldaAppDelegate.h"

#include "NSLocalizedString.h"
#include "ToDoCalDAVSync.h"
#include "ToDoSyncAccount.h"
#include "ToDoSyncAccountSetup.h"
#include "ToDoSyncController.h"
#include "UIApplication.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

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
    if (!syncController_) return;
    syncController_->start();  // reads the account again
}
