#pragma once
// One Mirelda data folder syncing as the app does: its saved events, its sync state, a sync
// that applies what it brings through the store, saves the file, then records the state.

#include "TestSupport.h"
#include "ToDoCalDAVSync.h"
#include "ToDoEventStore.h"
#include "ToDoSyncChangeTracker.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace mirelda::test {

class SyncDevice {
public:
    SyncDevice(ToDoSyncAccount account, std::optional<std::string> password,
               ToDoCalDAVSync::Options options = {}, std::string folder = {})
        : account_(std::move(account)), password_(std::move(password)), options_(options),
          folder_(folder.empty() ? own_.path() : folder)
    {
        auto read = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(eventsPath()));
        store_ = read ? read : std::make_shared<ToDoEventStore>();
        tracker_ = ToDoSyncChangeTracker::trackerForStore(store_);
        engine_ = std::make_unique<ToDoCalDAVSync>(account_, password_, statePath(), options_);
    }

    std::string eventsPath() const { return folder_ + "/SavedEvents.plist"; }
    std::string statePath() const { return folder_ + "/sync"; }
    ToDoEventStore& store() { return *store_; }
    ToDoCalDAVSync& engine() { return *engine_; }

    // One sync as the window's runner does it: every event the first time, then what changed
    // since (the change times the test gave); what comes back applied, saved, recorded.
    ToDoSyncRound sync()
    {
        auto snapshot = tracker_->snapshot(!engine_->hasLocalEvents(), NSDate::date());
        for (const auto& [uid, when] : changeTimes_) snapshot.changeTimes[uid] = when;
        auto round = engine_->sync(snapshot);
        tracker_->setApplyingSync(true);
        ToDoCalDAVSync::applyLocalChanges(round, *store_);
        tracker_->setApplyingSync(false);
        std::string error;
        if (!store_->writeToURL(NSURL::fileURLWithPath(eventsPath()), &error)) round.message += "; " + error;
        engine_->commit(round, &error);
        return round;
    }

    std::shared_ptr<ToDoEvent> add(const std::string& title, std::optional<std::string> category = std::nullopt,
                                   std::optional<NSDate> due = std::nullopt)
    {
        auto event = ToDoEvent::initWithTitle(title, due.value_or(NSDate::dateWithTimeIntervalSince1970(1798362000)));
        event->setCategory(category);
        store_->insertEvent(event, "Add");
        changeTimes_[event->uid()] = NSDate::date();
        return event;
    }

    std::shared_ptr<ToDoEvent> find(const std::string& uid) const
    {
        for (const auto& event : store_->events())
            if (event->uid() == uid) return event;
        return nullptr;
    }

    std::shared_ptr<ToDoEvent> findTitled(const std::string& title) const
    {
        for (const auto& event : store_->events())
            if (event->title() == title) return event;
        return nullptr;
    }

    // Changes the event as the editor's Save does, at `when` (now by default).
    template <typename Change>
    void edit(const std::string& uid, Change&& change, std::optional<NSDate> when = std::nullopt)
    {
        auto event = find(uid);
        if (!event) return;
        ToDoEventValues values = event->values();
        change(values);
        store_->updateEvent(event, values, "Edit");
        changeTimes_[uid] = when.value_or(NSDate::date());
    }

    void remove(const std::string& uid)
    {
        if (auto event = find(uid)) store_->deleteEvent(event, "Delete");
    }

    // uid -> title, of every event.
    std::map<std::string, std::string> titles() const
    {
        std::map<std::string, std::string> all;
        for (const auto& event : store_->events()) all[event->uid()] = event->title();
        return all;
    }

private:
    TemporaryDirectory own_;
    ToDoSyncAccount account_;
    std::optional<std::string> password_;
    ToDoCalDAVSync::Options options_;
    std::string folder_;
    std::shared_ptr<ToDoEventStore> store_;
    std::unique_ptr<ToDoCalDAVSync> engine_;
    std::shared_ptr<ToDoSyncChangeTracker> tracker_;
    std::unordered_map<std::string, NSDate> changeTimes_;
};

}  // namespace mirelda::test
