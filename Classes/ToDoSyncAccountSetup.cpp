#include "ToDoSyncAccountSetup.h"

#include "NSLocalizedString.h"
#include "ToDoSecretStore.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// 127.0.0.0/8 written as four decimal numbers, nothing else.
bool isLoopbackIPv4(const std::string& host)
{
    int parts = 0;
    std::size_t at = 0;
    int first = -1;
    while (at <= host.size()) {
        std::size_t end = host.find('.', at);
        if (end == std::string::npos) end = host.size();
        std::string part = host.substr(at, end - at);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](unsigned char c) {
                return std::isdigit(c);
            }))
            return false;
        int number = std::stoi(part);
        if (number > 255) return false;
        if (parts == 0) first = number;
        ++parts;
        at = end + 1;
    }
    return parts == 4 && first == 127;
}

bool isLoopbackHost(std::string host)
{
    host = lowercased(host);
    if (!host.empty() && host.back() == '.') host.pop_back();
    return host == "localhost" || host == "[::1]" || isLoopbackIPv4(host);
}

std::string accountNamed(const ToDoSyncAccount& account) { return ToDoSyncAccountSetup::describe(account); }

bool sameAccount(const ToDoSyncAccount& a, const ToDoSyncAccount& b)
{
    return a.serverURL == b.serverURL && a.userName == b.userName;
}

ToDoSyncAccountSetupResult failed(std::string message)
{
    ToDoSyncAccountSetupResult result;
    result.message = std::move(message);
    return result;
}

// Removes the sync state; true when none is left.
bool removeState(const std::string& stateFolder, std::string& error)
{
    std::error_code code;
    std::filesystem::remove_all(stateFolder, code);
    if (!code) return true;
    error = stateFolder + ": " + code.message();
    return false;
}

}  // namespace

std::optional<std::string> ToDoSyncAccountSetup::problemWithServerURL(const std::string& url)
{
    if (url.empty()) return NSLocalizedString("no server URL was given");
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return NSLocalizedString("the server URL holds a space or a control character");
    std::string lower = lowercased(url);
    bool plain = lower.starts_with("http://");
    if (!plain && !lower.starts_with("https://"))
        return NSLocalizedString("the server URL must begin with https:// (or http:// for a server on this machine)");
    std::string rest = url.substr(plain ? 7 : 8);
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string::npos)
        return NSLocalizedString(
            "the server URL may not hold a user name or password: give the user name on its own, and the password "
            "when asked");
    // The host, without its port ("[::1]:5232", "dav.example.org:8443").
    std::string host = authority;
    if (host.starts_with("[")) {
        std::size_t close = host.find(']');
        if (close == std::string::npos) return NSLocalizedString("the server URL names no host");
        std::string after = host.substr(close + 1);
        if (!after.empty() && after.front() != ':') return NSLocalizedString("the server URL names no host");
        host = host.substr(0, close + 1);
    } else if (std::size_t colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty() || host == "[]") return NSLocalizedString("the server URL names no host");
    if (plain && !isLoopbackHost(host))
        return NSLocalizedString(
            "plain http:// is only for a server on this machine (localhost, 127.0.0.1, [::1]): use https://");
    return std::nullopt;
}

std::string ToDoSyncAccountSetup::describe(const ToDoSyncAccount& account)
{
    return account.userName ? account.serverURL + " (" + *account.userName + ")" : account.serverURL;
}

ToDoSyncAccountSetupResult ToDoSyncAccountSetup::connect(const std::string& serverURL,
                                                         const std::optional<std::string>& userName,
                                                         const std::optional<std::string>& password,
                                                         const Discovery& discovery)
{
    ToDoSyncAccount account{serverURL, userName, std::nullopt};
    if (auto problem = problemWithServerURL(serverURL))
        return failed(NSLocalizedStringWithArgument("Could not connect to %s", accountNamed(account)) + ": " + *problem);
    ToDoCalDAVDiscovery found = discovery(account, password);
    if (!found.succeeded())
        return failed(NSLocalizedStringWithArgument("Could not connect to %s", accountNamed(account)) + ": " +
                      (found.error.empty() ? NSLocalizedString("the server gave no task list") : found.error));
    ToDoSyncAccountSetupResult result;
    result.succeeded = true;
    result.account = found.account;
    // What the person typed names the account, whatever discovery went through.
    result.account->serverURL = serverURL;
    result.account->userName = userName;
    result.message = NSLocalizedStringWithArgument("Connected to %s", accountNamed(*result.account));
    if (!userName || !password) {
        // No password to keep: a server without authentication.
        result.passwordKept = true;
        return result;
    }
    ToDoSecretStore::Result stored = ToDoSecretStore::storePassword(serverURL, *userName, *password);
    result.passwordKept = stored.succeeded();
    if (!result.passwordKept) {
        result.passwordNote = NSLocalizedStringWithArgument(
            "the password is not kept (%s): Mirelda asks for it when it syncs", stored.reason);
        result.message += "; " + result.passwordNote;
    }
    return result;
}

std::optional<std::string> ToDoSyncAccountSetup::refusalToAdd(const std::string& serverURL,
                                                              const std::optional<std::string>& userName,
                                                              const std::string& accountPath)
{
    ToDoSyncAccountReading existing = ToDoSyncAccount::readFromPath(accountPath);
    if (!existing.account || sameAccount(*existing.account, ToDoSyncAccount{serverURL, userName, std::nullopt}))
        return std::nullopt;
    return NSLocalizedStringWithArgument("An account is already set up (%s): remove it first",
                                         accountNamed(*existing.account));
}

ToDoSyncAccountSetupResult ToDoSyncAccountSetup::save(const ToDoSyncAccount& account, const std::string& accountPath,
                                                      const std::string& stateFolder)
{
    // A file that holds no usable account is replaced: it has nothing else to keep.
    if (auto refusal = refusalToAdd(account.serverURL, account.userName, accountPath)) return failed(*refusal);
    ToDoSyncAccountReading existing = ToDoSyncAccount::readFromPath(accountPath);
    bool again = existing.account.has_value();
    // The sync state describes the task list it was made with; against another it would read as
    // every event deleted there.
    if (!existing.account || existing.account->calendarURL != account.calendarURL) {
        std::string error;
        if (!removeState(stateFolder, error))
            return failed(NSLocalizedString("The account could not be saved") + ": " + error);
    }
    std::string error;
    if (!account.writeToPath(accountPath, &error))
        return failed(NSLocalizedString("The account could not be saved") + ": " + error);
    ToDoSyncAccountSetupResult result;
    result.succeeded = true;
    result.account = account;
    result.passwordKept = true;
    result.message = NSLocalizedStringWithArgument(again ? "Updated the account %s" : "Added the account %s",
                                                   accountNamed(account));
    return result;
}

ToDoSyncAccountSetupResult ToDoSyncAccountSetup::remove(const std::string& accountPath, const std::string& stateFolder)
{
    ToDoSyncAccountReading existing = ToDoSyncAccount::readFromPath(accountPath);
    std::string note;
    if (existing.account && existing.account->userName) {
        ToDoSecretStore::Result cleared =
            ToDoSecretStore::clearPassword(existing.account->serverURL, *existing.account->userName);
        if (!cleared.succeeded())
            note = "; " + NSLocalizedStringWithArgument("its password could not be removed from the secret store (%s)",
                                                        cleared.reason);
    }
    std::string error;
    if (!removeState(stateFolder, error))
        return failed(NSLocalizedString("The account could not be removed") + ": " + error);
    if (!ToDoSyncAccount::removeAtPath(accountPath, &error))
        return failed(NSLocalizedString("The account could not be removed") + ": " + error);
    ToDoSyncAccountSetupResult result;
    result.succeeded = true;
    result.passwordKept = false;
    if (!existing.account && !existing.error) {
        result.message = NSLocalizedString("There is no account to remove");
        return result;
    }
    result.message = existing.account
                         ? NSLocalizedStringWithArgument("Removed the account %s; the events stay", accountNamed(*existing.account))
                         : NSLocalizedString("Removed the account file, which held no usable account; the events stay");
    result.message += note;
    return result;
}
