#include "NSPropertyListValue.h"

#include <algorithm>
#include <iterator>

std::optional<double> NSPropertyListValue::numberValue() const
{
    if (const auto* i = get<std::int64_t>()) return static_cast<double>(*i);
    if (const auto* d = get<double>()) return *d;
    return std::nullopt;
}

NSPropertyListDictionary NSPropertyListDictionaryFromPairs(NSPropertyListDictionary::sequence_type pairs,
                                                           std::size_t* dropped)
{
    auto before = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Writers sort their keys: the common file needs neither the sort nor the sweep for repeats.
    bool ordered = std::adjacent_find(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
                       return !before(a, b);
                   }) == pairs.end();
    if (!ordered) {
        std::stable_sort(pairs.begin(), pairs.end(), before);
        auto kept = pairs.begin();
        for (auto run = pairs.begin(); run != pairs.end();) {
            auto last = run;
            while (std::next(last) != pairs.end() && std::next(last)->first == run->first) ++last;
            if (kept != last) *kept = std::move(*last);
            ++kept;
            run = std::next(last);
        }
        if (dropped) *dropped += static_cast<std::size_t>(pairs.end() - kept);
        pairs.erase(kept, pairs.end());
    }
    NSPropertyListDictionary dictionary;
    dictionary.adopt_sequence(boost::container::ordered_unique_range, std::move(pairs));
    return dictionary;
}
