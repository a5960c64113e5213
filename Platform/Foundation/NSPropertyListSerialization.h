#pragma once
// Reading and writing property lists: XML in the format the platform's own tools and Python's
// plistlib read and write, and binary property lists as input.

#include "NSPropertyListValue.h"
#include "NSPropertyListXML.h"
#include "NSURL.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What reading a file found besides its value.
struct NSPropertyListReadStatus {
    enum class Failure {
        none,
        missing,       // nothing at the path
        inaccessible,  // something is there but could not be read: permissions, an I/O error, no regular file
        unreadable,    // the bytes were read but are no property list (or too large, or of another root)
    };
    Failure failure = Failure::none;
    std::string error;                 // why there is no value: the file and the reason
    std::size_t unreadableValues = 0;  // values left out of their containers: unreadable, or a repeated key's earlier ones
    std::size_t fileBytes = 0;         // the file's size, known before its first value is read
};

class NSPropertyListSerialization {
public:
    // Files larger than this are neither read nor written, so that a file is never written that
    // would not read back. 256 MiB of XML is some 600,000 events, whose value tree takes about
    // half a gigabyte while it is read (the binary reader's tree bound is of the same size).
    static constexpr std::size_t kMaximumFileSize = std::size_t{256} << 20;
    // The limit in force: kMaximumFileSize, unless a test has set another.
    static std::size_t maximumFileSize();
    static void setMaximumFileSizeForTesting(std::optional<std::size_t> limit);

    // Parses XML or binary property-list bytes; none for anything malformed: broken XML, unknown
    // elements or entities, a dictionary whose keys and values do not pair up, nesting deeper than
    // 512, a binary file that would expand too far, or memory running out. A leaf value that
    // cannot be read (text that is not UTF-8, an integer beyond 64 bits, an impossible date) is
    // left out of its container and counted in unreadableValues; a <real> beyond double's range
    // reads as infinity, as in plistlib.
    static std::optional<NSPropertyListValue> propertyListWithData(std::string_view bytes,
                                                                  std::size_t* unreadableValues = nullptr);
    // The XML form of a value, with the standard header and DOCTYPE, written compactly (see
    // NSPropertyListXML).
    // Strings are escaped so that the file always reads back: characters XML cannot carry
    // (control characters other than tab, line feed and carriage return) and bytes that are not
    // UTF-8 are written as U+FFFD; dates are clamped to years 1..9999. Empty only for a value
    // nested deeper than 512.
    static std::string dataWithPropertyList(const NSPropertyListValue& value);

    // arrayWithContentsOfURL: none for a missing, unreadable or malformed file, or another root.
    // error, when given, receives why there is none (the file and the system's reason).
    static std::optional<NSPropertyListArray> arrayWithContentsOfURL(const NSURL& url);
    static std::optional<NSPropertyListArray> arrayWithContentsOfURL(const NSURL& url, std::string* error);
    static std::optional<NSPropertyListArray> arrayWithContentsOfURL(const NSURL& url, NSPropertyListReadStatus& status);
    // The same read with the array's elements given to element one by one as they are read, in
    // order, rather than gathered: the file is never whole in memory beside what is made of it.
    // False, with status, where arrayWithContentsOfURL gives none; what element made of the
    // elements it had by then is then to be dropped.
    using ElementHandler = std::function<void(NSPropertyListValue&&)>;
    static bool enumerateArrayWithContentsOfURL(const NSURL& url, NSPropertyListReadStatus& status,
                                                const ElementHandler& element);
    // The same read with the elements told to sink, a dictionary pair by pair without a value of it.
    static bool enumerateArrayWithContentsOfURL(const NSURL& url, NSPropertyListReadStatus& status,
                                                NSPropertyListXML::ElementSink& sink);
    // Any root; none as above.
    static std::optional<NSPropertyListValue> propertyListWithContentsOfURL(const NSURL& url,
                                                                           std::string* error = nullptr);
    static std::optional<NSPropertyListValue> propertyListWithContentsOfURL(const NSURL& url,
                                                                           NSPropertyListReadStatus& status);

    // writeToURL:atomically: the array as an XML property list; true when the file was written.
    // A document larger than maximumFileSize() is not written (the old file stays).
    // Both modes replace the file atomically (NSAtomicFileWriter): the old file is replaced only
    // once the new one is complete and on disk, and a failure leaves it as it was. error, when
    // given, receives the failed step, the file and the system's reason; errno then holds the
    // reason (EFBIG for a document over the limit).
    static bool writeToURL(const NSPropertyListArray& array, const NSURL& url, bool atomically);
    static bool writeToURL(const NSPropertyListArray& array, const NSURL& url, bool atomically, std::string* error);
    // The same for the document that body writes (its one root value) through an XML writer,
    // without a value tree in between; expectedSize is room to reserve for the text. With no file
    // at url, one at attributesFrom gives the new file its mode, owner and group.
    static bool writeToURL(const std::function<void(NSPropertyListXML::Writer&)>& body, std::size_t expectedSize,
                           const NSURL& url, std::string* error = nullptr,
                           const std::optional<NSURL>& attributesFrom = std::nullopt);

    // Removes the temporary files that a save interrupted by a crash left beside target. Called
    // once at launch, before the first save; returns how many were removed.
    static int removeStaleTemporaryFiles(const NSURL& target);
};
