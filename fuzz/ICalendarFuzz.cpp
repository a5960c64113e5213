// libFuzzer target for the iCalendar importer. Beyond "never crash", whatever it reads must be
// written as a calendar that it reads back whole: the same to-dos, UIDs and titles, none skipped.

#include "ToDoEventICalendar.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto reading = ToDoEventICalendar::eventsFromICalendarData(bytes);
    if (reading.refusal || reading.events.empty()) return 0;
    std::string written = ToDoEventICalendar::iCalendarDataForEvents(reading.events);
    auto again = ToDoEventICalendar::eventsFromICalendarData(written);
    bool same = !again.refusal && again.skipped == 0 && again.events.size() == reading.events.size();
    for (std::size_t i = 0; same && i < again.events.size(); ++i)
        same = again.events[i]->uid() == reading.events[i]->uid() && again.events[i]->title() == reading.events[i]->title();
    if (!same) {
        std::fprintf(stderr, "written calendar does not read back as the same to-dos:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
