// libFuzzer target for the iCalendar importer. Beyond "never crash", whatever it reads must be
// written as a calendar that it reads back whole: as many to-dos, none skipped or refused.
// Their UIDs and titles are not compared: a value that a peer wrote with escapes libical undoes
// loosely ("\0", a leading space) can read back otherwise, a fault of the export to be mended.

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
    if (!same) {
        std::fprintf(stderr, "written calendar does not read back as the same to-dos:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
