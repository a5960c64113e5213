#pragma once
// Which of the store's events changed since the last sync was handed them, and when the person
// changed them: a sync then looks at those alone (a partial snapshot), so its cost follows the
// changes, not the list. The sync's own changes, applied through the store, are tracked too (the
// next snapshot tells the engine of them) but are no change of the person's.

#include "NSDate.h"
#include "NSObject.h"
#include "ToDoCalDAVSync.h"

#include <memory>
#include <string>
#include <unordered_map>

class ToDoEvent;
class ToDoEventStore;
struct NSNotification;

class ToDoSyncChangeTracker : public NSObject {
public:
    ToDoSyncChangeTracker() = default;

    static std::shared_ptr<ToDoSyncChangeTracker> trackerForStore(const std::shared_ptr<ToDoEventStore>& store);

    // While set, the store's changes are the sync's.
    void setApplyingSync(bool applying) { applyingSync_ = applying; }

    // Every event (complete), or those changed since the last snapshot and the UIDs removed;
    // either way with the change times known. What was tracked is then cleared.
    ToDoSyncSnapshot snapshot(bool complete, NSDate untrackedChangeTime);
    bool hasChanges() const { return !changed_.empty(); }

private:
    void storeDidChange(const NSNotification& notification);

    std::weak_ptr<ToDoEventStore> store_;
    // By UID: the event inserted last, or null where the last change removed it.
    std::unordered_map<std::string, std::shared_ptr<ToDoEvent>> changed_;
    std::unordered_map<std::string, NSDate> changeTimes_;
    bool applyingSync_ = false;
};
