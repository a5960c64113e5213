#pragma once
// The one set of all events, and the notification that announces each addition and removal.
//
// Observers of ToDoEventStoreDidChangeNotification run synchronously inside addEvent and
// removeEvent, after the set has changed. An event the store holds is changed only while it is
// out of it, between removeEvent and addEvent (as an edit is): a save in progress on another
// thread reads the held events, and takes a removed one's values at its removal. The user info holds ToDoEventArray values under the
// insertion and removal keys. Key-value observation of "events" (values: ToDoEventSet) is
// announced only by setEvents.

#include "NSObject.h"
#include "NSURL.h"
#include "NSUndoManager.h"
#include "ToDoEvent.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

inline constexpr char ToDoEventStoreDidChangeNotification[] = "ToDoEventStoreDidChangeNotification";
inline constexpr char ToDoEventStoreChangeInsertionKey[] = "ToDoEventStoreChangeInsertionKey";
inline constexpr char ToDoEventStoreChangeRemovalKey[] = "ToDoEventStoreChangeRemovalKey";

// Membership follows event equality: at most one event per uniqueID.
using ToDoEventSet = std::unordered_set<std::shared_ptr<ToDoEvent>, ToDoEventHash, ToDoEventEqual>;

class ToDoEventStore : public NSObject {
public:
    ToDoEventStore() = default;

    // None when the file yields no list of events. The report says what reading had to give up.
    static std::shared_ptr<ToDoEventStore> eventStoreFromPlist(const NSURL& url, ToDoEventReadReport* report = nullptr);

    // The store's own set, not a snapshot: read it, never change it.
    const ToDoEventSet& events() const { return events_; }
    void setEvents(const ToDoEventSet& events);
    void setEvents(ToDoEventSet&& events);

    // All events by due date (then priority, then ID, so the order is total); kept until the
    // set changes.
    const ToDoEventArray& dateOrderedEvents() const;

    // Both post the change notification whether or not the set changed. A null event does nothing.
    // The event is taken by value: a caller may pass an element of events() or dateOrderedEvents(),
    // which the change itself frees.
    void addEvent(std::shared_ptr<ToDoEvent> event);
    void removeEvent(std::shared_ptr<ToDoEvent> event);
    void postChangeNotificationWithInsertions(const std::optional<ToDoEventArray>& insertions,
                                              const std::optional<ToDoEventArray>& removals);

    // The changes a person makes, each one step of the store's undo manager (when it has one)
    // under the action name given, and each undone and redone through the store, so every list
    // follows and an undo announces itself as any change does.
    // - insertEvent adds the event; undone by deleting it.
    // - deleteEvent removes the event; undone by adding it back, with the values it had.
    // - updateEvent takes the event out, gives it the values and puts it back (listeners of the
    //   removal see the old values, those of the insertion the new ones); undone by an update
    //   back to the old values, or by deleting it when the store did not hold it (a new event).
    std::shared_ptr<NSUndoManager> undoManager() const { return undoManager_; }
    void setUndoManager(std::shared_ptr<NSUndoManager> undoManager) { undoManager_ = std::move(undoManager); }
    void insertEvent(std::shared_ptr<ToDoEvent> event, const std::string& actionName);
    void deleteEvent(std::shared_ptr<ToDoEvent> event, const std::string& actionName);
    void updateEvent(std::shared_ptr<ToDoEvent> event, const ToDoEventValues& values, const std::string& actionName);

    // Writes every event atomically; false when the write failed (the old file is then untouched),
    // with error, when given, naming the failed step, the file and the system's reason. A file
    // written where none is takes its mode, owner and group from the one at attributesFrom (a
    // copy of the original, read in its place) when given.
    bool writeToURL(const NSURL& url, std::string* error = nullptr,
                    const std::optional<NSURL>& attributesFrom = std::nullopt) const;

    // Keeps the file at url (the one it leads to, when it is a symbolic link) under a new name
    // beside it, "<name>.<reason>-<YYYYMMDD-HHMMSS UTC>" (with "-2", "-3", ... when that is taken),
    // never replacing another file; the file itself stays in place, so that a whole list is at its
    // name until a new file replaces it. The new path, or none with error (when given) naming the
    // file and the system's reason.
    static std::optional<std::string> setAsideFileAtURL(const NSURL& url, const std::string& reason,
                                                        std::string* error = nullptr);

private:
    // Registers undo as one group named actionName around change.
    template <typename Change> void recordUndoable(const std::string& actionName, Change&& change);

    ToDoEventSet events_;
    std::shared_ptr<NSUndoManager> undoManager_;
    mutable std::optional<ToDoEventArray> dateOrderedEvents_;
};
