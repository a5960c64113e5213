#pragma once
// The one CalDAV account the events are synced with: the server's address as the user typed it,
// the user name (none for a server without authentication) and the task list (a calendar
// collection holding to-dos) found on it. Kept in $XDG_CONFIG_HOME/mirelda/account.plist (by
// default ~/.config/mirelda/account.plist), an XML property list written atomically. The password
// is never part of it: it lives in the desktop's secret store.

#include <optional>
#include <string>

struct ToDoSyncAccountReading;

struct ToDoSyncAccount {
    // As typed ("https://dav.example.org/", "http://127.0.0.1:5232/"): discovery starts there.
    std::string serverURL;
    // None: no authentication is sent.
    std::optional<std::string> userName;
    // The task list's absolute URL, once discovery found or made it.
    std::optional<std::string> calendarURL;

    bool operator==(const ToDoSyncAccount&) const = default;

    // $XDG_CONFIG_HOME/mirelda/account.plist; a relative or empty XDG_CONFIG_HOME is ignored, as
    // the XDG rules ask, giving ~/.config. The folder is not made here.
    static std::string defaultPath();

    // What the account file holds.
    static ToDoSyncAccountReading readFromPath(const std::string& path);
    static ToDoSyncAccountReading readDefault();

    // Writes the account atomically (its folder made, private to the user, when missing); false
    // with error (when given) naming the step, the file and the reason. The old file stays whole
    // on failure.
    bool writeToPath(const std::string& path, std::string* error = nullptr) const;
    bool writeDefault(std::string* error = nullptr) const { return writeToPath(defaultPath(), error); }

    // Removes the account file; true when none is left there (none was there counts).
    static bool removeAtPath(const std::string& path, std::string* error = nullptr);
};

// What reading the account file found.
struct ToDoSyncAccountReading {
    std::optional<ToDoSyncAccount> account;
    // Set when a file is there but holds no account that can be used (unreadable, no dictionary,
    // no server URL): the file and the reason, in words. No file is neither.
    std::optional<std::string> error;
};
