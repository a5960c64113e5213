#pragma once
// Connecting and forgetting the sync account, as the command line (--add-account,
// --remove-account) and the Accounts screen both do it.
//
// Adding is two halves. The first (connect) checks the server's URL, runs the discovery that finds
// or makes the task list (the network: it may take long, so the window runs it off the main
// thread) and keeps the password in the secret store. The second (save) writes the account file.
// Another start of Mirelda that finds the window running does the first half itself and hands the
// account to the window, which does the second: the password never leaves the process it was
// typed into but for the secret store.
//
// One account at a time: adding another server's or user's account while one is set up is
// refused (remove it first); adding the same one again replaces its password, and keeps its sync
// state only while the task list stays the same, since that state describes the list it was made
// with. Removing drops the account file, its password and the sync state; the events stay.

#include "ToDoCalDAVSync.h"
#include "ToDoSyncAccount.h"

#include <functional>
#include <optional>
#include <string>

struct ToDoSyncAccountSetupResult {
    bool succeeded = false;
    // One line for the user: what was done, or why not.
    std::string message;
    // The account connected (with its task list) or saved.
    std::optional<ToDoSyncAccount> account;
    // False where no secret store kept the password: the app then asks for it when it syncs.
    bool passwordKept = false;
    // Why not, where it was not ("the password is not kept (…): Mirelda asks for it when it syncs");
    // also at the end of message.
    std::string passwordNote;
};

class ToDoSyncAccountSetup {
public:
    using Discovery = std::function<ToDoCalDAVDiscovery(const ToDoSyncAccount&, const std::optional<std::string>&)>;

    // What is wrong with a server's URL, in words; none for a URL Mirelda may connect to:
    // https://, or http:// to this machine (localhost, 127.x.x.x, [::1]) only, with a host and no
    // user name or password in it.
    static std::optional<std::string> problemWithServerURL(const std::string& url);

    // Why the account at serverURL for userName may not be added where accountPath holds
    // another one ("An account is already set up (…): remove it first"); none where it may.
    static std::optional<std::string> refusalToAdd(const std::string& serverURL, const std::optional<std::string>& userName,
                                                   const std::string& accountPath);

    // The first half: the URL checked, the task list found through discovery, the password (for a
    // user) kept in the secret store. A session without a secret store still connects, and says
    // that the password is asked for when Mirelda syncs.
    static ToDoSyncAccountSetupResult connect(const std::string& serverURL, const std::optional<std::string>& userName,
                                              const std::optional<std::string>& password, const Discovery& discovery);

    // The second half: the account written to accountPath, unless another account is set up there.
    // A task list other than the one the sync state in stateFolder was made with drops that state.
    static ToDoSyncAccountSetupResult save(const ToDoSyncAccount& account, const std::string& accountPath,
                                           const std::string& stateFolder);

    // Forgets the account in accountPath: its password, the file and the sync state in stateFolder.
    // No account is no failure. A password the secret store could not remove is said, and the rest
    // is removed all the same.
    static ToDoSyncAccountSetupResult remove(const std::string& accountPath, const std::string& stateFolder);

    // "https://dav.example.org/ as ada": how the account is named in messages.
    static std::string describe(const ToDoSyncAccount& account);
};
