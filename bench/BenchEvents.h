#pragma once
// The saved-events file the benchmarks read and write: 100,000 events of every kind of value,
// some titles with markup, a quarter without a category (about 27.6 MB of XML).

#include "NSPropertyListSerialization.h"

#include <string>

namespace mirelda::bench {

constexpr int kEventCount = 100000;

inline NSPropertyListArray benchEvents()
{
    NSPropertyListArray events;
    events.reserve(kEventCount);
    for (int i = 0; i < kEventCount; ++i) {
        events.emplace_back(NSPropertyListDictionary{
            {"title", "Event number " + std::to_string(i) + (i % 10 == 0 ? " with <markup> & more" : "")},
            {"category", i % 4 == 0 ? std::string() : "Category " + std::to_string(i % 17)},
            {"dueDate", NSDate(700000000.0 + 3607.0 * i)},
            {"priority", static_cast<float>(i % 5) + 0.1f},
            {"isCompleted", i % 3 == 0},
        });
    }
    return events;
}

}  // namespace mirelda::bench
