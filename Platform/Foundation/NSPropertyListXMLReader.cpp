#include "NSPropertyListXML.h"

#include "NSPropertyListXMLCodecs.h"
#include "NSStringUTF8.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <charconv>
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

// By length first: every element of a file asks, so no list of names is searched.
std::optional<Kind> valueKind(std::string_view name)
{
    switch (name.size()) {
    case 4:
        if (name == "dict") return Kind::dictionary;
        if (name == "real") return Kind::real;
        if (name == "true") return Kind::boolean;
        if (name == "date") return Kind::date;
        if (name == "data") return Kind::data;
        break;
    case 5:
        if (name == "array") return Kind::array;
        if (name == "false") return Kind::boolean;
        break;
    case 6:
        if (name == "string") return Kind::string;
        break;
    case 7:
        if (name == "integer") return Kind::integer;
        break;
    default:
        break;
    }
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

// The value tree, or the streamed root array's elements, made of a document's elements as a
// parser reports them: start, a leaf's text, end. Any element out of place fails the document.
struct TreeBuilder {
    using Leaf = NSPropertyListXML::Leaf;
    NSPropertyListXML::Reader::ElementHandler handler;
    NSPropertyListXML::ElementSink* sink = nullptr;
    // The open elements are frames[0, open); a closed frame keeps its storage for the next
    // element at its depth, and what it gathered is copied out at its exact size.
    std::vector<Frame> frames;
    std::size_t open = 0;
    int depth = 0;                   // open arrays and dictionaries
    std::optional<NSPropertyListValue> root;
    std::size_t unreadable = 0;
    bool failed = false;

    void fail() { failed = true; }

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
    }

    bool inLeaf() const
    {
        return open != 0 && !isContainer(frames[open - 1].kind) && frames[open - 1].kind != Kind::plist;
    }


    // The value of the leaf that ends; unreadable as none.
    std::optional<NSPropertyListValue> leafValue(const Frame& frame, std::string_view content)
    {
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

    // The innermost element ends; content is a leaf's text.
    void end(std::string_view content)
    {
        Frame& frame = frames[--open];
        std::optional<NSPropertyListValue> value;
        switch (frame.kind) {
        case Kind::plist:
            if (!frame.flag) fail();  // an empty plist element
            return;
        case Kind::key: {
            Frame& dictionary = frames[open - 1];
            dictionary.key = content;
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
            if (open > 0 && frames[open - 1].flat) return flatLeaf(frame, frames[open - 1], content);
            value = leafValue(frame, content);
            if (failed) return;
            break;
        }
        deliver(std::move(value));
    }

    // A leaf of a dictionary told to the sink: straight from its text, without a value.
    void flatLeaf(const Frame& frame, Frame& dictionary, std::string_view content)
    {
        dictionary.flag = false;
        Leaf leaf;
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
            other = leafValue(frame, content);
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
                Leaf leaf;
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
};

// ---- The plain form ---------------------------------------------------------------------------
//
// Nearly every file is in the plain form writers produce: UTF-8, no carriage returns, comments,
// CDATA sections, processing instructions or internal DTD subset, references only to the five
// predefined entities and to characters. PlainScanner reads that form by itself, several times
// faster than the general parser, into the same TreeBuilder; at anything else it gives up, and the
// document is read again from its start by the general reader. It never judges a document
// malformed: whatever would fail the document makes it give up too, so that the general reader
// gives the verdict. What it does read it reads as the general reader would (the fuzz targets
// compare the two).

// Element names are a few bytes: compared in line, as a call to memcmp for each costs more.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool isNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool isPlainSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::optional<Kind> leafKind(std::string_view name)
{
    if (name == "key") return Kind::key;
    if (name == "true" || name == "false") return Kind::boolean;
    auto kind = valueKind(name);
    return kind && !isContainer(*kind) ? kind : std::nullopt;
}

class PlainScanner {
public:
    enum class Status { more, done, unsupported };

    explicit PlainScanner(TreeBuilder& tree) : tree_(tree) {}

    // False once the document is found not to be plain.
    bool feed(std::string_view bytes, bool final)
    {
        if (status_ == Status::unsupported) return false;
        std::string_view in = bytes;
        if (!pending_.empty()) {
            pending_.append(bytes);
            in = pending_;
        }
        std::size_t consumed = 0;
        status_ = scan(in, consumed);
        if (tree_.failed) status_ = Status::unsupported;
        if (status_ == Status::unsupported) return false;
        std::string rest(in.substr(consumed));
        pending_ = std::move(rest);
        // One token this long is no plain file's; the general reader takes it without rescans.
        if (pending_.size() > (std::size_t{1} << 20)) status_ = Status::unsupported;
        if (final && (status_ != Status::done || !isBlank(pending_))) status_ = Status::unsupported;
        return status_ != Status::unsupported;
    }

private:
    enum class Phase { prolog, content, epilog };

    Status scan(std::string_view in, std::size_t& pos)
    {
        if (phase_ == Phase::prolog) {
            Status status = prolog(in, pos);
            // A prolog this long is no plain file's.
            if (status == Status::more && in.size() > (std::size_t{64} << 10)) return Status::unsupported;
            if (status != Status::done) return status;
            phase_ = Phase::content;
        }
        for (;;) {
            while (pos < in.size() && isPlainSpace(in[pos])) ++pos;
            if (pos == in.size()) return phase_ == Phase::epilog ? Status::done : Status::more;
            if (in[pos] != '<' || phase_ == Phase::epilog) return Status::unsupported;
            std::size_t next = pos;
            Status status = tag(in, next);
            if (status != Status::done) return status;
            pos = next;
            if (tree_.open == 0 && tree_.root) phase_ = Phase::epilog;
        }
    }

    // The declaration and a DOCTYPE without internal subset, up to the root's start tag.
    Status prolog(std::string_view in, std::size_t& pos)
    {
        std::size_t p = in.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
        auto more = [&](std::size_t need) { return p + need > in.size(); };
        auto spaces = [&] {
            std::size_t start = p;
            while (p < in.size() && isPlainSpace(in[p])) ++p;
            return p > start;
        };
        auto literal = [&](std::string_view& value) {
            if (more(1)) return Status::more;
            char quote = in[p];
            if (quote != '"' && quote != '\'') return Status::unsupported;
            std::size_t close = in.find(quote, p + 1);
            if (close == std::string_view::npos) return Status::more;
            value = in.substr(p + 1, close - p - 1);
            for (unsigned char c : value)
                if (c < 0x20 || c >= 0x7F) return Status::unsupported;
            p = close + 1;
            return Status::done;
        };
        auto word = [&](std::string_view expected) {
            if (in.substr(p, expected.size()) != expected) return more(expected.size()) ? Status::more : Status::unsupported;
            p += expected.size();
            return Status::done;
        };
#define MIRELDA_STEP(expression)                          \
    do {                                                  \
        Status step = (expression);                       \
        if (step != Status::done) return step;            \
    } while (false)
        if (more(5)) return Status::more;
        if (in.substr(p, 5) == "<?xml") {
            p += 5;
            std::string_view value;
            if (!spaces()) return more(1) ? Status::more : Status::unsupported;
            MIRELDA_STEP(word("version"));
            spaces();
            MIRELDA_STEP(word("="));
            spaces();
            MIRELDA_STEP(literal(value));
            if (value != "1.0") return Status::unsupported;
            bool space = spaces();
            if (more(10)) return Status::more;  // "encoding", "standalone" or "?>" whole
            if (space && in.substr(p, 8) == "encoding") {
                p += 8;
                spaces();
                MIRELDA_STEP(word("="));
                spaces();
                MIRELDA_STEP(literal(value));
                if (!equalsIgnoringCase(value, "utf-8")) return Status::unsupported;
                space = spaces();
                if (more(10)) return Status::more;
            }
            if (space && in.substr(p, 10) == "standalone") {
                p += 10;
                spaces();
                MIRELDA_STEP(word("="));
                spaces();
                MIRELDA_STEP(literal(value));
                if (value != "yes" && value != "no") return Status::unsupported;
                spaces();
            }
            MIRELDA_STEP(word("?>"));
        }
        spaces();
        if (more(9)) return Status::more;
        if (in.substr(p, 9) == "<!DOCTYPE") {
            p += 9;
            if (!spaces()) return more(1) ? Status::more : Status::unsupported;
            std::size_t name = p;
            while (p < in.size() && isNameChar(static_cast<unsigned char>(in[p]))) ++p;
            if (p == in.size()) return Status::more;
            if (p == name || !isNameStart(static_cast<unsigned char>(in[name]))) return Status::unsupported;
            bool space = spaces();
            if (more(6)) return Status::more;
            std::string_view value;
            if (space && (in.substr(p, 6) == "SYSTEM" || in.substr(p, 6) == "PUBLIC")) {
                bool isPublic = in[p] == 'P';
                p += 6;
                if (!spaces()) return more(1) ? Status::more : Status::unsupported;
                MIRELDA_STEP(literal(value));
                if (isPublic) {
                    constexpr std::string_view pubid = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-'()+,./:=?;!*#@$_%";
                    for (char c : value)
                        if (pubid.find(c) == std::string_view::npos) return Status::unsupported;
                    if (!spaces()) return more(1) ? Status::more : Status::unsupported;
                    MIRELDA_STEP(literal(value));
                }
                spaces();
            }
            MIRELDA_STEP(word(">"));
            spaces();
        }
        if (more(7)) return Status::more;
        if (in.substr(p, 6) != "<plist" || !(isPlainSpace(in[p + 6]) || in[p + 6] == '>' || in[p + 6] == '/'))
            return Status::unsupported;
#undef MIRELDA_STEP
        pos = p;
        return Status::done;
    }

    // One tag at in[p] == '<': a container's start or end, or a whole leaf with its text.
    Status tag(std::string_view in, std::size_t& p)
    {
        if (p + 1 >= in.size()) return Status::more;
        if (in[p + 1] == '/') {
            std::size_t q = p + 2;
            std::string_view name;
            Status status = tagName(in, q, name);
            if (status != Status::done) return status;
            while (q < in.size() && isPlainSpace(in[q])) ++q;
            if (q == in.size()) return Status::more;
            if (in[q] != '>' || tree_.open == 0 || tree_.inLeaf() || !sameName(name, openName())) return Status::unsupported;
            tree_.end(std::string_view());
            p = q + 1;
            return tree_.failed ? Status::unsupported : Status::done;
        }
        std::size_t q = p + 1;
        std::string_view name;
        Status status = tagName(in, q, name);
        if (status != Status::done) return status;
        bool empty = false;
        status = attributes(in, q, empty);
        if (status != Status::done) return status;
        std::optional<Kind> leaf = leafKind(name);
        if (!leaf) {
            tree_.start(name);
            if (tree_.failed) return Status::unsupported;
            if (empty) tree_.end(std::string_view());
            p = q;
            return tree_.failed ? Status::unsupported : Status::done;
        }
        std::string_view content;
        if (!empty) {
            const char* lt = static_cast<const char*>(std::memchr(in.data() + q, '<', in.size() - q));
            if (!lt) return Status::more;
            std::size_t close = static_cast<std::size_t>(lt - in.data());
            // The end tag right after the text: markup inside a leaf is not plain.
            std::size_t after = close + 2 + name.size();
            if (after >= in.size()) return Status::more;
            if (in[close + 1] != '/' || !sameName(in.substr(close + 2, name.size()), name)) return Status::unsupported;
            while (after < in.size() && isPlainSpace(in[after])) ++after;
            if (after == in.size()) return Status::more;
            if (in[after] != '>') return Status::unsupported;
            if (!text(in.substr(q, close - q), content)) return Status::unsupported;
            q = after + 1;
        }
        tree_.start(name);
        if (tree_.failed) return Status::unsupported;
        tree_.end(content);
        p = q;
        return tree_.failed ? Status::unsupported : Status::done;
    }

    Status tagName(std::string_view in, std::size_t& q, std::string_view& name)
    {
        std::size_t start = q;
        while (q < in.size() && isNameChar(static_cast<unsigned char>(in[q]))) ++q;
        if (q == in.size()) return Status::more;
        if (q == start || !isNameStart(static_cast<unsigned char>(in[start]))) return Status::unsupported;
        name = in.substr(start, q - start);
        return Status::done;
    }

    // Attributes to the tag's end, which q passes; their values are of no meaning here.
    Status attributes(std::string_view in, std::size_t& q, bool& empty)
    {
        // Nearly every tag has none: its end comes at once, before any room is made for names.
        if (q < in.size() && in[q] == '>') {
            ++q;
            return Status::done;
        }
        if (q + 1 < in.size() && in[q] == '/' && in[q + 1] == '>') {
            q += 2;
            empty = true;
            return Status::done;
        }
        std::array<std::string_view, 8> names;
        std::size_t count = 0;
        for (;;) {
            std::size_t start = q;
            while (q < in.size() && isPlainSpace(in[q])) ++q;
            if (q == in.size()) return Status::more;
            if (in[q] == '>') {
                ++q;
                return Status::done;
            }
            if (in[q] == '/') {
                if (q + 1 == in.size()) return Status::more;
                if (in[q + 1] != '>') return Status::unsupported;
                q += 2;
                empty = true;
                return Status::done;
            }
            if (q == start || count == names.size()) return Status::unsupported;
            std::string_view name;
            Status status = tagName(in, q, name);
            if (status != Status::done) return status;
            for (std::size_t i = 0; i < count; ++i)
                if (names[i] == name) return Status::unsupported;
            names[count++] = name;
            while (q < in.size() && isPlainSpace(in[q])) ++q;
            if (q == in.size()) return Status::more;
            if (in[q++] != '=') return Status::unsupported;
            while (q < in.size() && isPlainSpace(in[q])) ++q;
            if (q == in.size()) return Status::more;
            char quote = in[q];
            if (quote != '"' && quote != '\'') return Status::unsupported;
            std::size_t close = in.find(quote, q + 1);
            if (close == std::string_view::npos) return Status::more;
            for (std::size_t i = q + 1; i < close; ++i) {
                auto c = static_cast<unsigned char>(in[i]);
                if (c < 0x20 || c >= 0x7F || c == '<' || c == '&') return Status::unsupported;
            }
            q = close + 1;
        }
    }

    std::string_view openName() const
    {
        switch (tree_.frames[tree_.open - 1].kind) {
        case Kind::plist: return "plist";
        case Kind::array: return "array";
        default: return "dict";
        }
    }

    // A leaf's text with its references replaced; false where it is not plain.
    bool text(std::string_view raw, std::string_view& content)
    {
        // Most text holds none of the three bytes that need a closer look: it is read as it stands.
        static constexpr auto kCloserLook = [] {
            std::array<bool, 256> look{};
            look['\r'] = look[']'] = look['&'] = true;
            return look;
        }();
        bool plain = true;
        for (char c : raw)
            if (kCloserLook[static_cast<unsigned char>(c)]) {
                plain = false;
                break;
            }
        if (plain) {
            content = raw;
            return true;
        }
        if (raw.find('\r') != std::string_view::npos || raw.find("]]>") != std::string_view::npos) return false;
        std::size_t amp = raw.find('&');
        if (amp == std::string_view::npos) {
            content = raw;
            return true;
        }
        scratch_.assign(raw.substr(0, amp));
        while (amp != std::string_view::npos) {
            std::size_t semicolon = raw.find(';', amp);
            if (semicolon == std::string_view::npos || semicolon - amp > 12) return false;
            std::string_view name = raw.substr(amp + 1, semicolon - amp - 1);
            if (name == "amp") scratch_ += '&';
            else if (name == "lt") scratch_ += '<';
            else if (name == "gt") scratch_ += '>';
            else if (name == "quot") scratch_ += '"';
            else if (name == "apos") scratch_ += '\'';
            else if (name.size() >= 2 && name[0] == '#') {
                bool hex = name[1] == 'x';
                std::string_view digits = name.substr(hex ? 2 : 1);
                std::uint32_t code = 0;
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
                if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
                bool valid = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
                // A noncharacter of the general reader's escapes reads there as it does not here.
                if (!valid || (code >= 0xFDD0 && code <= 0xFDEF)) return false;
                NSAppendUTF8(scratch_, static_cast<char32_t>(code));
            } else {
                return false;
            }
            std::size_t next = raw.find('&', semicolon + 1);
            scratch_.append(raw.substr(semicolon + 1, (next == std::string_view::npos ? raw.size() : next) - semicolon - 1));
            amp = next;
        }
        content = scratch_;
        return true;
    }

    TreeBuilder& tree_;
    Phase phase_ = Phase::prolog;
    Status status_ = Status::more;
    std::string pending_;
    std::string scratch_;
};

}  // namespace

struct NSPropertyListXML::Reader::State {
    xmlParserCtxtPtr parser = nullptr;
    TreeBuilder tree;
    std::string text;                // of the open leaf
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
        tree.start(name);
        if (tree.failed) return fail();
        if (tree.inLeaf()) {
            text.clear();
            pendingEscape.clear();
        }
    }

    void end()
    {
        tree.end(tree.inLeaf() ? std::string_view(leafText()) : std::string_view());
        if (tree.failed) fail();
    }

    void characters(const char* data, std::size_t length)
    {
        if (tree.inLeaf()) {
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
    state_->tree.handler = std::move(rootArrayElements);
}

NSPropertyListXML::Reader::Reader(ElementSink& rootArrayElements) : Reader()
{
    state_->tree.sink = &rootArrayElements;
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
    if (!state_->feed(std::string_view(), true) || !state_->tree.root) return std::nullopt;
    if (unreadableValues) *unreadableValues = state_->tree.unreadable;
    return std::move(state_->tree.root);
}

struct NSPropertyListXML::PlainReader::State {
    TreeBuilder tree;
    PlainScanner scanner{tree};
    bool plain = true;
};

NSPropertyListXML::PlainReader::PlainReader() : state_(std::make_unique<State>()) {}

NSPropertyListXML::PlainReader::PlainReader(ElementSink& rootArrayElements) : PlainReader()
{
    state_->tree.sink = &rootArrayElements;
}

NSPropertyListXML::PlainReader::~PlainReader() = default;

bool NSPropertyListXML::PlainReader::feed(std::string_view bytes)
{
    return state_->plain = state_->plain && state_->scanner.feed(bytes, false);
}

std::optional<NSPropertyListValue> NSPropertyListXML::PlainReader::finish(std::size_t* unreadableValues)
{
    if (!state_->plain || !state_->scanner.feed(std::string_view(), true) || !state_->tree.root) return std::nullopt;
    if (unreadableValues) *unreadableValues = state_->tree.unreadable;
    return std::move(state_->tree.root);
}

std::optional<NSPropertyListValue> NSPropertyListXML::parse(std::string_view bytes, std::size_t* unreadableValues)
{
    {
        PlainReader plain;
        if (plain.feed(bytes))
            if (auto value = plain.finish(unreadableValues)) return value;
    }
    Reader reader;
    if (!reader.feed(bytes)) return std::nullopt;
    return reader.finish(unreadableValues);
}

std::optional<NSDate> NSPropertyListXML::dateFromString(std::string_view text)
{
    return NSPropertyListXMLCodecs::dateFromString(text);
}
