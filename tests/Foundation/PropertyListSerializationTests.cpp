// Reading and writing property lists in memory: round trips, the exact plistlib layout, dates over
// the whole range a date picker offers, text, locale independence and malformed input.

#include "NSPropertyListSerialization.h"
#include "NSPropertyListXML.h"
#include "PropertyListTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

using mirelda::test::runPython;

namespace {

using Value = NSPropertyListValue;
using Array = NSPropertyListArray;
using Dictionary = NSPropertyListDictionary;

// The byte-exact tests compare against this text, so its line breaks and quoting must match what
// plistlib writes. It ends right after the opening plist tag, which lets tests append a cut-off
// body and leave out the closing tags.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// The body goes in as given, unescaped and without indentation, so it may hold broken markup or
// raw bytes. The root value starts in the first column, as it does in the writer's own layout.
std::string document(const std::string& body) { return kHeader + body + "\n</plist>\n"; }

// None means the whole document was refused. The count of values dropped on the way is lost here,
// so tests that check it call the serializer or the reader directly.
std::optional<Value> parse(const std::string& bytes) { return NSPropertyListSerialization::propertyListWithData(bytes); }

// Goes through the public writer and reader. EXPECT_TRUE does not end the test, so the fallback
// string stands in for the missing value: the caller's comparison then runs on something it can
// compare instead of dereferencing an empty optional.
Value roundTrip(const Value& value)
{
    std::string xml = NSPropertyListSerialization::dataWithPropertyList(value);
    auto back = parse(xml);
    EXPECT_TRUE(back.has_value()) << xml;
    return back.value_or(Value("<unreadable>"));
}

// Seconds are counted from 2001-01-01T00:00:00 UTC, the reference date. The arguments are not
// range-checked, so a test must pass a real calendar date and time.
NSDate dateAt(std::int64_t year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0)
{
    // daysFromCivil counts from 1970-01-01, and 11323 days lie between that and 2001-01-01. For
    // 2000-02-29 it gives 11016, so the result is -307 days.
    std::int64_t days = NSDate::daysFromCivil(year, month, day) - 11323;
    // The sum is made in 64 bits because year 9999 gives about 2.5e11 seconds, far beyond a 32-bit
    // int. Whole seconds of that size are exact in a double, so tests may compare dates with plain
    // equality.
    return NSDate(static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second));
}

struct RoundTripCase {
    const char* name;
    Value value;
};

// The comparison is made on values, not on text, so it says nothing about layout. NaN is left out
// because it does not equal itself; it has a test of its own.
TEST(PropertyListSerialization, EveryKindRoundTrips)
{
    // Several entries guard one particular trap. XML line-end handling turns a raw CRLF into a
    // single LF, so carriage returns survive only if the writer writes them as references. Text
    // that already looks like an entity must have its ampersand escaped again. 5e-324 is the
    // smallest positive double, and both ends of the 64-bit integer range are included.
    const RoundTripCase cases[] = {
        {"empty string", Value("")},
        {"whitespace-only string", Value("  \t ")},
        {"markup characters", Value("a < b && c > d ]]> \"quoted\" 'single'")},
        {"line breaks and carriage returns", Value("one\ntwo\r\nthree\rfour")},
        {"unicode", Value("Grüße, 日本語, emoji 🎉, RTL שלום, combining e\u0301")},
        {"text that looks like an entity", Value("&amp; &#38; &lt;")},
        {"zero", Value(0)},
        {"integer limits", Value(Array{Value(INT64_MAX), Value(INT64_MIN), Value(-1)})},
        {"reals", Value(Array{Value(0.1), Value(-2.5e-300), Value(1e300), Value(5e-324), Value(1.0), Value(-0.0)})},
        {"float priority", Value(0.1f)},
        {"infinities", Value(Array{Value(INFINITY), Value(-INFINITY)})},
        {"booleans", Value(Array{Value(true), Value(false)})},
        {"dates", Value(Array{Value(dateAt(1, 1, 1)), Value(dateAt(1969, 7, 20, 20, 17, 40)),
                              Value(dateAt(2038, 1, 19, 3, 14, 8)), Value(dateAt(9999, 12, 31, 23, 59, 59))})},
        {"empty data", Value(NSData{})},
        {"data with every byte", Value(NSData{[] {
             // 769 bytes put each byte value into each of the three positions of a base64 group,
             // since 256 leaves a remainder of 1 when divided by 3. Byte 0 stands at indexes 0,
             // 256 and 512, which are positions 0, 1 and 2. The one byte left over at the end also
             // forces padding.
             std::vector<std::uint8_t> bytes;
             for (int i = 0; i < 256 * 3 + 1; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
             return bytes;
         }()})},
        {"empty containers", Value(Array{Value(Array{}), Value(Dictionary{})})},
        {"nested containers", Value(Dictionary{{"list", Value(Array{Value(1), Value(Array{Value("x")})})},
                                               {"", Value("empty key")},
                                               {"k&<>", Value(Dictionary{{"inner", Value(true)}})}})},
    };
    for (const auto& c : cases) {
        // The case name is added to any failure reported in this round of the loop, which
        // otherwise would not say which entry broke.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roundTrip(c.value), c.value);
    }
}

TEST(PropertyListSerialization, NotANumberRoundTrips)
{
    auto back = roundTrip(Value(std::nan("")));
    // get returns a pointer that the next line dereferences, so a value of another kind has to end
    // the test here.
    ASSERT_TRUE(back.is<double>());
    EXPECT_TRUE(std::isnan(*back.get<double>()));
}

TEST(PropertyListSerialization, WritesCompactlyWhatPlistlibReadsAsTheSameValue)
{
    if (!mirelda::test::pythonAvailable()) GTEST_SKIP() << "python3 with plistlib is not installed";
    Value value(Array{
        Value(Dictionary{{"title", Value("Buy milk & <bread>")},
                         {"category", Value("")},
                         {"dueDate", Value(dateAt(2026, 12, 22, 9, 30, 0))},
                         {"priority", Value(0.1f)},
                         {"isCompleted", Value(false)}}),
        Value(Array{}),
        Value(Dictionary{}),
        Value(NSData{std::vector<std::uint8_t>(100, 0xAB)}),
        Value(Array{Value(Array{Value(NSData{{1, 2, 3}})}), Value(-7), Value(true), Value(1e100), Value(-0.5)}),
    });
    std::string written = NSPropertyListSerialization::dataWithPropertyList(value);
    // The root's elements on lines of their own, nothing laid out inside them.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\t'), 0);
    EXPECT_NE(written.find("\n<array>\n<dict><key>category</key><string/><key>dueDate</key>"
                           "<date>2026-12-22T09:30:00Z</date><key>isCompleted</key><false/><key>priority</key>"
                           "<real>0.10000000149011612</real><key>title</key><string>Buy milk &amp; &lt;bread&gt;</string>"
                           "</dict>\n<array/>\n<dict/>\n<data>q6ur"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("<array><array><data>AQID</data></array><integer>-7</integer><true/><real>1e+100</real>"
                           "<real>-0.5</real></array>\n</array>\n</plist>\n"),
              std::string::npos)
        << written;
    mirelda::test::TemporaryDirectory folder;
    std::string path = folder.file("written.plist");
    mirelda::test::writeFile(path, written);
    auto python = runPython(R"(
import plistlib, datetime, sys
expected = [
    {"title": "Buy milk & <bread>", "category": "", "dueDate": datetime.datetime(2026, 12, 22, 9, 30, 0),
     "priority": 0.10000000149011612, "isCompleted": False},
    [], {}, b"\xab" * 100, [[b"\x01\x02\x03"], -7, True, 1e100, -0.5],
]
print(plistlib.load(open(sys.argv[1], "rb")) == expected, len(plistlib.dumps(expected)))
)",
                            {path});
    ASSERT_EQ(python.exitCode, 0) << python.output;
    ASSERT_EQ(python.output.rfind("True ", 0), 0u) << python.output;
    // No longer than plistlib's own layout of the same list, so whatever it wrote can be saved again.
    EXPECT_LT(written.size(), std::stoul(python.output.substr(5)));
}

TEST(PropertyListSerialization, DatesRoundTripOverYearsOneToNineThousandNineHundredNinetyNine)
{
    // Every 97th day of the whole range, each at a different time of day: before 1970, before
    // 1901 and after 2038 are where time_t-based conversions break.
    std::int64_t first = NSDate::daysFromCivil(1, 1, 1);
    std::int64_t last = NSDate::daysFromCivil(9999, 12, 31);
    // Lower than any date in the range (year 1 is about -6.3e10), so the first ordering check
    // passes.
    double previous = -1e300;
    // This makes about 37,650 dates. The last one falls 8 days before the end of year 9999, so the
    // final day itself is left to the round-trip and clamping cases.
    for (std::int64_t days = first; days <= last; days += 97) {
        std::int64_t year;
        unsigned month, day;
        NSDate::civilFromDays(days, year, month, day);
        // days is negative before 1970 and the remainder in C++ keeps that sign, so 86400 is added
        // and the remainder taken again to land in 0 to 86399. Day -1 gives -7919, then 78481,
        // which is 21:48:01.
        int secondOfDay = static_cast<int>((days * 7919) % 86400 + 86400) % 86400;
        NSDate date = dateAt(year, month, day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
        std::string text = NSPropertyListXML::stringFromDate(date);
        auto back = NSPropertyListXML::dateFromString(text);
        // The fatal checks end the test at the first bad date, so a broken conversion reports one
        // failure instead of thousands.
        ASSERT_TRUE(back) << text;
        ASSERT_EQ(back->timeIntervalSinceReferenceDate(), date.timeIntervalSinceReferenceDate()) << text;
        // Steps of 97 days outweigh any change in the time of day, so the dates must rise
        // strictly. The round trip alone would miss a calendar conversion that sent two different
        // days to the same date, because both would still read back as written.
        ASSERT_GT(date.timeIntervalSinceReferenceDate(), previous) << text;
        previous = date.timeIntervalSinceReferenceDate();
    }
}

TEST(PropertyListSerialization, DatesAreWrittenInUtcWithWholeSecondsAndClampedToTheWritableRange)
{
    // Inputs are seconds since 2001, so entries that start from a 1970-based count subtract
    // 978307200, which is 11323 days. 2147483648 is the first second a signed 32-bit time cannot
    // hold. Values beyond either end of years 1 to 9999 become that end, and NaN, which has no
    // place in the order, is written as the reference date.
    struct Case {
        double sinceReferenceDate;
        const char* text;
    } cases[] = {
        {0, "2001-01-01T00:00:00Z"},
        {0.999, "2001-01-01T00:00:00Z"},
        {-0.25, "2000-12-31T23:59:59Z"},  // rounded down, not toward zero
        {-978307200, "1970-01-01T00:00:00Z"},
        {-978307201, "1969-12-31T23:59:59Z"},
        {-63113904000, "0001-01-01T00:00:00Z"},
        {252423993599, "9999-12-31T23:59:59Z"},
        {2147483648.0 - 978307200, "2038-01-19T03:14:08Z"},
        {-2208988800.0 - 978307200, "1900-01-01T00:00:00Z"},
        {-5.0e15, "0001-01-01T00:00:00Z"},
        {5.0e15, "9999-12-31T23:59:59Z"},
        {std::nan(""), "2001-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(NSPropertyListXML::stringFromDate(NSDate(c.sinceReferenceDate)), c.text);
    // Checks the helper the other tests lean on. February 29th is day 60 of the 366 days of 2000,
    // so 307 days remain until 2001-01-01.
    EXPECT_EQ(dateAt(2000, 2, 29).timeIntervalSinceReferenceDate(), -86400.0 * 307);
}

TEST(PropertyListSerialization, ControlCharactersXmlCannotCarryBecomeReplacementCharacters)
{
    // The NUL is added as a single character because a string literal would end at it. The
    // literals are split before d and e because a hex escape swallows any hex digits that follow.
    // The bytes EF BF BF are U+FFFF, a noncharacter that XML does not allow.
    std::string bad = std::string("a") + '\x01' + "b" + '\0' + "c\x1F" + "\xff\xfe" + "d\xEF\xBF\xBF" + "e";
    std::string xml = NSPropertyListSerialization::dataWithPropertyList(Value(bad));
    auto back = parse(xml);
    ASSERT_TRUE(back);
    // Each byte that is not UTF-8 gets its own replacement, so FF FE gives two, while the three
    // bytes of U+FFFF form one character and give one. The surrounding letters must stay in place.
    EXPECT_EQ(*back->get<std::string>(), "a\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFDd\uFFFDe");
    // Tab, line feed and carriage return are the control characters below a space that XML 1.0
    // permits, so they must come through untouched.
    EXPECT_EQ(roundTrip(Value("tab\tand\nnewline\r")), Value("tab\tand\nnewline\r"));
}

TEST(PropertyListSerialization, NumbersIgnoreTheProcessLocale)
{
    // A German locale writes 0,5 through printf; the property-list format never may.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string the pointer refers to, so the name is copied
    // before the locale changes.
    std::string saved = previous ? previous : "C";
    mirelda::test::TemporaryDirectory localeDir;
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // localedef may warn (and exit non-zero) and still write a usable locale: just try it.
        std::string command = "localedef -i de_DE -f UTF-8 " + localeDir.file("de_DE.UTF-8") + " >/dev/null 2>&1";
        (void)std::system(command.c_str());
        // LOCPATH makes the C library look for the locale in the temporary directory. It is
        // removed again right after the lookup, so later locale calls in this process do not
        // depend on a directory that is about to vanish.
        setenv("LOCPATH", localeDir.path().c_str(), 1);
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        unsetenv("LOCPATH");
    }
    // Judges by the effect, not by the return values above: the test means something only if the
    // decimal separator really is a comma now.
    if (std::string(std::localeconv()->decimal_point) != ",") {
        // The skip leaves the test at once, so the locale has to be put back first.
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no German locale could be installed or generated (localedef from the locales package)";
    }
    std::string xml = NSPropertyListSerialization::dataWithPropertyList(Value(Array{Value(0.5), Value(1234567.25)}));
    // A locale-dependent conversion would stop at the point here and read 0.5 as 0, so reading is
    // covered as well as writing.
    auto read = parse(document("<array><real>0.5</real><real>2.5e3</real><integer>1234567</integer></array>"));
    // Restored before any check runs, because a failing ASSERT returns early and would leave the
    // German locale in force for the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());

    EXPECT_NE(xml.find("<real>0.5</real>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<real>1234567.25</real>"), std::string::npos) << xml;
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Value(Array{Value(0.5), Value(2500.0), Value(1234567)}));
}

// Works because the Latin-1 codes are the first 256 Unicode code points: each byte becomes itself
// followed by a zero high byte, after the byte order mark FF FE. E9 becomes E9 00. Input in UTF-8
// would come out as the wrong characters.
std::string utf16LittleEndian(const std::string& latin1)
{
    std::string out = "\xFF\xFE";
    for (unsigned char c : std::string(latin1)) out += static_cast<char>(c), out += '\0';
    return out;
}

struct ReadCase {
    const char* name;
    std::string xml;
    Value expected;
};

TEST(PropertyListSerialization, AcceptsWhatOtherWritersProduce)
{
    // Missing parts of a date default to the first month, the first day and midnight, so 2026Z is
    // January 1st. In the base64 case AAEC gives 0, 1, 2 and the unpadded Aw gives 3. For the
    // scattered keys b takes 1, 4, then 6, and the last one stands. Byte 80 under declared Latin-1
    // must become U+0080, not the euro sign that Windows-1252 has there.
    const ReadCase cases[] = {
        {"no declaration or DOCTYPE", "<plist version=\"1.0\"><string>x</string></plist>", Value("x")},
        {"no plist element", "<array><integer>1</integer></array>", Value(Array{Value(1)})},
        {"CRLF line endings", document("<array>\r\n\t<string>a\r\nb</string>\r\n</array>"),
         Value(Array{Value("a\nb")})},
        {"comments and CDATA", document("<string>a<!-- note --><![CDATA[<b>&]]>c</string>"), Value("a<b>&c")},
        {"references", document("<string>&lt;&gt;&amp;&quot;&apos;&#65;&#x1F389;</string>"), Value("<>&\"'A🎉")},
        {"self-closing string", document("<string/>"), Value("")},
        {"hex, signed and padded integers", document("<array><integer>0x1F</integer><integer>+5</integer>"
                                                     "<integer> -12 </integer></array>"),
         Value(Array{Value(31), Value(5), Value(-12)})},
        {"reals as other writers spell them", document("<array><real>1</real><real>+infinity</real>"
                                                       "<real>-Infinity</real><real>1E-3</real></array>"),
         Value(Array{Value(1.0), Value(INFINITY), Value(-INFINITY), Value(0.001)})},
        {"shortened dates", document("<array><date>2026-12-22T10Z</date><date>2026Z</date></array>"),
         Value(Array{Value(dateAt(2026, 12, 22, 10)), Value(dateAt(2026, 1, 1))})},
        {"leap day", document("<date>2000-02-29T12:00:00Z</date>"), Value(dateAt(2000, 2, 29, 12))},
        {"base64 over lines, unpadded", document("<data>\n\tAAEC\n\tAw\n</data>"), Value(NSData{{0, 1, 2, 3}})},
        {"a repeated key keeps the last value",
         document("<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>"),
         Value(Dictionary{{"a", Value(2)}})},
        {"keys out of order, some repeated apart: sorted, each with its last value",
         document("<dict><key>b</key><integer>1</integer><key>a</key><integer>2</integer><key>c</key><integer>3</integer>"
                  "<key>b</key><integer>4</integer><key>a</key><integer>5</integer><key>b</key><integer>6</integer></dict>"),
         Value(Dictionary{{"a", Value(5)}, {"b", Value(6)}, {"c", Value(3)}})},
        {"UTF-16 with byte order mark", utf16LittleEndian("<array><string>\xE9</string></array>"),
         Value(Array{Value("\u00e9")})},
        {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<plist><string>caf\xE9 \x80</string></plist>",
         Value("caf\u00e9 \u0080")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = parse(c.xml);
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, c.expected);
    }
}

// The root array counts as the first level, so nested(3) holds three arrays in all. A depth of 0
// leaves an empty plist element, which reads as none.
std::string nested(int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i) open += "<array>", close += "</array>";
    return document(open + close);
}

TEST(PropertyListSerialization, MalformedInputReadsAsNone)
{
    // Entity a stands for ten characters and each later entity for ten of the one before, so j,
    // the ninth after a, would expand to 10^10 characters from a short text. The reader has to
    // refuse it without expanding it.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"";
        // For i = 1 this writes ten references to a as the content of b; for i = 9, ten references
        // to i as the content of j.
        for (int j = 0; j < 10; ++j) laughs += "&" + std::string(1, static_cast<char>('a' + i - 1)) + ";";
        laughs += "\">";
    }
    laughs += "]><plist><string>&j;</string></plist>";

    // Some entries break the document itself, such as mismatched tags or any entity declaration,
    // even an unused one. Others hold one bad value at the root, such as a bad date or integer:
    // dropping it leaves no value, hence none, while inside a container it would cost only itself.
    // The binary case passes its length because its first byte is NUL. Five base64 characters are
    // impossible because the fifth carries only 6 bits. 1900 is no leap year, being divisible by
    // 100 but not by 400.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"garbage", "this is not a property list"},
        {"binary garbage", std::string("\0\x01\x02\xff\xfe", 5)},
        {"truncated inside a tag", document("<array><string>a</str")},
        {"truncated before the closing tags", kHeader + "<array><string>a</string>"},
        {"mismatched tags", document("<array></dict>")},
        {"unknown entity", document("<string>&nbsp;</string>")},
        {"entity without semicolon", document("<string>fish &amp chips</string>")},
        {"reference to NUL", document("<string>&#0;</string>")},
        {"reference to a surrogate", document("<string>&#xD800;</string>")},
        {"reference beyond unicode", document("<string>&#x110000;</string>")},
        {"empty reference", document("<string>&#;</string>")},
        {"declared entity", "<!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>"},
        {"declared entity, never used", "<!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>x</string></plist>"},
        {"declared parameter entity", "<!DOCTYPE plist [<!ENTITY % p \"x\">]><plist><string>x</string></plist>"},
        {"external entity", "<!DOCTYPE plist [<!ENTITY e SYSTEM \"/etc/passwd\">]><plist><string>&e;</string></plist>"},
        {"billion laughs", laughs},
        {"invalid UTF-8", document("<string>\xC3\x28</string>")},
        {"overlong UTF-8", document("<string>\xC0\xAF</string>")},
        {"element inside a string", document("<string>a<b/>c</string>")},
        {"unknown element", document("<set/>")},
        {"text between array elements", document("<array><string/>loose text<string/></array>")},
        {"text before array elements", document("<array>loose text<string/></array>")},
        {"text in a dictionary", document("<dict>loose<key>a</key><string/></dict>")},
        {"text in a boolean", document("<true>yes</true>")},
        {"text beside the root value", document("loose<array/>")},
        {"empty plist", document("")},
        {"two values in plist", document("<string/><string/>")},
        {"two roots", "<array/><array/>"},
        {"key without value", document("<dict><key>a</key></dict>")},
        {"value without key", document("<dict><string>a</string></dict>")},
        {"two keys in a row", document("<dict><key>a</key><key>b</key><string/></dict>")},
        {"key holding an element", document("<dict><key><string/></key><string/></dict>")},
        {"integer above the 64-bit range", document("<integer>9223372036854775808</integer>")},
        {"integer below the 64-bit range", document("<integer>-9223372036854775809</integer>")},
        {"huge integer", document("<integer>" + std::string(5000, '9') + "</integer>")},
        {"integer with junk", document("<integer>12abc</integer>")},
        {"fraction as integer", document("<integer>1.5</integer>")},
        {"empty integer", document("<integer></integer>")},
        {"real with a comma", document("<real>1,5</real>")},
        {"real that is a word", document("<real>abc</real>")},
        {"empty real", document("<real/>")},
        {"February 30th", document("<date>2026-02-30T00:00:00Z</date>")},
        {"February 29th of a common year", document("<date>1900-02-29T00:00:00Z</date>")},
        {"month 13", document("<date>2026-13-01T00:00:00Z</date>")},
        {"year zero", document("<date>0000-12-31T00:00:00Z</date>")},
        {"five-digit year", document("<date>10000-01-01T00:00:00Z</date>")},
        {"hour 24", document("<date>2026-01-01T24:00:00Z</date>")},
        {"second 60", document("<date>2026-01-01T00:00:60Z</date>")},
        {"date without Z", document("<date>2026-01-01T00:00:00</date>")},
        {"date with a space", document("<date>2026-01-01 00:00:00Z</date>")},
        {"fractional seconds", document("<date>2026-01-01T00:00:00.5Z</date>")},
        {"base64 with a bad character", document("<data>AA!A</data>")},
        {"base64 of impossible length", document("<data>AAAAA</data>")},
        {"base64 with inner padding", document("<data>AA==AA==</data>")},
        {"too deep", nested(NSPropertyListXML::kMaximumDepth + 1)},
        {"far too deep", nested(100000)},
    };
    for (const auto& [name, xml] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse(xml).has_value());
    }
    // The limit itself is still accepted, which together with the case one level deeper pins the
    // boundary exactly.
    EXPECT_TRUE(parse(nested(NSPropertyListXML::kMaximumDepth)).has_value());
}

TEST(PropertyListSerialization, RealsBeyondDoubleReadAsPlistlibReadsThem)
{
    // plistlib hands the text to Python's float, which gives an infinity for a number too large
    // and a signed zero for one too small. 2.5e308 is just past the largest double, about 1.8e308,
    // and the spaces around it are ignored.
    const std::pair<const char*, double> cases[] = {
        {"1e400", INFINITY}, {"-1e400", -INFINITY}, {"1e-400", 0.0}, {"-1e-400", -0.0}, {" 2.5e308 ", INFINITY},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto value = parse(document(std::string("<real>") + text + "</real>"));
        ASSERT_TRUE(value && value->is<double>());
        EXPECT_EQ(*value->get<double>(), expected);
        // 0.0 and -0.0 compare equal, so only the sign bit shows that the minus of -1e-400 was
        // kept.
        EXPECT_EQ(std::signbit(*value->get<double>()), std::signbit(expected));
    }
}

TEST(PropertyListSerialization, AValueThatCannotBeReadCostsOnlyItself)
{
    // Each bad value stands once in a dictionary beside a good one and once as an array element;
    // both leave the document readable without them.
    const std::pair<const char*, std::string> cases[] = {
        {"invalid UTF-8", "<string>caf\xE9</string>"},
        {"invalid UTF-8 after a reference", "<string>&amp;\xC3\x28</string>"},
        {"year zero", "<date>0000-12-31T00:00:00Z</date>"},
        {"February 30th", "<date>2026-02-30T00:00:00Z</date>"},
        {"integer beyond 64 bits", "<integer>9223372036854775808</integer>"},
        {"real that is a word", "<real>abc</real>"},
        {"broken base64", "<data>AA!A</data>"},
    };
    for (const auto& [name, bad] : cases) {
        SCOPED_TRACE(name);
        // Starts at zero for each case, so the count checked below belongs to this document alone.
        std::size_t unreadable = 0;
        auto value = NSPropertyListSerialization::propertyListWithData(
            document("<array><dict><key>good</key><true/><key>bad</key>" + bad + "</dict>" + bad + "<false/></array>"),
            &unreadable);
        ASSERT_TRUE(value);
        // The key of the bad value goes with it, but the dictionary that held it stays, and so
        // does the element after the bad one.
        EXPECT_EQ(*value, Value(Array{Value(Dictionary{{"good", Value(true)}}), Value(false)}));
        // One for the pair in the dictionary and one for the array element; the key is not counted
        // separately.
        EXPECT_EQ(unreadable, 2u);
    }
    // A key that cannot be read takes its value with it.
    std::size_t unreadable = 0;
    auto value = NSPropertyListSerialization::propertyListWithData(
        document("<dict><key>t\xFFitle</key><string>x</string><key>ok</key><integer>1</integer></dict>"), &unreadable);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Value(Dictionary{{"ok", Value(1)}}));
    // The broken key and its readable string count as one loss, not two.
    EXPECT_EQ(unreadable, 1u);
    // Structure stays strict: an unknown entity inside a value still fails the whole document.
    EXPECT_FALSE(parse(document("<array><string>&nbsp;</string><true/></array>")));
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// A document that exercises every place a piece may end: multi-byte characters, a byte that is not
// UTF-8 and control characters (which cost their value or are kept, wherever they fall, also in a
// text long enough to reach the reader in several runs), noncharacters of the document's own,
// references, CDATA, comments, a CRLF line break and the layout between elements.
const std::string kPiecewise = document(
    "<array>\r\n\t<string>caf\xC3\xA9 \xF0\x9F\x8E\x89 &amp;&#x1F389;&lt;</string>\r\n"
    "\t<string>bad \xC3\x28 byte</string>\n"
    "\t<string>a\x01" "b\tc</string>\n"
    "\t<dict><key>k\xE2\x9C\x93</key><string><![CDATA[<x>]]>y<!-- note -->z</string>"
    "<key>\xFF</key><integer>1</integer><key>n</key><integer> 42 </integer></dict>\n"
    "\t<string>two\r\nlines</string><date>2026-12-22T10:00:00Z</date><data>AAEC\nAw==</data>\n"
    "\t<string>tail \xE2\x82</string>\n"
    "\t<string>" + repeated("ab\x01\x1F\xEF\xB7\x90", 150) + "</string>\n"
    "\t<string>\xEF\xB7\x90\xEF\xB7\xA1\xEF\xB7\xA2 &#xFDD0;x</string>\n"
    "</array>");

TEST(PropertyListSerialization, AStreamingReadGivesTheSameWhereverThePiecesEnd)
{
    // Reading the text in one call gives the result that the piecewise reads are measured against.
    std::size_t wholeUnreadable = 0;
    auto whole = NSPropertyListXML::parse(kPiecewise, &wholeUnreadable);
    ASSERT_TRUE(whole);
    // The expected value is also spelled out, because comparing the reads only with each other
    // would pass if they were all wrong in the same way. The raw control characters 01 and 1F are
    // kept here, although the writer would replace them.
    EXPECT_EQ(*whole, Value(Array{Value("caf\u00e9 \U0001F389 &\U0001F389<"), Value("a\x01" "b\tc"),
                                  Value(Dictionary{{"k\u2713", Value("<x>yz")}, {"n", Value(42)}}),
                                  Value("two\nlines"), Value(dateAt(2026, 12, 22, 10)), Value(NSData{{0, 1, 2, 3}}),
                                  Value(repeated("ab\x01\x1F\xEF\xB7\x90", 150)),
                                  Value("\uFDD0\uFDE1\uFDE2 \uFDD0x")}));
    EXPECT_EQ(wholeUnreadable, 3u);  // the two strings with broken UTF-8, the pair with the broken key

    // Pieces of one byte cut every multi-byte character, tag and reference apart; the larger sizes
    // put whole runs of text and a cut somewhere inside them into the same read.
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{7},
                             std::size_t{64}, std::size_t{257}}) {
        // The shift moves all later cuts. For sizes 1 to 3 it tries every alignment, and a shift
        // as large as the size would only repeat earlier cuts. It stops at 3 because a UTF-8
        // character has at most four bytes. In all this makes 22 reads.
        for (std::size_t shift = 0; shift < std::min<std::size_t>(size, 4); ++shift) {
            SCOPED_TRACE("pieces of " + std::to_string(size) + " bytes after " + std::to_string(shift));
            NSPropertyListXML::Reader reader;
            std::string_view rest = kPiecewise;
            // With a shift of 0 this feeds an empty piece, which the reader must accept without
            // harm.
            bool ok = reader.feed(rest.substr(0, shift));
            // The loop stops at the first piece the reader refuses. substr shortens the last piece
            // by itself, but remove_prefix past the end is undefined, so its argument is limited
            // to what is left.
            for (rest.remove_prefix(shift); ok && !rest.empty(); rest.remove_prefix(std::min(size, rest.size())))
                ok = reader.feed(rest.substr(0, size));
            std::size_t unreadable = 0;
            auto value = reader.finish(&unreadable);
            ASSERT_TRUE(ok && value);
            EXPECT_EQ(*value, *whole);
            EXPECT_EQ(unreadable, wholeUnreadable);
        }
    }
}

TEST(PropertyListSerialization, APrologReadsTheSameWhereverAPieceEndsInIt)
{
    // Quoted literals and an internal subset may hold '>'; a piece that ends after one must not
    // end the DOCTYPE there.
    const std::string prologs[] = {
        "<!DOCTYPE plist SYSTEM \">" + std::string(230, 'a') + "\">",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC '-//x y//EN' 'a>b.dtd'>",
        "<!-- a > b --><!DOCTYPE plist [ <!-- ]> --> <?pi > ?> <!ELEMENT plist ANY> <!ATTLIST plist v CDATA \"]>\"> ]>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE plist>",
    };
    for (const auto& prolog : prologs) {
        std::string bytes = prolog + "<plist version=\"1.0\"><array><string>x</string></array></plist>";
        SCOPED_TRACE(bytes);
        auto whole = NSPropertyListXML::parse(bytes);
        ASSERT_TRUE(whole);
        ASSERT_EQ(*whole, Value(Array{Value("x")}));
        for (std::size_t split = 1; split < bytes.size(); ++split) {
            NSPropertyListXML::Reader reader;
            bool ok = reader.feed(std::string_view(bytes).substr(0, split)) && reader.feed(std::string_view(bytes).substr(split));
            auto value = reader.finish();
            ASSERT_TRUE(ok && value) << "split after " << split;
            EXPECT_EQ(*value, *whole) << "split after " << split;
        }
    }
}

TEST(PropertyListSerialization, ThePlainReaderReadsAsTheGeneralOneOrGivesUp)
{
    // The fast reader of the plain form must read exactly what the general reader reads, and give
    // up (never judge) on anything else; parsing falls back to the general reader then.
    const std::string body = "<array><string>x</string></array>";
    struct Case {
        const char* name;
        std::string document;
        bool plain;
    } cases[] = {
        {"the written form", kHeader + "<array>\n<dict><key>k</key><string/><key>n</key><integer> 42 </integer></dict>\n"
                                       "<true/>\n<data>AAEC</data>\n<real>nan</real>\n</array>\n</plist>\n", true},
        {"no declaration, single quotes, spaces in tags", "<plist version='1.0' ><array ><true /><string >a</string ></array></plist>", true},
        {"references", document("<array><string>&amp;&lt;&gt;&quot;&apos;&#13;&#x1F389;&#65;</string></array>"), true},
        {"text that is no UTF-8, and control characters", document("<array><string>\xC3\x28</string><string>a\x01" "b</string></array>"), true},
        {"a repeated key, a key that is no UTF-8", document("<dict><key>a</key><true/><key>a</key><false/><key>\xFF</key><true/></dict>"), true},
        {"a byte order mark", "\xEF\xBB\xBF" + document(body), true},
        {"line ends of CR LF", document("<array>\r\n<string>x</string></array>"), false},
        {"a comment", document("<array><!-- note --><string>x</string></array>"), false},
        {"CDATA", document("<array><string><![CDATA[<x>]]></string></array>"), false},
        {"a processing instruction", document("<array><?pi x?><string>x</string></array>"), false},
        {"an internal subset", "<!DOCTYPE plist [ <!ELEMENT plist ANY> ]><plist>" + body + "</plist>", false},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist>" + body + "</plist>", false},
        {"a reference to the escapes' noncharacter", document("<array><string>&#xFDD0;</string></array>"), false},
        {"an unknown element", document("<array><thing/></array>"), false},
        {"a document cut short", kHeader + "<array><string>x</string>", false},
        {"]]> in text", document("<array><string>a]]>b</string></array>"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSPropertyListXML::Reader general;
        std::size_t generalUnreadable = 0;
        std::optional<Value> expected;
        if (general.feed(c.document)) expected = general.finish(&generalUnreadable);
        NSPropertyListXML::PlainReader plain;
        std::size_t plainUnreadable = 0;
        std::optional<Value> fast;
        if (plain.feed(c.document)) fast = plain.finish(&plainUnreadable);
        EXPECT_EQ(fast.has_value(), c.plain);
        if (fast) {
            ASSERT_TRUE(expected);
            EXPECT_EQ(NSPropertyListSerialization::dataWithPropertyList(*fast),
                      NSPropertyListSerialization::dataWithPropertyList(*expected));
            EXPECT_EQ(plainUnreadable, generalUnreadable);
        }
        std::size_t parsedUnreadable = 0;
        auto parsed = NSPropertyListXML::parse(c.document, &parsedUnreadable);
        EXPECT_EQ(parsed.has_value(), expected.has_value());
        if (parsed && expected) {
            EXPECT_EQ(NSPropertyListSerialization::dataWithPropertyList(*parsed),
                      NSPropertyListSerialization::dataWithPropertyList(*expected));
            EXPECT_EQ(parsedUnreadable, generalUnreadable);
        }
    }
}

TEST(PropertyListSerialization, TheRootArraysElementsCanBeTakenOneByOne)
{
    std::vector<Value> taken;
    // The callback receives each element as an rvalue and moves it into the vector. Only direct
    // elements of the root array arrive: the inner array comes as one value, not as its string.
    NSPropertyListXML::Reader reader([&](Value&& element) { taken.push_back(std::move(element)); });
    ASSERT_TRUE(reader.feed(document("<array><integer>1</integer><array><string>x</string></array>"
                                     "<integer>junk</integer><dict/></array>")));
    std::size_t unreadable = 0;
    auto root = reader.finish(&unreadable);
    ASSERT_TRUE(root);
    // The elements went to the callback, so the root comes back as an empty array. That it is
    // present at all tells the caller the document was complete and well formed.
    EXPECT_EQ(*root, Value(Array{}));
    EXPECT_EQ(taken, (std::vector<Value>{Value(1), Value(Array{Value("x")}), Value(Dictionary{})}));
    // The junk integer is counted but never handed to the callback.
    EXPECT_EQ(unreadable, 1u);

    // Another root is the value itself; a document that breaks after some elements is none.
    NSPropertyListXML::Reader other([&](Value&&) { ADD_FAILURE() << "not the root array's element"; });
    ASSERT_TRUE(other.feed(document("<dict><key>a</key><array><true/></array></dict>")));
    EXPECT_EQ(other.finish(), Value(Dictionary{{"a", Value(Array{Value(true)})}}));
    taken.clear();
    NSPropertyListXML::Reader broken([&](Value&& element) { taken.push_back(std::move(element)); });
    // What has been fed is a valid beginning, so only finish can tell that the rest never came.
    broken.feed(kHeader + "<array><true/><false/>");
    EXPECT_FALSE(broken.finish());
    // Both elements were delivered before the break could be known. A caller that takes elements
    // one by one must therefore be ready to discard them when finish returns none.
    EXPECT_EQ(taken.size(), 2u);
}

TEST(PropertyListSerialization, AFileReadInPiecesReadsAsItsBytesDo)
{
    // Some megabytes of strings, so that reading takes several pieces and values (a multi-byte
    // character, a byte that is not UTF-8) straddle every place where one piece ends; then the
    // same read element by element, and files that are no array or break off.
    std::string body = "<array>";
    // Multiples of 7 end in a two-byte character and other multiples of 11 in a lone lead byte,
    // which makes that string unreadable; these are 2338 of the 30000. The filler of 0 to 96
    // letters varies the length, so that piece ends fall at different places within the elements.
    for (int i = 0; i < 30000; ++i)
        body += "<string>" + std::to_string(i) + (i % 7 == 0 ? " caf\xC3\xA9" : i % 11 == 0 ? " \xC3" : " plain") +
                std::string(static_cast<std::size_t>(i % 97), 'x') + "</string>\n";
    std::string bytes = document(body + "</array>");
    mirelda::test::TemporaryDirectory folder;
    std::string path = folder.file("events.plist");
    mirelda::test::writeFile(path, bytes);
    NSURL url = NSURL::fileURLWithPath(path);

    std::size_t expectedUnreadable = 0;
    auto expected = NSPropertyListSerialization::propertyListWithData(bytes, &expectedUnreadable);
    ASSERT_TRUE(expected && expected->is<Array>());
    // Without unreadable values in the data, the count comparisons below would only compare zero
    // with zero.
    ASSERT_GT(expectedUnreadable, 0u);
    NSPropertyListReadStatus status;
    auto value = NSPropertyListSerialization::propertyListWithContentsOfURL(url, status);
    ASSERT_TRUE(value) << status.error;
    EXPECT_EQ(*value, *expected);
    // The same status object serves the calls that follow, so each call has to set the count anew:
    // adding to it would double the number at the next check.
    EXPECT_EQ(status.unreadableValues, expectedUnreadable);

    Array taken;
    ASSERT_TRUE(NSPropertyListSerialization::enumerateArrayWithContentsOfURL(
        url, status, [&](Value&& element) { taken.push_back(std::move(element)); }));
    EXPECT_EQ(Value(taken), *expected);
    EXPECT_EQ(status.unreadableValues, expectedUnreadable);

    // The first document is well formed but has the wrong root. The second loses its last 20
    // bytes, which cuts into the closing tag of the last string. The third has a second root after
    // a complete plist element, so the fault shows up only after the array has been read.
    const std::pair<std::string, std::string> failures[] = {
        {document("<dict/>"), "not rooted in an array"},
        {bytes.substr(0, bytes.size() - 20), "not a property list"},
        {document("<array><true/></array>") + "<array/>", "not a property list"},
    };
    for (const auto& [contents, reason] : failures) {
        SCOPED_TRACE(reason);
        mirelda::test::writeFile(path, contents);
        // Elements may already have been handed out when the fault is found, so the return value
        // is what decides, and the callback ignores what it gets.
        EXPECT_FALSE(NSPropertyListSerialization::enumerateArrayWithContentsOfURL(url, status, [](Value&&) {}));
        EXPECT_EQ(status.failure, NSPropertyListReadStatus::Failure::unreadable);
        EXPECT_NE(status.error.find(reason), std::string::npos) << status.error;
    }
}

TEST(PropertyListSerialization, TheWriterLaysOutWhatItIsToldAsThePlatformDoes)
{
    std::string out;
    NSPropertyListXML::Writer writer(out);
    writer.beginDictionary();
    writer.key("empty array");
    writer.beginArray();
    writer.endArray();
    writer.key("empty dictionary");
    writer.beginDictionary();
    writer.endDictionary();
    writer.key("list");
    writer.beginArray();
    writer.integer(-3);
    writer.real(0.5);
    writer.boolean(false);
    writer.endArray();
    writer.endDictionary();
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(out, kHeader + "<dict>\n<key>empty array</key>\n<array/>\n<key>empty dictionary</key>\n<dict/>\n"
                             "<key>list</key>\n<array><integer>-3</integer><real>0.5</real><false/></array>\n</dict>\n"
                             "</plist>\n");
    // A float is written as the float it is, which reads back to it.
    std::string floats;
    NSPropertyListXML::Writer floatWriter(floats);
    floatWriter.beginArray();
    for (float f : {0.1f, 2.7f, 1e-45f, 3.4028235e38f}) floatWriter.real(f);
    floatWriter.endArray();
    ASSERT_TRUE(floatWriter.finish());
    EXPECT_NE(floats.find("<real>0.1</real>\n<real>2.7</real>\n<real>1e-45</real>\n<real>3.4028235e+38</real>"),
              std::string::npos)
        << floats;

    // Documents a reader would not take are refused.
    const std::pair<const char*, std::function<void(NSPropertyListXML::Writer&)>> refused[] = {
        {"no value", [](auto&) {}},
        {"two roots", [](auto& w) { w.boolean(true), w.boolean(false); }},
        {"an array left open", [](auto& w) { w.beginArray(); }},
        {"a container closed twice", [](auto& w) { w.beginArray(), w.endArray(), w.endArray(); }},
    };
    for (const auto& [name, body] : refused) {
        SCOPED_TRACE(name);
        std::string text;
        NSPropertyListXML::Writer w(text);
        body(w);
        EXPECT_FALSE(w.finish());
    }
}

TEST(PropertyListSerialization, AMeasureCountsWhatTheWriterWrites)
{
    // Told the same values, a measure gives the size of what a writer writes, at any level: the
    // size a list read will take saved is counted with it.
    auto tell = [](auto& w) {
        w.beginArray();
        w.beginDictionary();
        for (const char* text : {"", "plain", "a < b & c > d\r", "caf\xC3\xA9 \xF0\x9F\x8E\x89", "bad \xC3\x28 \x01 \xEF\xBF\xBE"}) {
            w.key(text);
            w.string(text);
        }
        w.key("n");
        w.integer(-9223372036854775807 - 1);
        w.key("r");
        w.real(0.1);
        w.key("f");
        w.real(2.7f);
        w.key("nan");
        w.real(std::nan(""));
        w.endDictionary();
        w.beginArray();
        w.endArray();
        w.beginDictionary();
        w.endDictionary();
        w.boolean(true);
        w.boolean(false);
        w.date(NSDate(1e9));
        w.data({1, 2, 3, 4});
        w.beginArray();
        w.beginArray();
        w.data({});
        w.endArray();
        w.endArray();
        w.endArray();
    };
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::string out;
        auto writer = NSPropertyListXML::Writer::fragment(out, level);
        NSPropertyListXML::Measure measure(level);
        tell(writer);
        tell(measure);
        EXPECT_EQ(measure.size(), out.size()) << out;
    }
}

TEST(PropertyListSerialization, AWriterStopsAsSoonAsItPassesItsLimit)
{
    std::string text;
    NSPropertyListXML::Writer writer(text, 1000);
    writer.beginArray();
    int written = 0;
    for (; written < 1000 && !writer.failed(); ++written) writer.string(std::string(50, 'x'));
    EXPECT_TRUE(writer.exceededLimit());
    EXPECT_LT(written, 20);
    std::size_t stopped = text.size();
    EXPECT_LT(stopped, 1000u + 80u);
    writer.string("more");
    writer.endArray();
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(text.size(), stopped);

    // The foot counts too; a document of exactly the limit is fine.
    std::string exact;
    NSPropertyListXML::Writer unlimited(exact);
    unlimited.boolean(true);
    ASSERT_TRUE(unlimited.finish());
    for (std::size_t limit : {exact.size() - 1, exact.size()}) {
        std::string out;
        NSPropertyListXML::Writer bounded(out, limit);
        bounded.boolean(true);
        EXPECT_EQ(bounded.finish(), limit == exact.size()) << limit;
    }
}

TEST(PropertyListSerialization, WriterRefusesWhatTheReaderWouldReject)
{
    // One array to begin with and kMaximumDepth - 1 more wrapped around it make exactly the
    // deepest nesting the reader accepts. If the limit were 3, the loop would run for i = 1 and 2.
    Value deep(Array{});
    for (int i = 1; i < NSPropertyListXML::kMaximumDepth; ++i) deep = Value(Array{deep});
    EXPECT_EQ(roundTrip(deep), deep);
    // One level more yields an empty string, which marks the refusal: a written document begins
    // with the XML header, so the two cannot be confused.
    EXPECT_EQ(NSPropertyListSerialization::dataWithPropertyList(Value(Array{deep})), "");
}

}  // namespace
