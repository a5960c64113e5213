// Python's plistlib is the outside reference: files it writes are read here with every value
// intact, and files written here are read back by it and checked value by value.

#include "NSPropertyListSerialization.h"
#include "NSPropertyListXML.h"
#include "PropertyListTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using mirelda::test::runPython;

namespace {

using Value = NSPropertyListValue;
using Array = NSPropertyListArray;
using Dictionary = NSPropertyListDictionary;

// The same values twice: as Python source for plistlib and as property-list values here.
const char* kPythonValues = R"(
import datetime, math
values = [
    "plain", "", "  spaced  ", "<tag> & \"quotes\" 'apostrophes' ]]>", "line\nbreak\ttab",
    "Grüße 日本語 🎉 שלום e\u0301",
    0, 1, -1, 2**63 - 1, -2**63, 0x7fff,
    0.1, -2.5, 1e300, 5e-324, 0.10000000149011612, float("inf"), float("-inf"),
    True, False,
    datetime.datetime(1, 1, 1, 0, 0, 0), datetime.datetime(1582, 10, 15, 12, 0, 0),
    datetime.datetime(1900, 2, 28, 23, 59, 59), datetime.datetime(1969, 12, 31, 23, 59, 59),
    datetime.datetime(2026, 12, 22, 9, 30, 0), datetime.datetime(2038, 1, 19, 3, 14, 8),
    datetime.datetime(9999, 12, 31, 23, 59, 59),
    b"", b"\x00\x01\xfe\xff" * 40,
    [], {}, [1, ["two", [3.0]]],
    {"title": "Event", "category": "", "priority": 0.5, "isCompleted": True,
     "dueDate": datetime.datetime(2027, 1, 2, 3, 4, 5), "": "empty key", "Ünïcödé": "key"},
]
def same(a, b):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a):
        return math.isnan(b)
    if isinstance(a, bool) != isinstance(b, bool):
        return False
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return type(a) == type(b) and a == b
)";

// Converts a UTC-style calendar date into seconds relative to the start of 2001. Dates before that
// come out negative, which the year 1, 1582, 1900 and 1969 entries exercise.
NSDate dateAt(std::int64_t year, unsigned month, unsigned day, int hour, int minute, int second)
{
    // 1970-01-01 and 2001-01-01 are 11323 days apart: 31 * 365 plus 8 leap days. The last second
    // of 1969 is day -1, so days becomes -11324.
    std::int64_t days = NSDate::daysFromCivil(year, month, day) - 11323;
    // The time of day is added forwards even when days is negative: -11324 * 86400 + 86399 gives
    // -978307201. The sum is 64-bit, and whole seconds up to year 9999 fit a double exactly, so
    // dates can be compared for equality.
    return NSDate(static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second));
}

// Must stay in step with the list in kPythonValues, entry by entry and in the same order, because
// the tests pair the two by index.
Array expectedValues()
{
    std::vector<std::uint8_t> bytes;
    // Builds the same 160 bytes as the Python expression that repeats four bytes 40 times.
    for (int i = 0; i < 40; ++i) bytes.insert(bytes.end(), {0x00, 0x01, 0xfe, 0xff});
    // The C++ type picks the kind of value, so 3.0 and 1 are not interchangeable here. 0.1f widens
    // to the double that Python spells 0.10000000149011612, which differs from the 0.1 a few
    // entries earlier.
    return Array{
        Value("plain"), Value(""), Value("  spaced  "), Value("<tag> & \"quotes\" 'apostrophes' ]]>"),
        Value("line\nbreak\ttab"), Value("Grüße 日本語 🎉 שלום e\u0301"),
        Value(0), Value(1), Value(-1), Value(INT64_MAX), Value(INT64_MIN), Value(0x7fff),
        Value(0.1), Value(-2.5), Value(1e300), Value(5e-324), Value(0.1f), Value(INFINITY), Value(-INFINITY),
        Value(true), Value(false),
        Value(dateAt(1, 1, 1, 0, 0, 0)), Value(dateAt(1582, 10, 15, 12, 0, 0)), Value(dateAt(1900, 2, 28, 23, 59, 59)),
        Value(dateAt(1969, 12, 31, 23, 59, 59)), Value(dateAt(2026, 12, 22, 9, 30, 0)),
        Value(dateAt(2038, 1, 19, 3, 14, 8)), Value(dateAt(9999, 12, 31, 23, 59, 59)),
        Value(NSData{}), Value(NSData{bytes}),
        Value(Array{}), Value(Dictionary{}), Value(Array{Value(1), Value(Array{Value("two"), Value(Array{Value(3.0)})})}),
        Value(Dictionary{{"title", Value("Event")}, {"category", Value("")}, {"priority", Value(0.5)},
                         {"isCompleted", Value(true)}, {"dueDate", Value(dateAt(2027, 1, 2, 3, 4, 5))},
                         {"", Value("empty key")}, {"Ünïcödé", Value("key")}}),
    };
}

class PropertyListInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so a machine without Python reports
        // skips and not failures.
        if (!mirelda::test::pythonAvailable()) GTEST_SKIP() << "python3 with plistlib is not installed";
    }
    // GoogleTest builds a new fixture object for each test, so no test sees another's folder
    // object.
    mirelda::test::TemporaryDirectory folder_;
};

TEST_F(PropertyListInterop, ReadsEveryValuePlistlibWritesAsXml)
{
    std::string path = folder_.file("from-python.plist");
    // The script is the shared value list followed by the dump; the path reaches it as
    // sys.argv[1].
    auto python = runPython(std::string(kPythonValues) + R"(
import plistlib, sys
with open(sys.argv[1], "wb") as f:
    plistlib.dump(values, f, fmt=plistlib.FMT_XML)
)", {path});
    ASSERT_EQ(python.exitCode, 0) << python.output;

    auto array = NSPropertyListSerialization::arrayWithContentsOfURL(NSURL::fileURLWithPath(path));
    ASSERT_TRUE(array);
    Array expected = expectedValues();
    // Has to stop the test on a mismatch, since the loop below indexes array by the length of
    // expected.
    ASSERT_EQ(array->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*array)[i], expected[i]) << "element " << i;
}

TEST_F(PropertyListInterop, ReadsEveryValuePlistlibWritesAsBinary)
{
    // Binary files store text as ASCII or UTF-16 and dates as doubles, and share equal leaves.
    std::string path = folder_.file("from-python-binary.plist");
    // The 300 distinct keys push the object count past 255, so one-byte references no longer
    // suffice, and the dictionary's count is too large for its marker byte.
    auto python = runPython(std::string(kPythonValues) + R"(
import plistlib, sys
values.append(["shared", "shared", 0.5, 0.5, "\U0001F389 astral"])
values.append({"k%d" % i: i for i in range(300)})
with open(sys.argv[1], "wb") as f:
    plistlib.dump(values, f, fmt=plistlib.FMT_BINARY)
)", {path});
    ASSERT_EQ(python.exitCode, 0) << python.output;

    auto array = NSPropertyListSerialization::arrayWithContentsOfURL(NSURL::fileURLWithPath(path));
    ASSERT_TRUE(array);
    Array expected = expectedValues();
    // These two additions mirror the script's appends in the same order. The emoji lies outside
    // the 16-bit range, so UTF-16 stores it as a surrogate pair.
    expected.emplace_back(Array{Value("shared"), Value("shared"), Value(0.5), Value(0.5), Value("🎉 astral")});
    Dictionary many;
    for (int i = 0; i < 300; ++i) many.emplace("k" + std::to_string(i), Value(i));
    expected.emplace_back(many);
    ASSERT_EQ(array->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*array)[i], expected[i]) << "element " << i;
}

TEST_F(PropertyListInterop, PlistlibReadsEveryValueWrittenHere)
{
    std::string path = folder_.file("to-python.plist");
    Array values = expectedValues();
    // NaN is added only here because it never equals itself; the script's same() checks it with
    // isnan instead.
    values.emplace_back(std::nan(""));
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(values, NSURL::fileURLWithPath(path), true));

    // same() also compares types, since Python treats True and 1 as equal. zip stops at the
    // shorter list, hence the separate length check.
    auto python = runPython(std::string(kPythonValues) + R"(
import plistlib, sys
values.append(float("nan"))
with open(sys.argv[1], "rb") as f:
    read = plistlib.load(f)
bad = [i for i, (a, b) in enumerate(zip(values, read)) if not same(a, b)]
if len(read) != len(values) or bad:
    print("mismatch at", bad, [(values[i], read[i]) for i in bad], len(read))
    sys.exit(1)
print("ok")
)", {path});
    EXPECT_EQ(python.exitCode, 0) << python.output;
}

TEST_F(PropertyListInterop, PlistlibReadsCarriageReturnsAndReplacedControlCharacters)
{
    // plistlib itself cannot write either: it turns "\r" into "\n" and refuses control characters.
    std::string path = folder_.file("text.plist");
    // The NUL is appended as a char because a plain literal would end there. XML parsers turn a
    // raw carriage return into a newline, so these survive only if written as character
    // references.
    Array values{Value("a\r\nb\rc"), Value(std::string("bell\x07") + "nul" + '\0' + "end")};
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(values, NSURL::fileURLWithPath(path), true));

    auto python = runPython(R"(
import plistlib, sys
read = plistlib.load(open(sys.argv[1], "rb"))
expected = ["a\r\nb\rc", "bell\ufffdnul\ufffdend"]
if read != expected:
    print(repr(read)); sys.exit(1)
)", {path});
    // A parse error in plistlib fails here too, as an uncaught Python exception exits with a
    // nonzero code.
    EXPECT_EQ(python.exitCode, 0) << python.output;
}

}  // namespace
