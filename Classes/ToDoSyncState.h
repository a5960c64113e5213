#pragma once
// What the last syncs agreed on, per event (by UID): the server item's address and ETag, and the
// values both sides held then, in the form the sync compares (whole seconds, the server's time
// stamps left out); beside them the collection's sync token or ctag. Kept in the sync folder
// ($XDG_DATA_HOME/mirelda/sync/) as XML property lists written atomically: state.plist, and the
// items in 256 files by their UID's hash, so a sync that changes one item writes one small file.
// A file that cannot be read costs only what it held: those events are merged afresh.

#include "ToDoEvent.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct ToDoSyncItemState {
    std::string href;  // the item's path on the server
    std::optional<std::string> etag;
    ToDoEventValues base;  // in sync form (ToDoSyncState::syncForm)
};

class ToDoSyncState {
public:
    static constexpr std::size_t kShardCount = 256;

    explicit ToDoSyncState(std::string folder);

    // Reads the folder; nothing there is an empty state. False with error when a file could not
    // be read (what it held is then missing from the state; the rest is read).
    bool load(std::string* error = nullptr);
    // Writes what changed since the last load or save: the changed item files, then state.plist.
    bool save(std::string* error = nullptr);

    const std::string& calendarURL() const { return calendarURL_; }
    // Another task list: every item and token is dropped.
    void resetForCalendar(const std::string& calendarURL);
    const std::optional<std::string>& syncToken() const { return syncToken_; }
    const std::optional<std::string>& ctag() const { return ctag_; }
    void setSyncToken(std::optional<std::string> token);
    void setCtag(std::optional<std::string> ctag);

    std::size_t itemCount() const;
    // Every item, shard by shard.
    template <typename Visit> void forEachItem(Visit&& visit) const
    {
        for (const auto& shard : shards_)
            for (const auto& [uid, item] : shard) visit(uid, item);
    }
    const ToDoSyncItemState* item(const std::string& uid) const;
    // The UID of the item at href (a path), if known.
    std::optional<std::string> uidForHref(const std::string& href) const;
    void setItem(const std::string& uid, ToDoSyncItemState item);
    void removeItem(const std::string& uid);

    // The values as the sync compares and keeps them: the due date in whole seconds (what the
    // calendar holds), no category as none, and the iCalendar text without the time stamps every
    // writer makes anew (DTSTAMP, LAST-MODIFIED, COMPLETED's time); the UID is kept.
    static ToDoEventValues syncForm(const ToDoEventValues& values);
    // Field by field on the sync form (NaN priorities alike).
    static bool sameTitle(const ToDoEventValues& a, const ToDoEventValues& b) { return a.title == b.title; }
    static bool sameCategory(const ToDoEventValues& a, const ToDoEventValues& b);
    static bool sameDueDate(const ToDoEventValues& a, const ToDoEventValues& b);
    static bool samePriority(const ToDoEventValues& a, const ToDoEventValues& b);
    static bool sameProperties(const ToDoEventValues& a, const ToDoEventValues& b);
    static bool sameValues(const ToDoEventValues& a, const ToDoEventValues& b);

    static std::size_t shardOf(const std::string& uid);

private:
    std::string folder_;
    std::string calendarURL_;
    std::optional<std::string> syncToken_;
    std::optional<std::string> ctag_;
    std::array<std::unordered_map<std::string, ToDoSyncItemState>, kShardCount> shards_;
    std::unordered_map<std::string, std::string> uidByHref_;
    std::array<bool, kShardCount> dirtyShards_{};
    bool headDirty_ = false;
};
