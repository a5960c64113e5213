#pragma once
// Events as iCalendar (RFC 5545) to-dos, both ways, through libical: the files that let a user's
// events leave the app and come back, from other calendar and to-do programs too.
//
// One event is one VTODO:
//   UID                  uid
//   SUMMARY              title (left out when empty)
//   CATEGORIES           category first (left out when none); a peer's further categories are
//                        kept and written after it
//   DUE                  due date, written in UTC. On reading, a TZID is honoured (the file's own
//                        VTIMEZONE, else the zone of that name), an all-day date is midnight of
//                        that day in the user's zone, a floating time is that wall time in the
//                        user's zone. An all-day date the event still has is written back as one.
//   STATUS, COMPLETED    completed flag: STATUS:COMPLETED with the COMPLETED time (the peer's,
//                        else the time of writing) / STATUS:NEEDS-ACTION (a peer's IN-PROCESS or
//                        CANCELLED kept while the event is not completed)
//   X-MIRELDA-PRIORITY   priority, exactly; PRIORITY for other programs (docs/icalendar.md)
// Every other property and component of the VTODO (DESCRIPTION, RRULE, VALARM, DTSTAMP,
// LAST-MODIFIED, other programs' X- properties...) is kept with the event
// (ToDoEvent::iCalendarProperties) and written back unchanged. A VTODO that has no UID gets one
// made from its own text, so importing the same file again finds the same events.

#include "ToDoEvent.h"
#include "NSURL.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ToDoEventStore;

// What reading a calendar file gave.
struct ToDoEventICalendarReading {
    // Set when the whole file is refused (no iCalendar, no to-do in it, cut short, too large,
    // nested too deep): the reason, to follow the file's name ("is not an iCalendar file").
    std::optional<std::string> refusal;
    // The file's to-dos as events, in the file's order; a UID the file gives twice is the last one.
    ToDoEventArray events;
    // To-dos that could not be read (a value libical could not parse, text that is not UTF-8, a
    // recurrence's single instance) and were left out.
    std::size_t skipped = 0;
};

// What an import did.
struct ToDoEventICalendarImport {
    bool refused = false;
    std::size_t added = 0;
    std::size_t updated = 0;
    std::size_t unchanged = 0;
    std::size_t skipped = 0;
    // One line for the user: what was imported, or why nothing was.
    std::string message;
    // Everything in the file was taken.
    bool succeeded() const { return !refused && skipped == 0; }
};

class ToDoEventICalendar {
public:
    // The largest file read; anything longer is refused unread.
    static constexpr std::size_t kMaximumFileSize = std::size_t{256} << 20;
    // Components nest this deep at most (VCALENDAR > VTODO > VALARM is 3).
    static constexpr int kMaximumDepth = 16;
    // The product identifier written into every calendar.
    static constexpr const char* kProductID = "-//Mirelda//Mirelda to-do list//EN";

    // One VCALENDAR holding a VTODO per event, in the given order.
    static std::string iCalendarDataForEvents(const ToDoEventArray& events);
    // The same written atomically to url; false with error (when given) naming the step and the reason.
    static bool writeEventsToURL(const ToDoEventArray& events, const NSURL& url, std::string* error = nullptr);

    // The to-dos of a calendar text.
    static ToDoEventICalendarReading eventsFromICalendarData(std::string_view data);
    static ToDoEventICalendarReading eventsFromContentsOfURL(const NSURL& url);

    // Merges the file's to-dos into the store by UID, as a person's changes (insertEvent and
    // updateEvent, so through removeEvent and addEvent), one step of the store's undo manager named
    // "Import": an event already there with that UID takes the file's values, a new one is added,
    // one whose values are the same is left alone (so importing a file twice changes nothing the
    // second time). A refused file changes nothing.
    static ToDoEventICalendarImport importContentsOfURL(const NSURL& url, ToDoEventStore& store);
    // The same for events already read.
    static ToDoEventICalendarImport importEvents(const ToDoEventICalendarReading& reading, ToDoEventStore& store,
                                                 const std::string& fileName);

    // The PRIORITY other programs see for a priority: 0 (undefined) for a new event's 0.1 and NaN,
    // else the whole part plus one, held to 1...9 (lower Mirelda values are more important, as
    // lower PRIORITY numbers are).
    static int iCalendarPriorityForPriority(float priority);
    // The priority of a PRIORITY from another program: 1...9 give 0...8, 0 or none a new event's 0.1.
    static float priorityForICalendarPriority(int priority);
};
