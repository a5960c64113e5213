#include "NSPropertyListBinary.h"

#include "NSPropertyListXML.h"
#include "NSStringUTF8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The most memory the value tree of any one file may take: about what the largest XML file the
// reader accepts expands to. A binary file can share one value among any number of references
// (the format's entity expansion), so its tree is bounded by its size as well.
constexpr std::uint64_t kMaximumTreeBytes = std::uint64_t{512} << 20;
constexpr std::uint64_t kTreeBytesPerFileByte = 32;

// How reading one object went: an unreadable leaf (text that is no text, a date that is none, an
// integer beyond 64 bits) costs only itself and is left out of its container; anything else
// fails the whole file.
enum class Outcome { read, unreadable, malformed };

// Room reserved ahead for a container's elements. A count is only a claim until its elements are
// read: a hostile file of a few hundred megabytes can claim more elements than memory can hold,
// and reserving room for all of them at once can throw before a single element is checked.
constexpr std::size_t kMaximumReservedElements = std::size_t{1} << 20;

class BinaryReader {
public:
    explicit BinaryReader(std::string_view bytes) : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data())), size_(bytes.size()) {}

    std::optional<NSPropertyListValue> read()
    {
        constexpr std::size_t kHeader = 8, kTrailer = 32;
        if (size_ < kHeader + kTrailer + 1) return std::nullopt;
        const std::uint8_t* trailer = bytes_ + size_ - kTrailer;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        std::uint64_t objects = bigEndian(trailer + 8, 8);
        std::uint64_t top = bigEndian(trailer + 16, 8);
        std::uint64_t tableOffset = bigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return std::nullopt;
        if (objects == 0 || top >= objects || tableOffset < kHeader + 1) return std::nullopt;
        std::uint64_t tableEnd = size_ - kTrailer;
        if (tableOffset > tableEnd || objects > (tableEnd - tableOffset) / offsetSize_) return std::nullopt;
        objectsEnd_ = static_cast<std::size_t>(tableOffset);
        table_ = bytes_ + tableOffset;
        objectCount_ = static_cast<std::size_t>(objects);
        if (refSize_ < 8 && objects - 1 > (std::uint64_t{1} << (8 * refSize_)) - 1) return std::nullopt;

        // Files written by these tools share leaves (equal strings and numbers) but not containers,
        // so no value of theirs expands to more nodes than there are references, nor to much more
        // text than the file holds.
        nodeBudget_ = (objectsEnd_ - kHeader) / refSize_ + 1;
        byteBudget_ = std::min<std::uint64_t>(kMaximumTreeBytes, kTreeBytesPerFileByte * size_ + (1u << 20));
        active_.assign(objectCount_, false);

        NSPropertyListValue value;
        if (readObject(static_cast<std::size_t>(top), value, 0) != Outcome::read) return std::nullopt;
        return value;
    }

    std::size_t unreadableValues() const { return unreadable_; }

private:
    static std::uint64_t bigEndian(const std::uint8_t* p, std::size_t n)
    {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }

    bool has(std::size_t at, std::uint64_t n) const { return at <= objectsEnd_ && n <= objectsEnd_ - at; }

    // The count in the low nibble of a marker, or in the integer that follows it.
    bool count(std::size_t& at, std::uint8_t marker, std::uint64_t& out) const
    {
        out = marker & 0x0F;
        if (out != 0x0F) return true;
        if (!has(at, 1)) return false;
        std::uint8_t intMarker = bytes_[at++];
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) return false;
        std::size_t width = std::size_t{1} << (intMarker & 0x0F);
        if (!has(at, width)) return false;
        out = bigEndian(bytes_ + at, width);
        at += width;
        return true;
    }

    bool reference(std::size_t at, std::size_t& object) const
    {
        std::uint64_t index = bigEndian(bytes_ + at, refSize_);
        if (index >= objectCount_) return false;
        object = static_cast<std::size_t>(index);
        return true;
    }

    bool spend(std::uint64_t bytes)
    {
        if (bytes > byteBudget_) return false;
        byteBudget_ -= bytes;
        return true;
    }

    Outcome readString(std::size_t at, std::uint8_t marker, std::string& out)
    {
        std::uint64_t n;
        if (!count(at, marker, n)) return Outcome::malformed;
        if ((marker & 0xF0) == 0x50) {
            if (!has(at, n) || !spend(n)) return Outcome::malformed;
            out.assign(reinterpret_cast<const char*>(bytes_ + at), static_cast<std::size_t>(n));
            for (unsigned char c : out)
                if (c >= 0x80) return Outcome::unreadable;
            return Outcome::read;
        }
        if (n > objectsEnd_ / 2 || !has(at, n * 2) || !spend(n * 3)) return Outcome::malformed;
        out.clear();
        out.reserve(static_cast<std::size_t>(n));
        for (std::uint64_t i = 0; i < n; ++i) {
            char32_t unit = static_cast<char32_t>(bigEndian(bytes_ + at + 2 * i, 2));
            if (unit >= 0xDC00 && unit <= 0xDFFF) return Outcome::unreadable;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (++i >= n) return Outcome::unreadable;
                auto low = static_cast<char32_t>(bigEndian(bytes_ + at + 2 * i, 2));
                if (low < 0xDC00 || low > 0xDFFF) return Outcome::unreadable;
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            NSAppendUTF8(out, unit);
        }
        return Outcome::read;
    }

    Outcome readObject(std::size_t object, NSPropertyListValue& out, int depth)
    {
        auto structure = [](bool ok) { return ok ? Outcome::read : Outcome::malformed; };
        if (nodeBudget_ == 0) return Outcome::malformed;
        --nodeBudget_;
        std::size_t at = static_cast<std::size_t>(bigEndian(table_ + object * offsetSize_, offsetSize_));
        if (at < 8 || !has(at, 1)) return Outcome::malformed;
        std::uint8_t marker = bytes_[at++];
        std::uint8_t low = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker != 0x08 && marker != 0x09) return Outcome::malformed;  // null and fill are no values
            out.storage().emplace<bool>(marker == 0x09);
            return Outcome::read;
        case 0x1: {
            if (low > 4) return Outcome::malformed;
            std::size_t width = std::size_t{1} << low;
            if (!has(at, width)) return Outcome::malformed;
            if (width == 16) {
                // 128-bit: plistlib's form for values beyond the signed range, none of which fit.
                if (bigEndian(bytes_ + at, 8) != 0) return Outcome::unreadable;
                std::uint64_t v = bigEndian(bytes_ + at + 8, 8);
                if (v > static_cast<std::uint64_t>(INT64_MAX)) return Outcome::unreadable;
                out.storage().emplace<std::int64_t>(static_cast<std::int64_t>(v));
                return Outcome::read;
            }
            std::uint64_t v = bigEndian(bytes_ + at, width);
            std::int64_t value;
            std::memcpy(&value, &v, sizeof value);  // 8 bytes are signed; shorter ones are not
            out.storage().emplace<std::int64_t>(value);
            return Outcome::read;
        }
        case 0x2: {
            if (low != 2 && low != 3) return Outcome::malformed;
            std::size_t width = std::size_t{1} << low;
            if (!has(at, width)) return Outcome::malformed;
            std::uint64_t v = bigEndian(bytes_ + at, width);
            double value;
            if (width == 4) {
                float f;
                auto bits = static_cast<std::uint32_t>(v);
                std::memcpy(&f, &bits, sizeof f);
                value = f;
            } else {
                std::memcpy(&value, &v, sizeof value);
            }
            out.storage().emplace<double>(value);
            return Outcome::read;
        }
        case 0x3: {
            if (marker != 0x33 || !has(at, 8)) return Outcome::malformed;
            std::uint64_t v = bigEndian(bytes_ + at, 8);
            double seconds;
            std::memcpy(&seconds, &v, sizeof seconds);
            if (!std::isfinite(seconds)) return Outcome::unreadable;
            out.storage().emplace<NSDate>(seconds);
            return Outcome::read;
        }
        case 0x4: {
            std::uint64_t n;
            if (!count(at, marker, n) || !has(at, n) || !spend(n)) return Outcome::malformed;
            auto& data = out.storage().emplace<NSData>();
            data.bytes.assign(bytes_ + at, bytes_ + at + n);
            return Outcome::read;
        }
        case 0x5:
        case 0x6: return readString(at, marker, out.storage().emplace<std::string>());
        case 0xA:
        case 0xD: {
            bool isDictionary = (marker >> 4) == 0xD;
            std::uint64_t n;
            if (!count(at, marker, n)) return Outcome::malformed;
            std::uint64_t refs = isDictionary ? 2 * n : n;
            if (n > objectsEnd_ || !has(at, refs * refSize_)) return Outcome::malformed;
            if (depth >= NSPropertyListXML::kMaximumDepth || active_[object]) return Outcome::malformed;
            active_[object] = true;
            bool ok = isDictionary ? readDictionary(at, static_cast<std::size_t>(n), out, depth + 1)
                                   : readArray(at, static_cast<std::size_t>(n), out, depth + 1);
            active_[object] = false;
            return structure(ok);
        }
        default: return Outcome::malformed;  // UIDs, sets and reserved markers
        }
    }

    bool readArray(std::size_t at, std::size_t n, NSPropertyListValue& out, int depth)
    {
        if (n > nodeBudget_ || !spend(std::uint64_t{n} * sizeof(NSPropertyListValue))) return false;
        auto& array = out.storage().emplace<NSPropertyListArray>();
        array.reserve(std::min(n, kMaximumReservedElements));
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t element;
            if (!reference(at + i * refSize_, element)) return false;
            Outcome outcome = readObject(element, array.emplace_back(), depth);
            if (outcome == Outcome::malformed) return false;
            if (outcome == Outcome::unreadable) {
                array.pop_back();
                ++unreadable_;
            }
        }
        return true;
    }

    bool readDictionary(std::size_t at, std::size_t n, NSPropertyListValue& out, int depth)
    {
        if (n > nodeBudget_ || !spend(std::uint64_t{n} * sizeof(NSPropertyListDictionary::value_type))) return false;
        NSPropertyListDictionary::sequence_type pairs;
        pairs.reserve(std::min(n, kMaximumReservedElements));
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t keyObject, valueObject;
            if (!reference(at + i * refSize_, keyObject) || !reference(at + (n + i) * refSize_, valueObject)) return false;
            NSPropertyListValue key;
            Outcome keyOutcome = readObject(keyObject, key, depth);
            if (keyOutcome == Outcome::malformed || (keyOutcome == Outcome::read && !key.is<std::string>())) return false;
            std::string* name = key.get<std::string>();
            auto& entry = pairs.emplace_back(name ? std::move(*name) : std::string(), NSPropertyListValue());
            Outcome valueOutcome = readObject(valueObject, entry.second, depth);
            if (valueOutcome == Outcome::malformed) return false;
            // A key that cannot be read loses its value with it.
            if (keyOutcome == Outcome::unreadable || valueOutcome == Outcome::unreadable) {
                pairs.pop_back();
                ++unreadable_;
            }
        }
        // A repeated key's earlier values are left out as unreadable ones are.
        out.storage().emplace<NSPropertyListDictionary>(NSPropertyListDictionaryFromPairs(std::move(pairs), &unreadable_));
        return true;
    }

    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t offsetSize_ = 0, refSize_ = 0;
    std::size_t objectsEnd_ = 0, objectCount_ = 0;
    const std::uint8_t* table_ = nullptr;
    std::uint64_t nodeBudget_ = 0, byteBudget_ = 0;
    std::size_t unreadable_ = 0;
    std::vector<bool> active_;  // containers being read: a reference back to one is a cycle
};

}  // namespace

std::optional<NSPropertyListValue> NSPropertyListBinary::parse(std::string_view bytes, std::size_t* unreadableValues)
{
    if (!looksBinary(bytes)) return std::nullopt;
    BinaryReader reader(bytes);
    auto value = reader.read();
    if (value && unreadableValues) *unreadableValues = reader.unreadableValues();
    return value;
}
