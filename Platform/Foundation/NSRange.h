#pragma once
// A range of positions in a string or a sequence: where it starts and how many it spans. Text
// ranges given to delegates count UTF-16 units, as the platform's strings do.

#include <cstddef>

struct NSRange {
    std::size_t location = 0;
    std::size_t length = 0;
    friend bool operator==(const NSRange&, const NSRange&) = default;
};

inline NSRange NSMakeRange(std::size_t location, std::size_t length) { return NSRange{location, length}; }
inline std::size_t NSMaxRange(NSRange range) { return range.location + range.length; }
