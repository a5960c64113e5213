#pragma once
// Two-way sync of the events with a CalDAV task list (RFC 4791), one account at a time.
//
// Discovery (RFC 6764, RFC 4791): the server's /.well-known/caldav, then the URL as typed; the
// principal (current-user-principal), its calendar-home-set; with no user name and a 401 to the
// principal lookup, the URL itself is the home. Under the home the first collection whose
// supported-calendar-component-set has VTODO is the task list; with none, one named "Mirelda" is
// made with MKCALENDAR, so a second device finds that one and makes no other.
//
// A sync (runs on any thread but the caller's main one need not wait for it):
//   - the server's changes since the last sync: sync-collection (RFC 6578) where offered, else
//     the collection's getctag and the items' ETags, so one change among many moves one item;
//   - per event (identity: its UID), a three-way merge against the values both sides last agreed
//     on (kept in the sync folder with the item's ETag): a field changed on one side takes that
//     side's value; both sides' different fields are merged and written with If-Match; the same
//     field changed on both takes the later change (the item's LAST-MODIFIED against the local
//     change time), and the other side's version is kept as a copy titled "… (changed elsewhere)";
//     a 412 fetches the item again and merges again;
//   - a deletion on one side of an event unchanged on the other deletes it on both; an event
//     deleted on one side and edited on the other is kept;
//   - what the local side has to change is handed back to the caller, who applies it (through the
//     store, on its main thread) and makes it durable before commit() records the agreed state,
//     so a sync interrupted at any point is completed by the next one, nothing lost or doubled.

#include "NSDate.h"
#include "ToDoEvent.h"
#include "ToDoSyncAccount.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class ToDoEventStore;

struct ToDoCalDAVDiscovery {
    // The account with its calendarURL, when discovery found or made the task list.
    std::optional<ToDoSyncAccount> account;
    // Why not, in words ("the server refused the user name or password").
    std::string error;
    bool succeeded() const { return account.has_value(); }
};

// What the local side of a sync looks like: every event's values (UID included), and when each
// was last changed where that is known (others count as changed at defaultChangeTime).
// A complete snapshot holds every event; a partial one only those changed since the last
// snapshot given to the same engine, and the UIDs removed since (ToDoSyncChangeTracker makes
// them), so a sync's cost follows the changes rather than the list.
struct ToDoSyncSnapshot {
    bool complete = true;
    std::vector<ToDoEventValues> events;
    std::vector<std::string> removedUids;
    std::unordered_map<std::string, NSDate> changeTimes;
    NSDate defaultChangeTime;
};

// One change the local side has to make, by UID.
struct ToDoSyncLocalChange {
    enum class Kind { insert, update, remove };
    Kind kind = Kind::update;
    std::string uid;
    // The new values (insert, update).
    ToDoEventValues values;
    // The values the snapshot had (update, remove): a caller whose event changed since the
    // snapshot keeps its own later edits over these fields (rebaseValues).
    std::optional<ToDoEventValues> snapshotValues;
};

// What a sync did, and what the caller is to apply.
struct ToDoSyncRound {
    bool succeeded = false;
    // One line for the user: what happened, or why the sync failed ("could not reach ...").
    std::string message;
    std::vector<ToDoSyncLocalChange> localChanges;
    std::size_t uploaded = 0;        // items written to the server
    std::size_t deletedRemotely = 0;  // items deleted on the server
    std::size_t downloaded = 0;      // items fetched from it
    std::size_t copies = 0;          // "(changed elsewhere)" copies made

    struct PendingState;
    std::shared_ptr<PendingState> pending;  // what commit() records
};

class ToDoCalDAVSync {
public:
    // Limits and waits of the connection; tests shorten them.
    struct Options {
        double connectTimeout = 15;
        // A response that sends nothing for this long is given up.
        double stallTimeout = 60;
        std::size_t maximumResponseBytes = std::size_t{256} << 20;
        // False: the server's sync-collection is not used even where offered (the getctag path).
        bool useSyncCollection = true;
    };

    // Finds (or makes) the account's task list. password is none for a server without
    // authentication (or a user name without a password: the server then says no).
    static ToDoCalDAVDiscovery discover(const ToDoSyncAccount& account, const std::optional<std::string>& password);
    static ToDoCalDAVDiscovery discover(const ToDoSyncAccount& account, const std::optional<std::string>& password,
                                        const Options& options);

    // $XDG_DATA_HOME/mirelda/sync (default ~/.local/share/mirelda/sync).
    static std::string defaultStateFolder();

    // An engine for the account (which has its calendarURL) keeping its state in stateFolder.
    ToDoCalDAVSync(ToDoSyncAccount account, std::optional<std::string> password, std::string stateFolder,
                   Options options);
    ToDoCalDAVSync(ToDoSyncAccount account, std::optional<std::string> password, std::string stateFolder);
    ~ToDoCalDAVSync();
    ToDoCalDAVSync(const ToDoCalDAVSync&) = delete;
    ToDoCalDAVSync& operator=(const ToDoCalDAVSync&) = delete;

    const ToDoSyncAccount& account() const;

    // The password for the syncs from now on (on the thread that syncs, between syncs).
    void setPassword(std::optional<std::string> password);

    // Ends the sync under way soon (from any thread), as an interruption; later syncs as well.
    void cancel();

    // Whether the engine holds the local events of an earlier snapshot, so a partial one will do.
    bool hasLocalEvents() const;

    // One sync against the server. The local changes it hands back are to be applied and made
    // durable, then commit()ted; a round not committed is as if the sync had been interrupted.
    ToDoSyncRound sync(const ToDoSyncSnapshot& local);
    // Records the state the round agreed on, atomically. False with error when it could not be
    // written (the next sync then merges again, losing nothing).
    bool commit(const ToDoSyncRound& round, std::string* error = nullptr);

    // The values a caller's event should take for a local change made while its event had moved
    // on since the snapshot: each field the caller did not change since takes the change's value,
    // each it did keeps the caller's.
    static ToDoEventValues rebaseValues(const ToDoEventValues& current, const ToDoEventValues& snapshot,
                                        const ToDoEventValues& change);

    // The store's events as the local side of a sync.
    static ToDoSyncSnapshot snapshotOfStore(const ToDoEventStore& store,
                                            const std::unordered_map<std::string, NSDate>& changeTimes,
                                            NSDate defaultChangeTime);
    // Makes the round's local changes through the store's undoable operations, as one step of its
    // undo manager named "Sync" (lists, undo and the autosave follow as for a person's change). An
    // event changed since the snapshot keeps its later edits (rebaseValues); one removed since is
    // not brought back, and one to be removed that was edited since stays. How many events changed.
    static std::size_t applyLocalChanges(const ToDoSyncRound& round, ToDoEventStore& store);

    // The words a copy's title gets: "Title (changed elsewhere)".
    static std::string titleOfCopy(const std::string& title);

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};
