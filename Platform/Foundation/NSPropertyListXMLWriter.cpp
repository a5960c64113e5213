#include "NSPropertyListXML.h"

#include "NSPropertyListXMLCodecs.h"

#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>
#include <variant>

using namespace NSPropertyListXMLCodecs;

namespace {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kFooter = "</plist>\n";

}  // namespace

NSPropertyListXML::Writer::Writer(std::string& out, std::size_t limit) : out_(out), limit_(limit) { out_ += kHeader; }

NSPropertyListXML::Writer NSPropertyListXML::Writer::fragment(std::string& out, int level)
{
    std::size_t start = out.size();
    Writer writer(out);
    out.resize(start);
    writer.level_ = level;
    return writer;
}

// Every value starts here: a container opened just before gets its opening tag (an empty one is
// written as <array/> or <dict/>, as plistlib does). The limit is checked here too, so a write
// stops within one value of passing it.
bool NSPropertyListXML::Writer::openValue()
{
    if (failed_) return false;
    if (out_.size() > limit_) {
        failed_ = exceededLimit_ = true;
        return false;
    }
    if (pendingOpen_) {
        out_ += '<';
        out_ += pendingName_;
        out_ += '>';
        if (level_ == 1) out_ += '\n';
        pendingOpen_ = false;
    }
    if (level_ == 0) ++roots_;
    return true;
}

// The root and each of its elements end their line; nothing inside an element is laid out, as
// no reader needs it and a saved list is a few hundred thousand of them.
void NSPropertyListXML::Writer::endLine()
{
    if (level_ <= 1) out_ += '\n';
}

template <typename Body>
void NSPropertyListXML::Writer::leaf(std::string_view name, Body body)
{
    if (!openValue()) return;
    out_ += '<';
    out_ += name;
    out_ += '>';
    body();
    out_ += "</";
    out_ += name;
    out_ += '>';
    endLine();
}

void NSPropertyListXML::Writer::text(std::string_view name, std::string_view text)
{
    if (!openValue()) return;
    if (text.empty()) {
        out_ += '<';
        out_ += name;
        out_ += "/>";
    } else {
        out_ += '<';
        out_ += name;
        out_ += '>';
        appendEscaped(out_, text);
        out_ += "</";
        out_ += name;
        out_ += '>';
    }
    endLine();
}

void NSPropertyListXML::Writer::beginContainer(std::string_view name)
{
    if (failed_) return;
    if (level_ >= NSPropertyListXML::kMaximumDepth) {
        failed_ = true;
        return;
    }
    if (!openValue()) return;
    ++level_;
    pendingOpen_ = true;
    pendingName_ = name;
}

void NSPropertyListXML::Writer::endContainer(std::string_view name)
{
    if (failed_) return;
    if (level_ == 0) {
        failed_ = true;
        return;
    }
    --level_;
    if (pendingOpen_) {
        out_ += '<';
        out_ += name;
        out_ += "/>";
        pendingOpen_ = false;
    } else {
        out_ += "</";
        out_ += name;
        out_ += '>';
    }
    endLine();
}

void NSPropertyListXML::Writer::beginArray() { beginContainer("array"); }
void NSPropertyListXML::Writer::endArray() { endContainer("array"); }
void NSPropertyListXML::Writer::beginDictionary() { beginContainer("dict"); }
void NSPropertyListXML::Writer::endDictionary() { endContainer("dict"); }

void NSPropertyListXML::Writer::key(std::string_view key) { text("key", key); }

void NSPropertyListXML::Writer::string(std::string_view value) { text("string", value); }

void NSPropertyListXML::Writer::integer(std::int64_t value)
{
    leaf("integer", [&] {
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, result.ptr);
    });
}

void NSPropertyListXML::Writer::real(double value)
{
    leaf("real", [&] { appendReal(out_, value); });
}

void NSPropertyListXML::Writer::real(float value)
{
    leaf("real", [&] { appendReal(out_, value); });
}

void NSPropertyListXML::Writer::boolean(bool value)
{
    if (!openValue()) return;
    out_ += value ? "<true/>" : "<false/>";
    endLine();
}

void NSPropertyListXML::Writer::date(const NSDate& date)
{
    leaf("date", [&] { appendDate(out_, date); });
}

void NSPropertyListXML::Writer::data(const std::vector<std::uint8_t>& bytes)
{
    leaf("data", [&] { appendBase64(out_, bytes); });
}

void NSPropertyListXML::Writer::value(const NSPropertyListValue& tree)
{
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                string(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                integer(v);
            } else if constexpr (std::is_same_v<T, double>) {
                real(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                boolean(v);
            } else if constexpr (std::is_same_v<T, NSDate>) {
                date(v);
            } else if constexpr (std::is_same_v<T, NSData>) {
                data(v.bytes);
            } else if constexpr (std::is_same_v<T, NSPropertyListArray>) {
                beginArray();
                for (const auto& element : v) {
                    if (failed_) return;
                    this->value(element);
                }
                endArray();
            } else {
                beginDictionary();
                for (const auto& [name, element] : v) {
                    if (failed_) return;
                    key(name);
                    this->value(element);
                }
                endDictionary();
            }
        },
        tree.storage());
}

bool NSPropertyListXML::Writer::finish()
{
    if (failed_ || level_ != 0 || roots_ != 1) return false;
    out_ += kFooter;
    if (out_.size() > limit_) failed_ = exceededLimit_ = true;
    return !failed_;
}

bool NSPropertyListXML::write(const NSPropertyListValue& value, std::string& out)
{
    Writer writer(out);
    writer.value(value);
    return writer.finish();
}

bool NSPropertyListXML::write(const NSPropertyListArray& array, std::string& out)
{
    Writer writer(out);
    writer.beginArray();
    for (const auto& element : array) writer.value(element);
    writer.endArray();
    return writer.finish();
}

bool NSPropertyListXML::writesTextUnchanged(std::string_view text)
{
    if (asciiEscapedSize(text)) return true;  // escaped, but as it stands
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c >= 0x20 && c < 0x80) {
            ++i;
        } else if (c < 0x80) {
            if (c != '\t' && c != '\n' && c != '\r') return false;
            ++i;
        } else {
            char32_t code;
            std::size_t length = utf8Sequence(p + i, n - i, code);
            if (length == 0 || code == 0xFFFE || code == 0xFFFF) return false;
            i += length;
        }
    }
    return true;
}

bool NSPropertyListXML::writesDateUnchanged(const NSDate& date)
{
    double seconds = date.timeIntervalSinceReferenceDate();
    return seconds >= kEarliestWritable && seconds < kLatestWritable + 1;
}

std::string NSPropertyListXML::stringFromDate(const NSDate& date)
{
    std::string out;
    appendDate(out, date);
    return out;
}

// ---- Measure: the Writer's layout, counted --------------------------------------------------

void NSPropertyListXML::Measure::flush()
{
    if (pending_ == 0) return;
    size_ += pending_ + 2 + (level_ == 1 ? 1 : 0);  // <name>, and the root's line end
    pending_ = 0;
}

void NSPropertyListXML::Measure::leaf(std::size_t bytes)
{
    flush();
    size_ += bytes + (level_ <= 1 ? 1 : 0);
}

void NSPropertyListXML::Measure::text(std::size_t nameLength, std::string_view text)
{
    leaf(text.empty() ? nameLength + 3 : 2 * nameLength + 5 + escapedSize(text));
}

void NSPropertyListXML::Measure::open(std::size_t nameLength)
{
    flush();
    ++level_;
    pending_ = nameLength;
}

void NSPropertyListXML::Measure::close(std::size_t nameLength)
{
    --level_;
    pending_ = 0;
    size_ += nameLength + 3 + (level_ <= 1 ? 1 : 0);  // </name> or <name/>
}

void NSPropertyListXML::Measure::integer(std::int64_t value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    leaf(2 * 7 + 5 + static_cast<std::size_t>(result.ptr - buffer));
}

void NSPropertyListXML::Measure::real(double value) { leaf(2 * 4 + 5 + realSize(value)); }
void NSPropertyListXML::Measure::real(float value) { leaf(2 * 4 + 5 + realSize(value)); }
void NSPropertyListXML::Measure::data(const std::vector<std::uint8_t>& bytes) { leaf(2 * 4 + 5 + base64Size(bytes.size())); }
