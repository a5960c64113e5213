#pragma once
// Binary property lists ("bplist00"), as input only: the platform's tools and plistlib write them.
// A reader of our own rather than libplist's: libplist 2.2 keeps dates in 32-bit seconds around
// 2001, which would silently move a due date outside 1932..2069.

#include "NSPropertyListValue.h"

#include <cstddef>
#include <optional>
#include <string_view>

class NSPropertyListBinary {
public:
    static bool looksBinary(std::string_view bytes) { return bytes.substr(0, 8) == "bplist00"; }

    // None for anything malformed: a broken trailer or offset table, references out of range or in
    // a cycle, kinds that are no property-list values (null, UIDs, sets), nesting deeper than 512,
    // and shared values that would expand beyond 32 bytes of tree per byte of file (512 MiB at
    // most). A leaf that cannot be read (a string that is not text, a date that is no number, an
    // integer beyond 64 bits) is left out of its container and counted in unreadableValues, and so is
    // the earlier value of a key a dictionary repeats.
    static std::optional<NSPropertyListValue> parse(std::string_view bytes, std::size_t* unreadableValues = nullptr);
};
