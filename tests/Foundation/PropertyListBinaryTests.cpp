// Binary property lists are input only; plistlib's files are covered by the interop tests. Here:
// hand-built files that are broken or hostile in the ways a binary format can be.

#include "NSPropertyListSerialization.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Value = NSPropertyListValue;

// A "bplist00" file of the given objects (marker bytes and payloads), with two-byte offsets and
// references; the trailer can be patched afterwards.
struct BinaryFile {
    std::vector<std::string> objects;
    std::size_t top = 0;

    static std::string ref(std::size_t index) { return {static_cast<char>(index >> 8), static_cast<char>(index & 0xFF)}; }

    std::string bytes() const
    {
        std::string out = "bplist00";
        std::vector<std::size_t> offsets;
        for (const auto& object : objects) {
            offsets.push_back(out.size());
            out += object;
        }
        std::size_t table = out.size();
        for (std::size_t offset : offsets) out += ref(offset);
        std::string trailer(32, '\0');
        trailer[6] = 2;
        trailer[7] = 2;
        auto put = [&](std::size_t at, std::uint64_t v) {
            for (int i = 7; i >= 0; --i, v >>= 8) trailer[at + static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
        };
        put(8, objects.size());
        put(16, top);
        put(24, table);
        return out + trailer;
    }
};

std::string marker(int byte) { return std::string(1, static_cast<char>(byte)); }

TEST(PropertyListBinary, ReadsAHandBuiltFile)
{
    BinaryFile file{{marker(0xA3) + BinaryFile::ref(1) + BinaryFile::ref(2) + BinaryFile::ref(3),
                     marker(0x11) + std::string("\x01\x00", 2), marker(0x51) + "a",
                     marker(0xD1) + BinaryFile::ref(2) + BinaryFile::ref(1)}};
    auto value = NSPropertyListSerialization::propertyListWithData(file.bytes());
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Value(NSPropertyListArray{Value(256), Value("a"), Value(NSPropertyListDictionary{{"a", Value(256)}})}));
}

TEST(PropertyListBinary, ARepeatedKeyKeepsItsLastValueAndKeysComeOutSorted)
{
    using F = BinaryFile;
    // Keys b, a, b with the values 1, 2, 3.
    BinaryFile file{{marker(0xD3) + F::ref(1) + F::ref(2) + F::ref(1) + F::ref(3) + F::ref(4) + F::ref(5),
                     marker(0x51) + "b", marker(0x51) + "a", marker(0x10) + "\x01", marker(0x10) + "\x02",
                     marker(0x10) + "\x03"}};
    auto value = NSPropertyListSerialization::propertyListWithData(file.bytes());
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Value(NSPropertyListDictionary{{"a", Value(2)}, {"b", Value(3)}}));
}

TEST(PropertyListBinary, MalformedFilesReadAsNone)
{
    using F = BinaryFile;
    auto patched = [](std::string bytes, std::size_t fromEnd, char value) {
        bytes[bytes.size() - fromEnd] = value;
        return bytes;
    };
    std::string good = F{{marker(0xA1) + F::ref(1), marker(0x09)}}.bytes();

    // Thirty arrays, each holding the one before it twice: 2^30 values from a file of 200 bytes.
    F bomb{{marker(0x09)}};
    for (std::size_t i = 1; i <= 30; ++i) bomb.objects.push_back(marker(0xA2) + F::ref(i - 1) + F::ref(i - 1));
    bomb.top = 30;
    F deep{{}};
    deep.objects.clear();
    for (std::size_t i = 0; i < 600; ++i) deep.objects.push_back(marker(0xA1) + F::ref(i + 1));
    deep.objects.push_back(marker(0x08));

    const std::pair<const char*, std::string> cases[] = {
        {"header only", "bplist00"},
        {"truncated", good.substr(0, good.size() - 1)},
        {"offset size zero", patched(good, 32 - 6, 0)},
        {"reference size nine", patched(good, 32 - 7, 9)},
        {"no objects", patched(good, 32 - 15, 0)},
        {"top object beyond the count", patched(good, 32 - 23, 7)},
        {"offset table beyond the file", patched(good, 1, 120)},
        {"offset beyond the objects", [&] {
             std::string b = good;
             b[b.size() - 32 - 1] = 100;
             return b;
         }()},
        {"reference beyond the count", F{{marker(0xA1) + F::ref(5), marker(0x09)}}.bytes()},
        {"array holding itself", F{{marker(0xA1) + F::ref(0)}}.bytes()},
        {"cycle through a dictionary", F{{marker(0xA1) + F::ref(1), marker(0xD1) + F::ref(2) + F::ref(0), marker(0x51) + "k"}}.bytes()},
        {"null", F{{marker(0x00)}}.bytes()},
        {"UID", F{{marker(0x80) + "\x01"}}.bytes()},
        {"set", F{{marker(0xC1) + F::ref(1), marker(0x09)}}.bytes()},
        {"ASCII string with a high byte", F{{marker(0x52) + "a\xE9"}}.bytes()},
        {"lone high surrogate", F{{marker(0x61) + std::string("\xD8\x3D", 2)}}.bytes()},
        {"lone low surrogate", F{{marker(0x61) + std::string("\xDF\x89", 2)}}.bytes()},
        {"128-bit integer beyond 64 bits", F{{marker(0x14) + std::string(7, '\0') + "\x01" + std::string(8, '\0')}}.bytes()},
        {"integer of 32 bytes", F{{marker(0x15) + std::string(32, '\0')}}.bytes()},
        {"real of 2 bytes", F{{marker(0x21) + std::string(2, '\0')}}.bytes()},
        {"date that is not a number", F{{marker(0x33) + std::string("\x7F\xF8\0\0\0\0\0\0", 8)}}.bytes()},
        {"string longer than the file", F{{marker(0x5F) + marker(0x13) + std::string("\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)}}.bytes()},
        {"array longer than the file", F{{marker(0xAF) + marker(0x12) + std::string("\x10\0\0\0", 4)}}.bytes()},
        {"count extension that is no integer", F{{marker(0x5F) + marker(0x51) + "a"}}.bytes()},
        {"dictionary key that is no string", F{{marker(0xD1) + F::ref(1) + F::ref(1), marker(0x09)}}.bytes()},
        {"shared containers expanding exponentially", bomb.bytes()},
        {"too deep", deep.bytes()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(NSPropertyListSerialization::propertyListWithData(bytes).has_value());
    }
    EXPECT_TRUE(NSPropertyListSerialization::propertyListWithData(good).has_value());
}

// An array of n references to one small integer: n two-byte references expand to n values.
std::string arrayOfOneValue(std::size_t n)
{
    std::string count(4, '\0');
    for (int i = 3; i >= 0; --i) count[static_cast<std::size_t>(3 - i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    std::string array = marker(0xAF) + marker(0x12) + count;
    array.reserve(array.size() + 2 * n);
    for (std::size_t i = 0; i < n; ++i) array += BinaryFile::ref(0);
    return BinaryFile{{marker(0x10) + "\x07", array}, 1}.bytes();
}

TEST(PropertyListBinary, SharedValuesExpandOnlyInProportionToTheFile)
{
    // 100,000 references in 200 kB: what a file of events with shared values looks like.
    auto modest = NSPropertyListSerialization::propertyListWithData(arrayOfOneValue(100000));
    ASSERT_TRUE(modest);
    EXPECT_EQ(modest->get<NSPropertyListArray>()->size(), 100000u);
    // 28 MB claiming 14 million values, more than half a gigabyte of them: refused before
    // anything is allocated for them.
    EXPECT_FALSE(NSPropertyListSerialization::propertyListWithData(arrayOfOneValue(14000000)));
    // Shared containers: 2 kB of a thousand references to a thousand references, a million values.
    BinaryFile nested{{marker(0x09)}, 2};
    for (int level = 0; level < 2; ++level) {
        std::string array = marker(0xAF) + marker(0x11) + std::string("\x03\xE8", 2);
        for (int i = 0; i < 1000; ++i) array += BinaryFile::ref(static_cast<std::size_t>(level));
        nested.objects.push_back(array);
    }
    EXPECT_FALSE(NSPropertyListSerialization::propertyListWithData(nested.bytes()));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(PropertyListBinary, AFileThatWouldExhaustMemoryReadsAsNoneUnderAMemoryLimit)
{
    // Under an address-space limit a few hundred megabytes above what the process uses, a file of
    // 24 MB whose one array refers to the same value 12 million times (half a gigabyte of values)
    // and an XML file of 70 MB whose ten million elements alone outgrow the limit both read as no
    // list, without a crash.
    mirelda::test::TemporaryDirectory folder;
    std::string binary = folder.file("expanding.plist"), xml = folder.file("many.plist");
    mirelda::test::writeFile(binary, arrayOfOneValue(12000000));
    {
        std::ofstream out(xml, std::ios::binary);
        out << "<plist><array>";
        for (int i = 0; i < 10000000; ++i) out << "<true/>";
        out << "</array></plist>";
    }
    auto readUnderLimit = [&]() -> int {
        long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%ld", &pages) != 1) return 3;
        std::fclose(statm);
        rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{300} << 20);
        rlimit bound{limit, limit};
        if (setrlimit(RLIMIT_AS, &bound) != 0) return 4;
        for (const std::string& path : {binary, xml}) {
            std::string error;
            if (NSPropertyListSerialization::arrayWithContentsOfURL(NSURL::fileURLWithPath(path), &error)) return 1;
            if (error.find(path) == std::string::npos) return 2;
        }
        return 0;
    };
    // The death test's child runs this whole test again and ends by _Exit, which runs no
    // destructor: it removes its own folder (94 MB) before it goes.
    auto readUnderLimitAndCleanUp = [&]() -> int {
        int outcome = readUnderLimit();
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(binary).parent_path(), ignored);
        return outcome;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(readUnderLimitAndCleanUp()), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(PropertyListBinary, AnUnreadableLeafCostsOnlyItself)
{
    using F = BinaryFile;
    struct Case {
        const char* name;
        std::string bad;  // the value under key "b" of a dictionary whose "a" is 1
    } cases[] = {
        {"ASCII string with a high byte", marker(0x52) + "a\xE9"},
        {"lone surrogate", marker(0x61) + std::string("\xD8\x3D", 2)},
        {"date that is not a number", marker(0x33) + std::string("\x7F\xF8\0\0\0\0\0\0", 8)},
        {"128-bit integer beyond 64 bits", marker(0x14) + std::string(7, '\0') + "\x01" + std::string(8, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // [ {a: 1, b: bad}, bad, 1 ]
        F file{{marker(0xA3) + F::ref(1) + F::ref(5) + F::ref(4), marker(0xD2) + F::ref(2) + F::ref(3) + F::ref(4) + F::ref(5),
                marker(0x51) + "a", marker(0x51) + "b", marker(0x10) + "\x01", c.bad}};
        std::size_t unreadable = 0;
        auto value = NSPropertyListSerialization::propertyListWithData(file.bytes(), &unreadable);
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, Value(NSPropertyListArray{Value(NSPropertyListDictionary{{"a", Value(1)}}), Value(1)}));
        EXPECT_EQ(unreadable, 2u);
    }
}

}  // namespace
