// libFuzzer target for the ways of reading XML: the document is fed to the general reader in
// pieces of sizes drawn from its own bytes (several cuttings per input, one of them element by
// element), and each read must give what reading it whole gives: the same value or none, and
// the same count of values left out. The plain reader, whole, in pieces and telling a sink, must
// either give up or read exactly as the general reader does.

#include "NSPropertyListXML.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Read {
    std::optional<NSPropertyListValue> value;
    std::size_t unreadable = 0;
};

// Equality in which NaN is itself, as reading the same text twice gives it.
bool sameValue(const NSPropertyListValue& a, const NSPropertyListValue& b)
{
    if (a.storage().index() != b.storage().index()) return false;
    if (const double* x = a.get<double>()) {
        const double y = *b.get<double>();
        return *x == y || (std::isnan(*x) && std::isnan(y));
    }
    if (const auto* x = a.get<NSPropertyListArray>()) {
        const auto& y = *b.get<NSPropertyListArray>();
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!sameValue((*x)[i], y[i])) return false;
        return true;
    }
    if (const auto* x = a.get<NSPropertyListDictionary>()) {
        const auto& y = *b.get<NSPropertyListDictionary>();
        if (x->size() != y.size()) return false;
        for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j)
            if (i->first != j->first || !sameValue(i->second, j->second)) return false;
        return true;
    }
    return a == b;
}

// Piece sizes from a small generator seeded by the input and the cutting's number, so that a
// failing input fails again; sizes stay small so that pieces end in every kind of place.
std::size_t nextPiece(std::uint64_t& state, std::size_t left)
{
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    std::size_t size = 1 + static_cast<std::size_t>(state % (state & 0x100 ? 300 : 9));
    return size < left ? size : left;
}

Read readPlain(std::string_view bytes, std::uint64_t seed)
{
    NSPropertyListXML::PlainReader reader;
    std::uint64_t state = seed | 1;
    bool ok = true;
    while (ok && !bytes.empty()) {
        std::size_t size = seed ? nextPiece(state, bytes.size()) : bytes.size();
        ok = reader.feed(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    Read read;
    if (ok) read.value = reader.finish(&read.unreadable);
    return read;
}

// What a sink is told, written down.
class Recorder final : public NSPropertyListXML::ElementSink {
public:
    std::string log;
    void beginDictionary() override { log += "{"; }
    void pair(std::string_view key, const NSPropertyListXML::Leaf& leaf) override
    {
        log += std::to_string(key.size()) + ":" + std::string(key) + "=" + std::to_string(static_cast<int>(leaf.kind));
        using Kind = NSPropertyListXML::Leaf::Kind;
        switch (leaf.kind) {
        case Kind::string: log += std::to_string(leaf.text.size()) + ":" + std::string(leaf.text); break;
        case Kind::integer: log += std::to_string(leaf.integer); break;
        case Kind::real: log += std::isnan(leaf.real) ? "nan" : std::to_string(leaf.real); break;
        case Kind::boolean: log += leaf.flag ? "T" : "F"; break;
        case Kind::date: log += std::to_string(leaf.date.timeIntervalSinceReferenceDate()); break;
        case Kind::other: log += NSPropertyListXML::write(*leaf.value, log) ? "" : "?"; break;
        }
        log += ";";
    }
    void endDictionary() override { log += "}"; }
    void element(NSPropertyListValue&& value) override
    {
        log += "[";
        NSPropertyListXML::write(value, log);
        log += "]";
    }
    void restart() override { log += "<restart>"; }
};

Read readInPieces(std::string_view bytes, std::uint64_t seed, bool elementByElement)
{
    NSPropertyListArray elements;
    std::optional<NSPropertyListXML::Reader> reader;
    if (elementByElement) reader.emplace([&](NSPropertyListValue&& element) { elements.push_back(std::move(element)); });
    else reader.emplace();
    std::uint64_t state = seed | 1;
    bool ok = true;
    while (ok && !bytes.empty()) {
        std::size_t size = nextPiece(state, bytes.size());
        ok = reader->feed(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    Read read;
    read.value = reader->finish(&read.unreadable);
    if (!ok) read.value.reset();
    if (read.value && elementByElement && read.value->is<NSPropertyListArray>())
        read.value = NSPropertyListValue(std::move(elements));
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Read whole;
    {
        NSPropertyListXML::Reader general;
        if (general.feed(bytes)) whole.value = general.finish(&whole.unreadable);
    }
    std::uint64_t seed = 1469598103934665603u;
    for (unsigned char c : bytes) seed = (seed ^ c) * 1099511628211u;
    for (int cutting = 0; cutting < 4; ++cutting) {
        Read pieces = readInPieces(bytes, seed + static_cast<std::uint64_t>(cutting) * 0x9E3779B97F4A7C15u, cutting == 3);
        bool agree = pieces.value.has_value() == whole.value.has_value() &&
                    (!whole.value || (sameValue(*pieces.value, *whole.value) && pieces.unreadable == whole.unreadable));
        if (!agree) {
            std::fprintf(stderr, "cutting %d reads otherwise than the whole document (%s whole, %s in pieces)\n", cutting,
                         whole.value ? "a value" : "none", pieces.value ? "a value" : "none");
            std::abort();
        }
    }

    Read plain = readPlain(bytes, 0);
    if (plain.value && !(whole.value && sameValue(*plain.value, *whole.value) && plain.unreadable == whole.unreadable)) {
        std::fprintf(stderr, "the plain reader reads otherwise than the general one (%s general)\n",
                     whole.value ? "a value" : "none");
        std::abort();
    }
    Read plainPieces = readPlain(bytes, seed);
    if (plainPieces.value.has_value() != plain.value.has_value() ||
        (plain.value && (!sameValue(*plainPieces.value, *plain.value) || plainPieces.unreadable != plain.unreadable))) {
        std::fprintf(stderr, "the plain reader reads otherwise in pieces\n");
        std::abort();
    }
    if (plain.value) {
        Recorder general, fast;
        NSPropertyListXML::Reader generalReader(general);
        bool generalRead = generalReader.feed(bytes) && generalReader.finish();
        NSPropertyListXML::PlainReader plainReader(fast);
        bool plainRead = plainReader.feed(bytes) && plainReader.finish();
        if (!generalRead || !plainRead || general.log != fast.log) {
            std::fprintf(stderr, "the plain reader tells a sink otherwise:\n%s\n----\n%s\n", general.log.c_str(),
                         fast.log.c_str());
            std::abort();
        }
    }
    return 0;
}
