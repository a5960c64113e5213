#pragma once
// Saved events made up in bulk, for the tests and the benchmarks alike: event dictionaries with
// the five keys of a saved event and every kind of value they take. Every tenth title has markup
// to escape, a quarter of the events have no category (an empty one), a third are completed.

#include "NSPropertyListValue.h"

#include <string>

namespace mirelda::test {

// count events titled "<tag> <n>" (so lists made with different tags differ).
inline NSPropertyListArray syntheticEvents(int count, const std::string& tag = "Event number")
{
    NSPropertyListArray events;
    events.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        events.emplace_back(NSPropertyListDictionary{
            {"title", tag + " " + std::to_string(i) + (i % 10 == 0 ? " with <markup> & more" : "")},
            {"category", i % 4 == 0 ? std::string() : "Category " + std::to_string(i % 17)},
            {"dueDate", NSDate(700000000.0 + 3607.0 * i)},
            {"priority", static_cast<float>(i % 5) + 0.1f},
            {"isCompleted", i % 3 == 0},
        });
    }
    return events;
}

}  // namespace mirelda::test
