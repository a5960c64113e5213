#pragma once
// Reading and writing property lists: XML in the format the platform's own tools and
// Python's plistlib read and write, and (where supported) binary input.

#include "NSPropertyListValue.h"
#include "NSURL.h"

#include <optional>
#include <string>
#include <string_view>

class NSPropertyListSerialization {
public:
    // Parses XML (or binary, when supported) property-list bytes; none for anything malformed.
    static std::optional<NSPropertyListValue> propertyListWithData(std::string_view bytes);
    // The XML form of a value, with the standard header and DOCTYPE.
    static std::string dataWithPropertyList(const NSPropertyListValue& value);

    // arrayWithContentsOfURL: none for a missing, unreadable or malformed file, or another root.
    static std::optional<NSPropertyListArray> arrayWithContentsOfURL(const NSURL& url);
    // writeToURL:atomically: the array as an XML property list; true when the file was written.
    // Atomically, the old file is replaced only once the new one is complete and on disk.
    static bool writeToURL(const NSPropertyListArray& array, const NSURL& url, bool atomically);
};
