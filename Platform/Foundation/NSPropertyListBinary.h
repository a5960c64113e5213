#pragma once
// Binary property lists ("bplist00"), as input only: the platform's tools and plistlib write them.
// A reader of our own rather than libplist's: libplist 2.2 keeps dates in 32-bit seconds around
// 2001, which would silently move a due date outside 1932..2069.

#include "NSPropertyListValue.h"

#include <optional>
#include <string_view>

class NSPropertyListBinary {
public:
    static bool looksBinary(std::string_view bytes) { return bytes.substr(0, 8) == "bplist00"; }

    // None for anything malformed: a broken trailer or offset table, references out of range or in
    // a cycle, kinds that are no property-list values (null, UIDs, sets), strings that are not
    // text, integers beyond 64 bits, nesting deeper than 512, and shared containers that would
    // expand beyond any file such tools write.
    static std::optional<NSPropertyListValue> parse(std::string_view bytes);
};
