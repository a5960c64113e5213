#include "ToDoEventStore.h"

#include "NSAtomicFileWriter.h"
#include "NSNotificationCenter.h"
#include "NSPropertyListSerialization.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

std::shared_ptr<ToDoEventStore> ToDoEventStore::eventStoreFromPlist(const NSURL& url, ToDoEventReadReport* report)
{
    std::shared_ptr<ToDoEventStore> store;
    if (auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(url, report)) {
        store = std::make_shared<ToDoEventStore>();
        // Events read from a file are pairwise unequal, so the set keeps every one.
        ToDoEventSet set;
        set.reserve(events->size());
        set.insert(events->begin(), events->end());
        events.reset();
        store->setEvents(std::move(set));
    }
    // The buffers of the read and the list the set was made from are freed by now; the allocator
    // would keep their pages for later allocations that a loaded store never makes. Hand them back.
    malloc_trim(0);
    return store;
}

void ToDoEventStore::setEvents(const ToDoEventSet& events)
{
    if (&events == &events_) return;
    setEvents(ToDoEventSet(events));
}

void ToDoEventStore::setEvents(ToDoEventSet&& events)
{
    if (&events == &events_) return;
    ToDoEventSet old = std::exchange(events_, std::move(events));
    dateOrderedEvents_.reset();
    didChangeValueForKey("events", std::move(old), events_);
}

const ToDoEventArray& ToDoEventStore::dateOrderedEvents() const
{
    if (!dateOrderedEvents_) {
        ToDoEventArray ordered(events_.begin(), events_.end());
        // The order of compareDatesAndPriority made total: comparePriority calls NaN "ascending"
        // both ways, which a sort must not see, so NaN sorts first here and the ID breaks ties.
        auto key = [](const std::shared_ptr<ToDoEvent>& e) {
            bool undated = !e->dueDate();
            double seconds = undated ? 0.0 : e->dueDate()->timeIntervalSinceReferenceDate();
            if (std::isnan(seconds)) seconds = 0.0;
            bool number = !std::isnan(e->priority());
            float priority = number ? e->priority() : 0.0f;
            return std::make_tuple(undated, seconds, number, priority, e->uniqueID());
        };
        std::sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
        dateOrderedEvents_ = std::move(ordered);
    }
    return *dateOrderedEvents_;
}

void ToDoEventStore::addEvent(std::shared_ptr<ToDoEvent> event)
{
    if (!event) return;
    events_.insert(event);  // an event with the same ID already held stays
    dateOrderedEvents_.reset();
    postChangeNotificationWithInsertions(ToDoEventArray{event}, std::nullopt);
}

void ToDoEventStore::removeEvent(std::shared_ptr<ToDoEvent> event)
{
    if (!event) return;
    events_.erase(event);
    dateOrderedEvents_.reset();
    postChangeNotificationWithInsertions(std::nullopt, ToDoEventArray{event});
}

void ToDoEventStore::postChangeNotificationWithInsertions(const std::optional<ToDoEventArray>& insertions,
                                                          const std::optional<ToDoEventArray>& removals)
{
    NSUserInfo userInfo;
    if (insertions) userInfo[ToDoEventStoreChangeInsertionKey] = *insertions;
    if (removals) userInfo[ToDoEventStoreChangeRemovalKey] = *removals;
    NSNotificationCenter::defaultCenter().postNotificationName(ToDoEventStoreDidChangeNotification,
                                                               weak_from_this().lock(), std::move(userInfo));
}

template <typename Change> void ToDoEventStore::recordUndoable(const std::string& actionName, Change&& change)
{
    // Held for the step: an undo may run while nothing else holds the manager.
    auto undo = undoManager_;
    if (undo) undo->beginUndoGrouping();
    change(undo.get());
    if (undo) {
        undo->setActionName(actionName);
        undo->endUndoGrouping();
    }
}

void ToDoEventStore::insertEvent(std::shared_ptr<ToDoEvent> event, const std::string& actionName)
{
    if (!event) return;
    recordUndoable(actionName, [&](NSUndoManager* undo) {
        addEvent(event);
        if (undo)
            undo->registerUndoWithTarget<ToDoEventStore>(
                std::static_pointer_cast<ToDoEventStore>(shared_from_this()),
                [event, actionName](ToDoEventStore& store) { store.deleteEvent(event, actionName); });
    });
}

void ToDoEventStore::deleteEvent(std::shared_ptr<ToDoEvent> event, const std::string& actionName)
{
    if (!event) return;
    recordUndoable(actionName, [&](NSUndoManager* undo) {
        removeEvent(event);
        if (undo)
            undo->registerUndoWithTarget<ToDoEventStore>(
                std::static_pointer_cast<ToDoEventStore>(shared_from_this()),
                [event, actionName](ToDoEventStore& store) { store.insertEvent(event, actionName); });
    });
}

void ToDoEventStore::updateEvent(std::shared_ptr<ToDoEvent> event, const ToDoEventValues& values,
                                 const std::string& actionName)
{
    if (!event) return;
    bool held = events_.count(event) > 0;
    ToDoEventValues old = event->values();
    recordUndoable(actionName, [&](NSUndoManager* undo) {
        removeEvent(event);
        event->setValues(values);
        addEvent(event);
        if (!undo) return;
        auto self = std::static_pointer_cast<ToDoEventStore>(shared_from_this());
        if (held)
            undo->registerUndoWithTarget<ToDoEventStore>(self, [event, old, actionName](ToDoEventStore& store) {
                store.updateEvent(event, old, actionName);
            });
        else
            undo->registerUndoWithTarget<ToDoEventStore>(
                self, [event, actionName](ToDoEventStore& store) { store.deleteEvent(event, actionName); });
    });
}

bool ToDoEventStore::writeToURL(const NSURL& url, std::string* error, const std::optional<NSURL>& attributesFrom) const
{
    // The events write themselves: no tree of values is built and freed on every save.
    return NSPropertyListSerialization::writeToURL(
        [this](NSPropertyListXML::Writer& writer) {
            writer.beginArray();
            for (const auto& event : events_) {
                if (writer.failed()) break;  // past the size limit: the rest need not be built
                if (event) event->writeDictionaryRepresentation(writer);
            }
            writer.endArray();
        },
        256 + events_.size() * 320, url, error, attributesFrom);  // a saved event takes about 290 bytes
}

std::optional<std::string> ToDoEventStore::setAsideFileAtURL(const NSURL& url, const std::string& reason,
                                                             std::string* error)
{
    std::time_t now = static_cast<std::time_t>(NSDate::date().timeIntervalSince1970());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string base = "." + reason + "-" + stamp;
    std::string why;
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        std::string suffix = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (auto kept = NSAtomicFileWriter::keepCopy(url.path(), suffix, &why)) return kept;
        if (errno != EEXIST) break;
    }
    if (error) *error = "could not " + why;
    return std::nullopt;
}
