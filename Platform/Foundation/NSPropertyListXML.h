#pragma once
// The XML form of property lists that the platform's own tools and Python's plistlib read and
// write. Used by NSPropertyListSerialization. The writer writes no more than a reader needs: the
// standard head, then the root and each of its elements on a line of their own with nothing laid
// out inside them, and every number in its shortest exact form.
//
// Reading streams: a Reader takes the document in pieces of any size (a file read in chunks) and
// can hand the root array's elements to a handler one by one as each completes, so that a large
// list never exists as a whole value tree beside what is made of it. Writing streams too: a Writer
// is told the values in order (a value tree writes itself through the same calls), so a list of
// objects can write itself without first becoming a tree of values.

#include "NSPropertyListValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class NSPropertyListXML {
public:
    // Containers nested deeper than this make a document malformed (reading) or unwritable.
    static constexpr int kMaximumDepth = 512;

    // A leaf value as a reader found it; its text is valid only during the call it is given to.
    struct Leaf {
        enum class Kind : std::uint8_t { string, integer, real, boolean, date, other };
        Kind kind = Kind::other;
        std::string_view text;                       // string
        std::int64_t integer = 0;                    // integer
        double real = 0;                             // real
        bool flag = false;                           // boolean
        NSDate date;                                 // date
        const NSPropertyListValue* value = nullptr;  // other: data, arrays and dictionaries
    };

    // What a streamed read makes of the root array's elements when no value of them is wanted: a
    // dictionary as its pairs in the document's order, each leaf as its text or number (a key
    // that comes again comes again; a pair whose key or value cannot be read is left out and
    // counted by the reader), any other element whole.
    class ElementSink {
    public:
        virtual ~ElementSink() = default;
        virtual void beginDictionary() = 0;
        virtual void pair(std::string_view key, const Leaf& value) = 0;
        virtual void endDictionary() = 0;
        virtual void element(NSPropertyListValue&& value) = 0;
        // The read starts again from the document's start (the plain reader gave up on it):
        // whatever was made of the elements told so far is to be dropped.
        virtual void restart() = 0;
        // An element read whole (as the binary reader reads them), a dictionary told as its pairs.
        void deliver(NSPropertyListValue&& value);
        void dictionary(const NSPropertyListDictionary& dictionary);
    };

    // The document read in pieces. Malformed: anything that is not a well-formed XML property
    // list, entity declarations (as in plistlib: a declared entity is the XML form of unbounded
    // expansion, so what a document reads to is never longer than the document), and references
    // to entities other than the five predefined ones. A leaf value whose content cannot be read
    // (text that is not UTF-8, an integer beyond 64 bits, a number or date that is none, broken
    // base64) is left out of its array or dictionary (a dictionary entry whose key cannot be read
    // goes with its key) and counted, as is the earlier value of a key a dictionary repeats; the
    // root itself must be readable.
    class Reader {
    public:
        using ElementHandler = std::function<void(NSPropertyListValue&&)>;

        Reader();
        // The root array's elements go to handler as each completes, instead of into the root
        // value (which finish() then gives as an empty array). A document found malformed later
        // reads as none, so whatever the handler made of the elements must then be dropped.
        explicit Reader(ElementHandler rootArrayElements);
        // The root array's elements go to sink, which must outlive the reader.
        explicit Reader(ElementSink& rootArrayElements);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        // The next bytes of the document; false once it is known to be malformed (further bytes
        // are then ignored). A value may be split anywhere between two pieces. Throws
        // std::bad_alloc when memory runs out, and what the handler throws.
        bool feed(std::string_view bytes);
        // The end of the document: its root value, or none when it is malformed or incomplete.
        std::optional<NSPropertyListValue> finish(std::size_t* unreadableValues = nullptr);

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

    // The plain form nearly every file is in (UTF-8, no carriage returns, comments, CDATA sections,
    // processing instructions or internal DTD subset) read several times faster than a Reader
    // reads it. At anything else it gives up, never judging: the document is then to be read again
    // from its start by a Reader, and what a sink was told dropped. What it reads, it reads as a
    // Reader would.
    class PlainReader {
    public:
        PlainReader();
        explicit PlainReader(ElementSink& rootArrayElements);
        ~PlainReader();
        PlainReader(const PlainReader&) = delete;
        PlainReader& operator=(const PlainReader&) = delete;

        // False once the document is found not to be plain.
        bool feed(std::string_view bytes);
        // The root value; none when the document is not plain.
        std::optional<NSPropertyListValue> finish(std::size_t* unreadableValues = nullptr);

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

    // The document in one piece, as a Reader reads it.
    static std::optional<NSPropertyListValue> parse(std::string_view bytes, std::size_t* unreadableValues = nullptr);

    // Appends a document to a string, value by value: begin and end each container, and in a
    // dictionary give each key before its value, in the order they are to be written (plistlib
    // and the platform's writer sort the keys). The document is complete after finish().
    class Writer {
    public:
        // Appends the XML declaration, DOCTYPE and opening <plist> to out. Once out holds more than
        // limit bytes the writer fails and ignores what it is told after that, so that a document
        // too large to keep is never built whole.
        explicit Writer(std::string& out, std::size_t limit = SIZE_MAX);
        // A writer of values alone, without the document's head and foot, as they would be written
        // nested in level containers: what one element of a document takes, for example.
        static Writer fragment(std::string& out, int level);

        void beginArray();
        void endArray();
        void beginDictionary();
        void endDictionary();
        void key(std::string_view key);

        void string(std::string_view text);
        void integer(std::int64_t value);
        // Each number in the shortest form that reads back as the same value: a float is written
        // as the float it is ("0.1"), not as the double it widens to.
        void real(double value);
        void real(float value);
        void boolean(bool value);
        void date(const NSDate& date);
        void data(const std::vector<std::uint8_t>& bytes);
        // A whole value tree (dictionaries in their own key order).
        void value(const NSPropertyListValue& tree);

        // Closes the document; false (out unspecified) when containers were nested deeper than
        // kMaximumDepth, or not all closed, or not exactly one root value was written, or the
        // limit was passed.
        bool finish();
        // Whether the writer has failed (and ignores further values), and whether for the limit.
        bool failed() const { return failed_; }
        bool exceededLimit() const { return exceededLimit_; }

    private:
        bool openValue();
        void endLine();
        template <typename Body> void leaf(std::string_view name, Body body);
        void text(std::string_view name, std::string_view text);
        void beginContainer(std::string_view name);
        void endContainer(std::string_view name);

        std::string& out_;
        std::size_t limit_;
        int level_ = 0;              // open containers
        bool pendingOpen_ = false;   // a container opened with no content written yet
        std::string_view pendingName_;
        int roots_ = 0;
        bool failed_ = false;
        bool exceededLimit_ = false;
    };

    // The size a Writer writes for the same calls, without writing them: what a list will take
    // saved, counted as it is read. A measure of values nested in level containers, as
    // Writer::fragment writes them.
    class Measure {
    public:
        explicit Measure(int level = 0) : level_(level) {}
        void beginArray() { open(5); }
        void endArray() { close(5); }
        void beginDictionary() { open(4); }
        void endDictionary() { close(4); }
        void key(std::string_view key) { text(3, key); }
        void string(std::string_view text) { this->text(6, text); }
        void integer(std::int64_t value);
        void real(double value);
        void real(float value);
        void boolean(bool value) { leaf(value ? 7 : 8); }
        void date(const NSDate&) { leaf(2 * 4 + 5 + 20); }
        void data(const std::vector<std::uint8_t>& bytes);
        std::size_t size() const { return size_; }

    private:
        void flush();
        void leaf(std::size_t bytes);
        void text(std::size_t nameLength, std::string_view text);
        void open(std::size_t nameLength);
        void close(std::size_t nameLength);

        int level_;
        std::size_t pending_ = 0;  // the name length of a container opened with nothing in it yet
        std::size_t size_ = 0;
    };

    // Appends the whole document to out; false (out unspecified) only for nesting deeper than
    // kMaximumDepth.
    static bool write(const NSPropertyListValue& value, std::string& out);
    // The same for an array root, without first copying it into a value.
    static bool write(const NSPropertyListArray& array, std::string& out);

    // Whether the writer writes text as it stands (it replaces what XML cannot carry with U+FFFD),
    // and a date as it stands but for its fraction of a second (it clamps those beyond its years).
    static bool writesTextUnchanged(std::string_view text);
    static bool writesDateUnchanged(const NSDate& date);

    // "YYYY-MM-DDTHH:MM:SSZ" in UTC, proleptic Gregorian, whole seconds (rounded down). Dates before
    // 0001-01-01 or after 9999-12-31T23:59:59Z are written as those limits and an invalid (NaN) date
    // as the reference date, so that the document always reads back.
    static std::string stringFromDate(const NSDate& date);
    // The form above, and the shortened forms plistlib also accepts ("2026-12-22T10Z", "2026Z").
    static std::optional<NSDate> dateFromString(std::string_view text);
};
