#include "NSPropertyListXML.h"

#include "NSPropertyListXMLCodecs.h"
#include "NSStringUTF8.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <utility>

using namespace NSPropertyListXMLCodecs;

namespace {

// The bytes the XML parser refuses outright, and with them the whole document: sequences that are
// not UTF-8 (or encode U+FFFE or U+FFFF) and control characters other than tab, line feed and
// carriage return. In text they cost at most their own value, so before the parser sees them each
// becomes an escape of noncharacters (U+FDD0, then U+FDE0 plus each half of the byte), which text
// may hold but markup may not; a U+FDD0 of the document's own is doubled. The reader undoes the
// escapes as it gathers the text of each value, where its own UTF-8 check then finds a bad byte.
constexpr bool parserRefuses(unsigned char c) { return c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'); }

constexpr std::array<bool, 256> makeRefusedTable()
{
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = parserRefuses(static_cast<unsigned char>(c));
    return table;
}
constexpr auto kParserRefuses = makeRefusedTable();

constexpr std::string_view kEscape = "\xEF\xB7\x90";  // U+FDD0
constexpr char32_t kEscapedNibble = 0xFDE0;

// Length of the character at p when the parser takes it, 0 when it refuses it. A character cut off
// by the end of a piece is refused too: its bytes come back together in the text.
std::size_t acceptedLength(const unsigned char* p, std::size_t remaining)
{
    if (p[0] < 0x80) return parserRefuses(p[0]) ? 0 : 1;
    char32_t code;
    std::size_t length = utf8Sequence(p, remaining, code);
    return code == 0xFFFE || code == 0xFFFF ? 0 : length;
}

// Appends bytes with the refused ones escaped; false when there was nothing to escape (out is then
// unchanged).
bool appendEscapedForParser(std::string_view bytes, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0, plain = 0;
    bool escaped = false;
    while (i < n) {
        if (!kParserRefuses[p[i]]) {
            ++i;
            continue;
        }
        std::size_t length = acceptedLength(p + i, n - i);
        bool ownEscape = length == kEscape.size() && bytes.substr(i, length) == kEscape;
        if (length != 0 && !ownEscape) {
            i += length;
            continue;
        }
        if (!escaped) out.reserve(out.size() + n + 64);
        escaped = true;
        out.append(bytes.substr(plain, i - plain));
        out += kEscape;
        if (ownEscape) {
            out += kEscape;
            i += length;
        } else {
            NSAppendUTF8(out, kEscapedNibble + (p[i] >> 4));
            NSAppendUTF8(out, kEscapedNibble + (p[i] & 0x0F));
            ++i;
        }
        plain = i;
    }
    if (escaped) out.append(bytes.substr(plain));
    return escaped;
}

// Whether rest, all that is left of a run, could be the start of U+FDD0 or U+FDE0..U+FDEF.
bool couldBeginEscapeCharacter(std::string_view rest)
{
    return rest.size() < kEscape.size() && kEscape.substr(0, rest.size()) == rest;
}

// The half byte that U+FDE0 + n at the start of rest stands for; none when it is not one.
std::optional<int> nibbleAt(std::string_view rest)
{
    if (rest.size() < kEscape.size() || rest.substr(0, 2) != kEscape.substr(0, 2)) return std::nullopt;
    auto last = static_cast<unsigned char>(rest[2]);
    if (last < 0xA0 || last > 0xAF) return std::nullopt;
    return last - 0xA0;
}

// Appends a run of a value's text with the escapes undone, so that the text never holds them. An
// escape that the run cuts off waits in pending for the next run, or, final, is taken as it stands.
// (A U+FDD0 that is no escape, as a character reference can make one, stays as it is; only one so
// made just before two of U+FDE0..U+FDEF would read as the byte they stand for.)
void appendUnescaped(std::string_view run, std::string& out, std::string& pending, bool final)
{
    std::string joined;
    if (!pending.empty()) {
        joined = std::exchange(pending, std::string());
        joined.append(run);
        run = joined;
    }
    constexpr std::size_t width = kEscape.size();  // U+FDEx take three bytes too
    std::size_t i = 0;
    for (;;) {
        std::size_t at = run.find(kEscape, i);
        if (at == std::string_view::npos) {
            std::size_t keep = 0;
            for (std::size_t k = std::min<std::size_t>(width - 1, run.size() - i); k > 0 && !final; --k)
                if (couldBeginEscapeCharacter(run.substr(run.size() - k))) {
                    keep = k;
                    break;
                }
            out.append(run.substr(i, run.size() - i - keep));
            pending.assign(run.substr(run.size() - keep));
            return;
        }
        out.append(run.substr(i, at - i));
        std::string_view rest = run.substr(at + width);
        auto high = nibbleAt(rest);
        std::string_view afterHigh = high ? rest.substr(width) : std::string_view();
        if (!final && (couldBeginEscapeCharacter(rest) || (high && couldBeginEscapeCharacter(afterHigh)))) {
            pending.assign(run.substr(at));
            return;
        }
        if (rest.substr(0, width) == kEscape) {
            out += kEscape;
            i = at + 2 * width;
        } else if (auto low = high ? nibbleAt(afterHigh) : std::nullopt) {
            out += static_cast<char>((*high << 4) | *low);
            i = at + 3 * width;
        } else {
            out += kEscape;
            i = at + width;
        }
    }
}

// Whether bytes, the start of a document, hold its whole prolog (the declaration, comments,
// processing instructions and the DOCTYPE with its internal subset) and the first byte after it.
// The push parser looks ahead for the '>' that ends a DOCTYPE without regard to quotes, so a
// piece ending after a '>' inside a quoted literal would make it parse the declaration cut short:
// the prolog goes to it in one piece. When unsure this says no, and more is gathered (at worst
// the whole document, which reads as it would whole).
bool holdsWholeProlog(std::string_view bytes)
{
    std::size_t at = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    auto skipPast = [&](std::string_view end) {
        std::size_t found = bytes.find(end, at);
        if (found == std::string_view::npos) return false;
        at = found + end.size();
        return true;
    };
    for (;;) {
        while (at < bytes.size() && isXmlSpace(bytes[at])) ++at;
        std::string_view rest = bytes.substr(at);
        if (rest.size() < 9) return false;  // too short to tell "<!DOCTYPE" from the root
        if (rest.substr(0, 2) == "<?") {
            if (!skipPast("?>")) return false;
        } else if (rest.substr(0, 4) == "<!--") {
            at += 4;
            if (!skipPast("-->")) return false;
        } else if (rest.substr(0, 9) == "<!DOCTYPE") {
            // To its '>', outside quoted literals and the internal subset (whose declarations,
            // comments and processing instructions may hold quotes and '>' of their own).
            at += 9;
            char quote = 0;
            bool subset = false;
            for (;; ++at) {
                if (at >= bytes.size()) return false;
                char c = bytes[at];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (subset && bytes.substr(at, 4) == "<!--") {
                    at += 4;
                    if (!skipPast("-->")) return false;
                    --at;
                } else if (subset && bytes.substr(at, 2) == "<?") {
                    at += 2;
                    if (!skipPast("?>")) return false;
                    --at;
                } else if (c == '[') {
                    subset = true;
                } else if (c == ']') {
                    subset = false;
                } else if (c == '>' && !subset) {
                    ++at;
                    break;
                }
            }
        } else {
            return true;  // the root element, or whatever the parser is to refuse
        }
    }
}

enum class Kind : std::uint8_t { plist, array, dictionary, key, string, integer, real, date, data, boolean };

bool isContainer(Kind kind) { return kind == Kind::array || kind == Kind::dictionary; }

std::optional<Kind> valueKind(std::string_view name)
{
    static constexpr std::pair<std::string_view, Kind> kinds[] = {
        {"string", Kind::string}, {"integer", Kind::integer}, {"real", Kind::real},
        {"dict", Kind::dictionary}, {"array", Kind::array}, {"true", Kind::boolean},
        {"false", Kind::boolean}, {"date", Kind::date}, {"data", Kind::data},
    };
    for (const auto& [elementName, kind] : kinds)
        if (name == elementName) return kind;
    return std::nullopt;
}

// One open element.
struct Frame {
    Kind kind;
    bool flag = false;            // true: <true/>; plist: its value has been read; dictionary: a key awaits its value
    bool streamed = false;        // the root array whose elements go to the handler or the sink
    bool flat = false;            // a dictionary of the streamed array, told to the sink pair by pair
    bool keyReadable = true;
    NSPropertyListArray array;
    NSPropertyListDictionary::sequence_type pairs;
    std::string key;
};

}  // namespace

struct NSPropertyListXML::Reader::State {
    xmlParserCtxtPtr parser = nullptr;
    ElementHandler handler;
    ElementSink* sink = nullptr;
    // The open elements are frames[0, open); a closed frame keeps its storage for the next
    // element at its depth, and what it gathered is copied out at its exact size.
    std::vector<Frame> frames;
    std::size_t open = 0;
    int depth = 0;                   // open arrays and dictionaries
    std::string text;                // of the open leaf
    std::optional<NSPropertyListValue> root;
    std::size_t unreadable = 0;
    bool malformed = false;
    std::exception_ptr exception;    // thrown in a handler, rethrown once the parser has returned

    // Escaping the bytes the parser refuses (see parserRefuses).
    bool escaping = true;            // UTF-8 documents only: others are the parser's to decode
    bool decided = false;
    std::string prefix;              // the first bytes, gathered until the prolog is whole
    std::string escaped;
    std::string pendingEscape;       // the start of an escape that a run of text cut off

    State()
    {
        static std::once_flag initialised;
        std::call_once(initialised, [] { xmlInitParser(); });
        xmlSAXHandler sax{};
        sax.initialized = 1;  // the plain interface: names as written, no namespace processing
        sax.startElement = &State::onStart;
        sax.endElement = &State::onEnd;
        sax.characters = &State::onText;
        sax.ignorableWhitespace = &State::onText;
        sax.cdataBlock = &State::onText;
        sax.entityDecl = &State::onEntityDeclaration;
        sax.reference = &State::onReference;
        sax.warning = &State::onMessage;
        sax.error = &State::onMessage;
        sax.fatalError = &State::onMessage;
        parser = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
        if (!parser) throw std::bad_alloc();
        // Nothing from the network or the disk, no entity substitution; deep nesting and long
        // text are this reader's to bound.
        xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_HUGE);
    }
    ~State()
    {
        if (parser->myDoc) xmlFreeDoc(parser->myDoc);
        xmlFreeParserCtxt(parser);
    }

    void fail()
    {
        malformed = true;
        xmlStopParser(parser);
    }

    template <typename Body>
    static void guarded(void* data, Body body)
    {
        auto* state = static_cast<State*>(data);
        if (state->malformed) return;
        try {
            body(*state);
        } catch (...) {
            state->exception = std::current_exception();
            state->fail();
        }
    }

    static void onStart(void* data, const xmlChar* name, const xmlChar**)
    {
        guarded(data, [name](State& s) { s.start(reinterpret_cast<const char*>(name)); });
    }
    static void onEnd(void* data, const xmlChar*)
    {
        guarded(data, [](State& s) { s.end(); });
    }
    static void onText(void* data, const xmlChar* text, int length)
    {
        guarded(data, [text, length](State& s) {
            s.characters(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
        });
    }
    static void onEntityDeclaration(void* data, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
    {
        guarded(data, [](State& s) { s.fail(); });
    }
    // An entity that is not declared, in a document whose DTD is elsewhere.
    static void onReference(void* data, const xmlChar*)
    {
        guarded(data, [](State& s) { s.fail(); });
    }
    // The parser's messages are its own: a document it cannot read is malformed, whatever it says.
    static void onMessage(void*, const char*, ...) {}

    void start(std::string_view name)
    {
        Frame* parent = open == 0 ? nullptr : &frames[open - 1];
        std::optional<Kind> kind;
        if (!parent && !root && name == "plist") {
            kind = Kind::plist;
        } else if (parent && parent->kind == Kind::dictionary && !parent->flag) {
            if (name == "key") kind = Kind::key;
        } else if (!parent || parent->kind == Kind::array || parent->kind == Kind::dictionary ||
                   (parent->kind == Kind::plist && !parent->flag)) {
            kind = valueKind(name);
        }
        if (!kind) return fail();  // an unknown element, one out of place, or markup in a leaf
        if (isContainer(*kind)) {
            if (depth >= NSPropertyListXML::kMaximumDepth) return fail();
            ++depth;
        }
        if (open == frames.size()) frames.emplace_back();
        parent = open == 0 ? nullptr : &frames[open - 1];
        Frame& frame = frames[open++];
        frame.array.clear();
        frame.pairs.clear();
        frame.keyReadable = true;
        frame.kind = *kind;
        frame.flag = *kind == Kind::boolean && name == "true";
        frame.streamed = *kind == Kind::array && (handler || sink) && (!parent || parent->kind == Kind::plist);
        frame.flat = *kind == Kind::dictionary && parent && parent->streamed && sink;
        if (frame.flat) sink->beginDictionary();
        if (!isContainer(*kind) && *kind != Kind::plist) {
            text.clear();
            pendingEscape.clear();
        }
    }

    bool inLeaf() const
    {
        return open != 0 && !isContainer(frames[open - 1].kind) && frames[open - 1].kind != Kind::plist;
    }

    void characters(const char* data, std::size_t length)
    {
        if (inLeaf()) {
            if (escaping) appendUnescaped(std::string_view(data, length), text, pendingEscape, false);
            else text.append(data, length);
        } else if (!isBlank(std::string_view(data, length))) {
            fail();  // text between values
        }
    }

    // The leaf's text as the document has it.
    std::string& leafText()
    {
        if (!pendingEscape.empty()) appendUnescaped(std::string_view(), text, pendingEscape, true);
        return text;
    }

    // The value of the leaf that ends; unreadable as none.
    std::optional<NSPropertyListValue> leafValue(const Frame& frame)
    {
        std::string& content = leafText();
        switch (frame.kind) {
        case Kind::boolean:
            if (!isBlank(content)) fail();
            return NSPropertyListValue(frame.flag);
        case Kind::integer:
            if (auto value = parseInteger(content)) return NSPropertyListValue(*value);
            return std::nullopt;
        case Kind::real:
            if (auto value = parseReal(content)) return NSPropertyListValue(*value);
            return std::nullopt;
        case Kind::date:
            if (auto value = NSPropertyListXML::dateFromString(trimmed(content))) return NSPropertyListValue(*value);
            return std::nullopt;
        case Kind::data: {
            NSData bytes;
            if (decodeBase64(content, bytes.bytes)) return NSPropertyListValue(std::move(bytes));
            return std::nullopt;
        }
        default:  // string
            if (!isValidUtf8(content)) return std::nullopt;
            return NSPropertyListValue(std::string(content));
        }
    }

    void end()
    {
        Frame& frame = frames[--open];
        std::optional<NSPropertyListValue> value;
        switch (frame.kind) {
        case Kind::plist:
            if (!frame.flag) fail();  // an empty plist element
            return;
        case Kind::key: {
            Frame& dictionary = frames[open - 1];
            dictionary.key = leafText();
            dictionary.keyReadable = isValidUtf8(dictionary.key);
            dictionary.flag = true;
            return;
        }
        case Kind::array:
            --depth;
            value.emplace(NSPropertyListArray(std::make_move_iterator(frame.array.begin()),
                                              std::make_move_iterator(frame.array.end())));
            break;
        case Kind::dictionary:
            --depth;
            if (frame.flag) return fail();  // a key without its value
            if (frame.flat) {
                sink->endDictionary();
                return;
            }
            // A repeated key's earlier values are left out as unreadable ones are.
            value.emplace(NSPropertyListDictionaryFromPairs(
                NSPropertyListDictionary::sequence_type(std::make_move_iterator(frame.pairs.begin()),
                                                        std::make_move_iterator(frame.pairs.end())),
                &unreadable));
            break;
        default:
            if (frames[open - 1].flat) return flatLeaf(frame, frames[open - 1]);
            value = leafValue(frame);
            if (malformed) return;
            break;
        }
        deliver(std::move(value));
    }

    // A leaf of a dictionary told to the sink: straight from its text, without a value.
    void flatLeaf(const Frame& frame, Frame& dictionary)
    {
        std::string& content = leafText();
        dictionary.flag = false;
        NSPropertyListXML::Leaf leaf;
        std::optional<NSPropertyListValue> other;
        bool readable = true;
        switch (frame.kind) {
        case Kind::boolean:
            if (!isBlank(content)) return fail();
            leaf.kind = Leaf::Kind::boolean;
            leaf.flag = frame.flag;
            break;
        case Kind::integer:
            if (auto value = parseInteger(content)) leaf.kind = Leaf::Kind::integer, leaf.integer = *value;
            else readable = false;
            break;
        case Kind::real:
            if (auto value = parseReal(content)) leaf.kind = Leaf::Kind::real, leaf.real = *value;
            else readable = false;
            break;
        case Kind::date:
            if (auto value = NSPropertyListXML::dateFromString(trimmed(content))) leaf.kind = Leaf::Kind::date, leaf.date = *value;
            else readable = false;
            break;
        case Kind::data:
            other = leafValue(frame);
            readable = other.has_value();
            leaf.value = other ? &*other : nullptr;
            break;
        default:  // string
            readable = isValidUtf8(content);
            leaf.kind = Leaf::Kind::string;
            leaf.text = content;
            break;
        }
        if (!readable || !dictionary.keyReadable) {
            ++unreadable;
            return;
        }
        sink->pair(dictionary.key, leaf);
    }

    // A completed value to the element that holds it; unreadable (none) values are left out.
    void deliver(std::optional<NSPropertyListValue> value)
    {
        if (open == 0) {
            if (!value) return fail();  // the root must be readable
            root = std::move(value);
            return;
        }
        Frame& parent = frames[open - 1];
        switch (parent.kind) {
        case Kind::plist:
            if (!value) return fail();
            parent.flag = true;
            root = std::move(value);
            return;
        case Kind::dictionary:
            parent.flag = false;
            if (!value || !parent.keyReadable) {
                ++unreadable;
                return;
            }
            if (parent.flat) {
                NSPropertyListXML::Leaf leaf;
                leaf.value = &*value;
                sink->pair(parent.key, leaf);
                return;
            }
            parent.pairs.emplace_back(std::move(parent.key), std::move(*value));
            return;
        default:  // array
            if (!value) {
                ++unreadable;
            } else if (parent.streamed && sink) {
                sink->element(std::move(*value));
            } else if (parent.streamed) {
                handler(std::move(*value));
            } else {
                parent.array.push_back(std::move(*value));
            }
            return;
        }
    }

    // A byte order mark or zero bytes of UTF-16 or UTF-32.
    static bool isWide(std::string_view first)
    {
        return first.size() >= 2 && ((first[0] == '\xFF' && first[1] == '\xFE') ||
                                     (first[0] == '\xFE' && first[1] == '\xFF') || first[0] == '\0' || first[1] == '\0');
    }

    // Whether the document is UTF-8: not wide, and no declaration of another encoding.
    void decideEncoding(std::string_view first)
    {
        if (isWide(first)) {
            escaping = false;
            return;
        }
        if (first.substr(0, 5) != "<?xml") return;
        std::string_view declaration = first.substr(0, first.find("?>"));
        std::size_t at = declaration.find("encoding");
        if (at == std::string_view::npos) return;
        std::size_t quote = declaration.find_first_of("\"'", at);
        if (quote == std::string_view::npos) return;
        std::size_t close = declaration.find(declaration[quote], quote + 1);
        std::string_view name = declaration.substr(quote + 1, close == std::string_view::npos ? 0 : close - quote - 1);
        escaping = equalsIgnoringCase(name, "utf-8") || equalsIgnoringCase(name, "utf8");
    }

    // Messages libxml2 prints on its own (an encoding that does not convert) are silenced while
    // it parses, and whatever handler the thread had is put back.
    struct QuietMessages {
        xmlGenericErrorFunc handler = xmlGenericError;
        void* context = xmlGenericErrorContext;
        QuietMessages() { xmlSetGenericErrorFunc(nullptr, &State::onMessage); }
        ~QuietMessages() { xmlSetGenericErrorFunc(context, handler); }
    };

    bool parse(std::string_view bytes, bool final)
    {
        QuietMessages quiet;
        int status = xmlParseChunk(parser, bytes.data(), static_cast<int>(bytes.size()), final ? 1 : 0);
        if (exception) std::rethrow_exception(std::exchange(exception, nullptr));
        if (status != 0 || !parser->wellFormed) {
            const xmlError* error = xmlCtxtGetLastError(parser);
            if (error && error->code == XML_ERR_NO_MEMORY) throw std::bad_alloc();
            malformed = true;
        }
        return !malformed;
    }

    bool feed(std::string_view bytes, bool final)
    {
        if (malformed) return false;
        std::string first;
        if (!decided) {
            // The encoding is known from the declaration; a document in UTF-16 or UTF-32 (zero
            // bytes) is the parser's to decode and goes to it whole.
            prefix.append(bytes);
            if (!final && (prefix.size() < 2 || isWide(prefix) || !holdsWholeProlog(prefix))) return true;
            decided = true;
            first = std::move(prefix);
            bytes = first;
            decideEncoding(bytes);
        }
        if (escaping) {
            escaped.clear();
            if (appendEscapedForParser(bytes, escaped)) bytes = escaped;
        }
        return parse(bytes, final);
    }
};

NSPropertyListXML::Reader::Reader() : state_(std::make_unique<State>()) {}

NSPropertyListXML::Reader::Reader(ElementHandler rootArrayElements) : Reader()
{
    state_->handler = std::move(rootArrayElements);
}

NSPropertyListXML::Reader::Reader(ElementSink& rootArrayElements) : Reader()
{
    state_->sink = &rootArrayElements;
}

NSPropertyListXML::Reader::~Reader() = default;

void NSPropertyListXML::ElementSink::deliver(NSPropertyListValue&& value)
{
    if (const auto* pairs = value.get<NSPropertyListDictionary>()) dictionary(*pairs);
    else element(std::move(value));
}

void NSPropertyListXML::ElementSink::dictionary(const NSPropertyListDictionary& pairs)
{
    beginDictionary();
    for (const auto& [key, entry] : pairs) {
        Leaf leaf;
        if (const auto* text = entry.get<std::string>()) leaf.kind = Leaf::Kind::string, leaf.text = *text;
        else if (const auto* integer = entry.get<std::int64_t>()) leaf.kind = Leaf::Kind::integer, leaf.integer = *integer;
        else if (const auto* real = entry.get<double>()) leaf.kind = Leaf::Kind::real, leaf.real = *real;
        else if (const auto* flag = entry.get<bool>()) leaf.kind = Leaf::Kind::boolean, leaf.flag = *flag;
        else if (const auto* date = entry.get<NSDate>()) leaf.kind = Leaf::Kind::date, leaf.date = *date;
        else leaf.value = &entry;
        pair(key, leaf);
    }
    endDictionary();
}

bool NSPropertyListXML::Reader::feed(std::string_view bytes)
{
    // Large pieces go to the parser in parts, so that escaping one never takes much memory (a
    // refused byte takes nine) nor more than the parser's int counts.
    constexpr std::size_t kLargestPiece = std::size_t{1} << 20;
    while (bytes.size() > kLargestPiece) {
        if (!feed(bytes.substr(0, kLargestPiece))) return false;
        bytes.remove_prefix(kLargestPiece);
    }
    return state_->feed(bytes, false);
}

std::optional<NSPropertyListValue> NSPropertyListXML::Reader::finish(std::size_t* unreadableValues)
{
    if (!state_->feed(std::string_view(), true) || !state_->root) return std::nullopt;
    if (unreadableValues) *unreadableValues = state_->unreadable;
    return std::move(state_->root);
}

std::optional<NSPropertyListValue> NSPropertyListXML::parse(std::string_view bytes, std::size_t* unreadableValues)
{
    Reader reader;
    if (!reader.feed(bytes)) return std::nullopt;
    return reader.finish(unreadableValues);
}

std::optional<NSDate> NSPropertyListXML::dateFromString(std::string_view text)
{
    return NSPropertyListXMLCodecs::dateFromString(text);
}
