#include "ToDoSyncChangeTracker.h"

#include "NSNotificationCenter.h"
#include "ToDoEventStore.h"

std::shared_ptr<ToDoSyncChangeTracker> ToDoSyncChangeTracker::trackerForStore(const std::shared_ptr<ToDoEventStore>& store)
{
    auto tracker = std::make_shared<ToDoSyncChangeTracker>();
    tracker->store_ = store;
    if (store)
        NSNotificationCenter::defaultCenter().addObserver(tracker, &ToDoSyncChangeTracker::storeDidChange,
                                                          std::string(ToDoEventStoreDidChangeNotification), store);
    return tracker;
}

void ToDoSyncChangeTracker::storeDidChange(const NSNotification& notification)
{
    if (!notification.userInfo) return;
    auto eventsUnder = [&](const char* key) -> const ToDoEventArray* {
        auto entry = notification.userInfo->find(key);
        if (entry == notification.userInfo->end()) return nullptr;
        return std::any_cast<ToDoEventArray>(&entry->second);
    };
    if (const auto* removed = eventsUnder(ToDoEventStoreChangeRemovalKey)) {
        for (const auto& event : *removed)
            if (event) changed_[event->uid()] = nullptr;
    }
    if (const auto* inserted = eventsUnder(ToDoEventStoreChangeInsertionKey)) {
        NSDate now = NSDate::date();
        for (const auto& event : *inserted) {
            if (!event) continue;
            std::string uid = event->uid();
            if (!applyingSync_) changeTimes_[uid] = now;
            changed_[uid] = event;
        }
    }
}

ToDoSyncSnapshot ToDoSyncChangeTracker::snapshot(bool complete, NSDate untrackedChangeTime)
{
    auto store = store_.lock();
    ToDoSyncSnapshot snapshot;
    if (!store) return snapshot;
    if (complete) {
        snapshot = ToDoCalDAVSync::snapshotOfStore(*store, changeTimes_, untrackedChangeTime);
    } else {
        snapshot.complete = false;
        snapshot.changeTimes = changeTimes_;
        snapshot.defaultChangeTime = untrackedChangeTime;
        for (const auto& [uid, event] : changed_) {
            if (event && store->events().count(event)) snapshot.events.push_back(event->values());
            else snapshot.removedUids.push_back(uid);
        }
    }
    changed_.clear();
    return snapshot;
}
