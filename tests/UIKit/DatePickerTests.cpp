// Date pickers: the locale's parts and their order, stepping with wrap, typing digits, Escape,
// daylight-saving gaps and overlaps in Berlin, the ends of the year range, value-changed actions,
// keyboard travel, the drop-down calendar and the look at 2x.

#include "ViewTestSupport.h"

#include "../Foundation/CalendarTestSupport.h"
#include "NSClassRegistry.h"
#include "NSDateFormatter.h"
#include "NSPropertyListSerialization.h"
#include "PixelTestSupport.h"
#include "UIDatePicker.h"
#include "UIDatePickerCalendarPopover.h"
#include "UIDatePickerCalendarView.h"
#include "UINib.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace mirelda::test;
using Kind = UIDatePicker::PartKind;

namespace {
// The zone used for the test environment and for the expected dates and texts alike. If the two
// differed, the picker's wall-clock times would not match the expected ones.
const char* const kBerlin = "Europe/Berlin";

// Builds an instant from Berlin wall-clock fields. It suits times that occur once. Around the
// clock changes the tests use utc() instead, because a repeated local time such as 02:30 names two
// instants.
NSDate berlin(int year, int month, int day, int hour, int minute) { return wallClock(kBerlin, year, month, day, hour, minute); }

// Counts the seconds since 1970 directly, with no time zone involved: whole days times 86400 plus
// the time of day. 00:30 on 29 March 2026 given here is 01:30 on a Berlin clock.
NSDate utc(int year, int month, int day, int hour, int minute)
{
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(NSDate::daysFromCivil(year, month, day)) * 86400 +
                                                 hour * 3600 + minute * 60);
}

}  // namespace

// Listens for value-changed actions and stores the date the picker reports while the action is
// running. The number of entries is the number of actions, and the entries show that the new value
// was already in place when the action went out.
class DatePickerChangeRecorder : public NSObject {
public:
    std::vector<NSDate> dates;  // the picker's value as each action saw it
    void pickerChanged(const std::shared_ptr<NSObject>& sender)
    {
        // A sender of another type, or none, adds no entry, so the counts in the tests would come
        // out short.
        if (auto picker = std::dynamic_pointer_cast<UIDatePicker>(sender)) dates.push_back(picker->date());
    }
};
MIRELDA_REGISTER_CLASS(DatePickerChangeRecorder);
// Registers the action under its name, which is how the interface-file test at the end can wire
// "pickerChanged" from a string.
MIRELDA_REGISTER_ACTION(DatePickerChangeRecorder, pickerChanged);
using ChangeRecorder = DatePickerChangeRecorder;

namespace {

// Records like RecordingView and passes keys on up the chain, as a screen's plain view does.
class PassingContainer : public RecordingView {
public:
    void keyDown(const UIKey& key) override
    {
        // Logs the key, then calls UIView's version by name to send it on. The log thus shows
        // which keys the picker left unused, one entry for each.
        RecordingView::keyDown(key);
        UIView::keyDown(key);
    }
};

// Fields not set here, such as `control`, keep their defaults. A test that needs them sets them on
// the result.
UIKey keyOf(UIKey::Code code, std::string characters = {}, bool shift = false)
{
    UIKey k;
    k.code = code;
    k.characters = std::move(characters);
    k.shift = shift;
    return k;
}
}  // namespace

// Builds window, container, picker: the container fills the window and the picker sits in it at
// (10, 40), 300 by 32 points. What the picker doesn't use goes up to the container and lands in
// its log, so an empty log means the picker consumed the input. The recorder counts value-changed
// actions. Tests act through the window, as a user would, and use setDate for changes made from
// code.
class DatePickerTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The language is set before the picker is made. German is the default for the tests that
        // don't choose another, giving the order day, month, year, hour, minute.
        use("de_DE.UTF-8");
        container = makeView<PassingContainer>(window->bounds());
        window->addSubview(container);
        picker = UIDatePicker::initWithFrame(CGRectMake(10, 40, 300, 32));
        container->addSubview(picker);
        // A control doesn't keep its targets alive, so the fixture holds the recorder in a member.
        // As a local it would be gone after SetUp and no change would be counted.
        recorder = std::make_shared<ChangeRecorder>();
        picker->addTarget(recorder, &ChangeRecorder::pickerChanged, UIControlEventValueChanged);
    }

    void use(const char* lang)
    {
        // The old environment is destroyed before the new one is built. A plain assignment would
        // do it the other way round, and whatever the old one does on destruction would come after
        // the new settings.
        environment.reset();
        environment = std::make_unique<DateEnvironment>(kBerlin, lang);
    }
    void press(UIKey::Code code, std::string characters = {}, bool shift = false)
    {
        // Goes through the window, so the key reaches whatever has the focus, be it the picker,
        // its calendar or another view.
        window->sendKey(keyOf(code, std::move(characters), shift));
    }
    // Digits and letters are typed; '\t' is Tab, '\b' Backspace, '\x1b' Escape, '^' Up, 'v' Down.
    void keys(const std::string& sequence)
    {
        // Works byte by byte, so the sequence has to be ASCII. A literal 'v' or '^' can't be typed
        // this way because both stand for arrow keys.
        for (char c : sequence) {
            switch (c) {
            case '\t': press(UIKey::Tab); break;
            case '\b': press(UIKey::Backspace); break;
            case '\x1b': press(UIKey::Escape); break;
            case '^': press(UIKey::Up); break;
            case 'v': press(UIKey::Down); break;
            default: press(UIKey::Character, std::string(1, c)); break;
            }
        }
    }
    std::optional<Kind> focusedKind() const
    {
        // The index counts the literal separators too, since it is used on the full list of parts.
        // It is empty when the picker has no focused part, and the result is then nullopt.
        auto index = picker->focusedPartIndex();
        if (!index) return std::nullopt;
        return picker->parts()[*index].kind;
    }
    // Gives the picker the focus and tabs to the part of that kind.
    void focus(Kind kind)
    {
        ASSERT_TRUE(picker->becomeFirstResponder());
        // Eight Tabs are more than the six editable parts of the fullest layout used here, so a
        // kind that isn't shown ends in the failed check below and not in an endless loop.
        for (int i = 0; i < 8 && focusedKind() != kind; ++i) press(UIKey::Tab);
        // A failed ASSERT leaves just this helper. The calling test carries on, so the failures
        // that follow it may be consequences of this one.
        ASSERT_EQ(focusedKind(), kind);
    }
    std::string partText(Kind kind) const
    {
        for (const auto& part : picker->parts())
            if (part.kind == kind) return part.text;
        // A kind the current locale or mode doesn't show gives a text no part has, so a comparison
        // fails with a readable message.
        return "(none)";
    }
    CGPoint centreInWindow(const UIView& view, CGRect rect) const
    {
        // A null view means window coordinates, which is what the touch and scroll calls expect.
        return view.convertPointToView(CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)), nullptr);
    }
    CGPoint partCentre(Kind kind) const
    {
        for (const auto& part : picker->parts())
            if (part.kind == kind) return centreInWindow(*picker, part.frame);
        // For a kind that isn't shown this is the window's corner, which lies outside the picker.
        return CGPointZero;
    }
    // Forty units are one notch. Over a part, a negative dy steps to a later value and a positive
    // one to an earlier value: -40 on the month turns May into June.
    void wheel(CGPoint at, CGFloat dy) { window->sendScroll(at, CGPointMake(0, dy)); }
    std::size_t changes() const { return recorder->dates.size(); }

    std::unique_ptr<DateEnvironment> environment;
    std::shared_ptr<PassingContainer> container;
    std::shared_ptr<UIDatePicker> picker;
    std::shared_ptr<ChangeRecorder> recorder;
};

TEST_F(DatePickerTest, PartsFollowTheLocalesOrderNamesAndClockAndTheEnvironmentIsReadAgain)
{
    // The separators are listed as well, so spacing and punctuation are checked along with the
    // order of the parts.
    struct Case {
        const char* lang;
        std::vector<std::pair<Kind, std::string>> parts;
    } cases[] = {
        {"en_US.UTF-8",
         {{Kind::Month, "Dec"}, {Kind::Literal, " "}, {Kind::Day, "22"}, {Kind::Literal, ", "}, {Kind::Year, "2026"},
          {Kind::Literal, ", "}, {Kind::Hour, "3"}, {Kind::Literal, ":"}, {Kind::Minute, "04"},
          {Kind::Literal, "\u202F"}, {Kind::DayPeriod, "PM"}}},
        {"de_DE.UTF-8",
         {{Kind::Day, "22"}, {Kind::Literal, ". "}, {Kind::Month, "Dez."}, {Kind::Literal, " "}, {Kind::Year, "2026"},
          {Kind::Literal, ", "}, {Kind::Hour, "15"}, {Kind::Literal, ":"}, {Kind::Minute, "04"}}},
        {"ja_JP.UTF-8",
         {{Kind::Year, "2026"}, {Kind::Literal, "年"}, {Kind::Month, "12"}, {Kind::Literal, "月"}, {Kind::Day, "22"},
          {Kind::Literal, "日 "}, {Kind::Hour, "15"}, {Kind::Literal, ":"}, {Kind::Minute, "04"}}},
    };
    // The date is chosen to tell the layouts apart. 15:04 reads as 3:04 PM on a 12-hour clock, and
    // day 22 can't be mistaken for a month.
    NSDate date = berlin(2026, 12, 22, 15, 4);
    picker->setDate(date, false);
    // One picker throughout: each change of LANG shows at the next look.
    for (const auto& c : cases) {
        use(c.lang);
        std::vector<std::pair<Kind, std::string>> shown;
        // The picker isn't told about the new language. Asking for its parts again has to be
        // enough.
        for (const auto& part : picker->parts()) shown.emplace_back(part.kind, part.text);
        EXPECT_EQ(shown, c.parts) << c.lang;
        std::string locale = NSLocale::localeIdentifierFromPOSIXName(c.lang);
        // A second check that doesn't depend on the table: the joined parts must equal what ICU
        // makes of the same template. The "j" in it stands for the hour style the locale prefers.
        EXPECT_EQ(picker->text(), icuPatternText(*NSDateFormatter::dateFormatFromTemplate("yMMMdjmm", 0, NSLocale(locale)),
                                                 locale, kBerlin, date))
            << c.lang;
        // Tab visits the editable parts in the order they are shown.
        std::vector<Kind> visited, expected;
        for (const auto& [kind, text] : c.parts)
            if (kind != Kind::Literal) expected.push_back(kind);
        ASSERT_TRUE(picker->becomeFirstResponder());
        // Tab is pressed between parts but not after the last one, where it would leave the
        // picker. If the focus is lost early the loop stops, and the shorter list fails the
        // comparison.
        for (std::size_t i = 0; i < expected.size() && focusedKind(); ++i) {
            visited.push_back(*focusedKind());
            if (i + 1 < expected.size()) press(UIKey::Tab);
        }
        EXPECT_EQ(visited, expected) << c.lang;
        // Giving up the focus lets the next language start again at its first part.
        picker->resignFirstResponder();
    }
    // Neither setDate nor a change of language nor moving through the parts counts as a change by
    // the user.
    EXPECT_EQ(changes(), 0u);
    // Parts laid out left to right without overlapping, inside the field and left of the button.
    auto parts = picker->parts();
    // The environment is still the last of the table, so this measures the Japanese layout. The
    // 0.01 allows for rounding where one part ends and the next begins.
    for (std::size_t i = 1; i < parts.size(); ++i)
        EXPECT_GE(CGRectGetMinX(parts[i].frame), CGRectGetMaxX(parts[i - 1].frame) - 0.01);
    EXPECT_LT(CGRectGetMaxX(parts.back().frame), CGRectGetMinX(picker->calendarButtonFrame()));
}

TEST_F(DatePickerTest, UpAndDownStepThePartWithWrapKeepingTheDayValid)
{
    // A step changes one part and wraps inside it without carrying: 31 January plus a day is 1
    // January, and December plus a month is January of the same year. When the new month or year
    // is too short, the day is cut to its last one: 31 January 2024 plus a month is 29 February,
    // and 29 February 2024 plus a year is 28 February 2025.
    struct Case {
        const char* what;
        const char* lang;
        NSDate start;
        Kind kind;
        // The sign gives the direction, positive for Up, and the size gives the number of key
        // presses.
        int steps;
        NSDate expected;
    } cases[] = {
        {"the day wraps at the month's end", "de_DE.UTF-8", berlin(2026, 1, 31, 10, 0), Kind::Day, 1, berlin(2026, 1, 1, 10, 0)},
        {"and back to it", "de_DE.UTF-8", berlin(2024, 3, 1, 10, 0), Kind::Day, -1, berlin(2024, 3, 31, 10, 0)},
        {"a leap February has its 29th", "de_DE.UTF-8", berlin(2024, 2, 28, 10, 0), Kind::Day, 1, berlin(2024, 2, 29, 10, 0)},
        {"a month on from 31 January", "de_DE.UTF-8", berlin(2024, 1, 31, 10, 0), Kind::Month, 1, berlin(2024, 2, 29, 10, 0)},
        {"a month back from 31 March", "de_DE.UTF-8", berlin(2023, 3, 31, 10, 0), Kind::Month, -1, berlin(2023, 2, 28, 10, 0)},
        {"the month wraps, the year stays", "de_DE.UTF-8", berlin(2026, 12, 5, 10, 0), Kind::Month, 1, berlin(2026, 1, 5, 10, 0)},
        {"backwards too", "de_DE.UTF-8", berlin(2026, 1, 5, 10, 0), Kind::Month, -1, berlin(2026, 12, 5, 10, 0)},
        {"a year on from a leap day", "de_DE.UTF-8", berlin(2024, 2, 29, 10, 0), Kind::Year, 1, berlin(2025, 2, 28, 10, 0)},
        {"the hour wraps within the day", "de_DE.UTF-8", berlin(2026, 5, 5, 23, 30), Kind::Hour, 1, berlin(2026, 5, 5, 0, 30)},
        {"and backwards", "de_DE.UTF-8", berlin(2026, 5, 5, 0, 30), Kind::Hour, -1, berlin(2026, 5, 5, 23, 30)},
        {"the minute wraps within the hour", "de_DE.UTF-8", berlin(2026, 5, 5, 10, 0), Kind::Minute, -1, berlin(2026, 5, 5, 10, 59)},
        {"three steps over the wrap", "de_DE.UTF-8", berlin(2026, 5, 5, 10, 58), Kind::Minute, 3, berlin(2026, 5, 5, 10, 1)},
        {"12-hour clock: through noon", "en_US.UTF-8", berlin(2026, 5, 5, 11, 30), Kind::Hour, 1, berlin(2026, 5, 5, 12, 30)},
        {"the day period flips the half of the day", "en_US.UTF-8", berlin(2026, 5, 5, 15, 4), Kind::DayPeriod, 1, berlin(2026, 5, 5, 3, 4)},
    };
    for (const auto& c : cases) {
        use(c.lang);
        // Emptied before setDate, so an action sent by setDate would show up as one too many in
        // the count below.
        recorder->dates.clear();
        picker->setDate(c.start, false);
        focus(c.kind);
        for (int i = 0; i < std::abs(c.steps); ++i) press(c.steps > 0 ? UIKey::Up : UIKey::Down);
        EXPECT_EQ(picker->date(), c.expected) << c.what << ": " << picker->text();
        // One action per key press, also across a wrap: three minutes up from 10:58 pass 10:59 and
        // 10:00 and end at 10:01 with three changes.
        EXPECT_EQ(changes(), static_cast<std::size_t>(std::abs(c.steps))) << c.what;
        EXPECT_EQ(focusedKind(), c.kind) << c.what;
        picker->resignFirstResponder();
    }
}

TEST_F(DatePickerTest, TheWheelStepsAFocusedPickersPartsAndPassesOverAnUnfocusedOne)
{
    picker->setDate(berlin(2026, 5, 5, 10, 0), false);
    ASSERT_FALSE(picker->isFirstResponder());
    // Without the focus the wheel is the enclosing view's: the value stays.
    for (Kind kind : {Kind::Month, Kind::Day, Kind::Year}) {
        // Emptied for each kind so that exactly one scroll entry is expected each time.
        container->log.clear();
        wheel(partCentre(kind), -40);
        EXPECT_EQ(container->log, std::vector<std::string>{"scroll -40"});
    }
    EXPECT_EQ(picker->date(), berlin(2026, 5, 5, 10, 0));
    EXPECT_EQ(changes(), 0u);
    EXPECT_FALSE(picker->isFirstResponder()) << "the wheel takes no focus";

    // Focused, it steps the part under the pointer a notch at a time, focusing that part.
    focus(Kind::Day);
    container->log.clear();
    wheel(partCentre(Kind::Month), -40);  // away from the user: later
    EXPECT_EQ(picker->date(), berlin(2026, 6, 5, 10, 0));
    EXPECT_EQ(focusedKind(), Kind::Month);
    // Both notches arrive in a single event and are still applied as two steps, from the 5th to
    // the 3rd.
    wheel(partCentre(Kind::Day), 80);  // two notches towards the user
    EXPECT_EQ(picker->date(), berlin(2026, 6, 3, 10, 0));
    // Less than a notch is kept and added to the next event: 20 does nothing, and another 20 makes
    // up the 40 that moves the 3rd to the 2nd.
    wheel(partCentre(Kind::Day), 20);  // half a notch: nothing yet
    EXPECT_EQ(picker->date(), berlin(2026, 6, 3, 10, 0));
    wheel(partCentre(Kind::Day), 20);
    EXPECT_EQ(picker->date(), berlin(2026, 6, 2, 10, 0));
    wheel(partCentre(Kind::Hour), -40);
    EXPECT_EQ(focusedKind(), Kind::Hour);
    EXPECT_EQ(picker->date(), berlin(2026, 6, 2, 11, 0));
    // One for the month, two for the double notch, one for the two halves together and one for the
    // hour.
    EXPECT_EQ(changes(), 5u) << "one change per notch";
    EXPECT_TRUE(container->log.empty()) << "the focused picker keeps its wheel";

    // Over the calendar button the wheel is not the picker's: it goes on up the chain.
    wheel(centreInWindow(*picker, picker->calendarButtonFrame()), -40);
    // The log was empty until here, so this single entry comes from the wheel over the button.
    EXPECT_EQ(container->log, std::vector<std::string>{"scroll -40"});
    EXPECT_EQ(picker->date(), berlin(2026, 6, 2, 11, 0));
}

TEST_F(DatePickerTest, UnderNaturalScrollingTheWheelStepsThePartTheWayTheDeviceMovesAndContentAsTheDesktopSays)
{
    // Natural scrolling turns the delta against the device's motion: a push away from the user
    // comes as content moving down (positive y), marked inverted.
    auto naturalWheel = [&](CGPoint at, CGFloat dy) { window->sendScroll(at, CGPointMake(0, dy), false, true); };
    picker->setDate(berlin(2026, 5, 5, 10, 0), false);
    // Unfocused, the content under it scrolls by the delta as it came.
    naturalWheel(partCentre(Kind::Day), 40);
    EXPECT_EQ(container->log, std::vector<std::string>{"scroll 40"});
    EXPECT_EQ(picker->date(), berlin(2026, 5, 5, 10, 0));

    focus(Kind::Day);
    container->log.clear();
    naturalWheel(partCentre(Kind::Month), 40);  // pushed away from the user: later, as without it
    EXPECT_EQ(picker->date(), berlin(2026, 6, 5, 10, 0));
    naturalWheel(partCentre(Kind::Day), -80);  // two notches towards the user: earlier
    EXPECT_EQ(picker->date(), berlin(2026, 6, 3, 10, 0));
    wheel(partCentre(Kind::Day), -40);  // a wheel without natural scrolling, away: later
    EXPECT_EQ(picker->date(), berlin(2026, 6, 4, 10, 0));
    EXPECT_TRUE(container->log.empty());
}

TEST_F(DatePickerTest, TypedDigitsOverwriteThePartAndSettleWhenCompleteOrWhenThePartIsLeft)
{
    // Each row starts from 10 February 2026, 09:05. A typed number is settled as soon as no
    // further digit could fit, and otherwise when the part is left. A day of "4" settles at once
    // because 40 can't be a day, while a month of "1" waits because it may become 10, 11 or 12.
    struct Case {
        const char* what;
        const char* lang;
        Kind kind;
        const char* typed;
        const char* shown;           // the part while still focused
        // Tells settling while typing from settling on leaving. For day "31" it is 0, since
        // February can't have that day yet the digits stay visible. Tab then cuts it to the 28th
        // and sends the one action.
        std::size_t changesWhileIn;  // before the part is left
        NSDate expected;             // once the part is left
        // Counts from the start of the typing, not from the Tab. Minute "453" reaches 2: 45
        // settles at its second digit, then 3 starts a new number that waits and settles on Tab.
        std::size_t changes;         // by then
    } cases[] = {
        {"a day February cannot have is kept while typing, clamped when left", "de_DE.UTF-8", Kind::Day, "31", "31", 0,
         berlin(2026, 2, 28, 9, 5), 1},
        {"a day that takes no second digit is settled at once", "de_DE.UTF-8", Kind::Day, "4", "4", 1,
         berlin(2026, 2, 4, 9, 5), 1},
        {"a leading zero", "de_DE.UTF-8", Kind::Day, "05", "5", 1, berlin(2026, 2, 5, 9, 5), 1},
        {"Backspace takes back a digit being typed", "de_DE.UTF-8", Kind::Day, "3\b", "10", 0, berlin(2026, 2, 10, 9, 5), 0},
        {"a month waits for a possible second digit", "de_DE.UTF-8", Kind::Month, "1", "1", 0, berlin(2026, 1, 10, 9, 5), 1},
        {"two digits make the month", "de_DE.UTF-8", Kind::Month, "12", "Dez.", 1, berlin(2026, 12, 10, 9, 5), 1},
        {"the year is settled at its fourth digit", "de_DE.UTF-8", Kind::Year, "2030", "2030", 1,
         berlin(2030, 2, 10, 9, 5), 1},
        {"a short year is year 26", "de_DE.UTF-8", Kind::Year, "26", "26", 0, berlin(26, 2, 10, 9, 5), 1},
        {"year 0 becomes year 1", "de_DE.UTF-8", Kind::Year, "0000", "0000", 0, berlin(1, 2, 10, 9, 5), 1},
        {"a digit that would pass 23 starts the hour over", "de_DE.UTF-8", Kind::Hour, "25", "05", 1,
         berlin(2026, 2, 10, 5, 5), 1},
        {"a minute that could take a second digit waits", "de_DE.UTF-8", Kind::Minute, "4", "4", 0,
         berlin(2026, 2, 10, 9, 4), 1},
        {"one that cannot is settled", "de_DE.UTF-8", Kind::Minute, "7", "07", 1, berlin(2026, 2, 10, 9, 7), 1},
        {"typing again overwrites a settled number", "de_DE.UTF-8", Kind::Minute, "453", "3", 1,
         berlin(2026, 2, 10, 9, 3), 2},
        {"12-hour clock: 1 then 3 starts over at 3, in the same half of the day", "en_US.UTF-8", Kind::Hour, "13", "3", 1,
         berlin(2026, 2, 10, 3, 5), 1},
        {"12 in the morning is midnight's hour", "en_US.UTF-8", Kind::Hour, "12", "12", 1, berlin(2026, 2, 10, 0, 5), 1},
        {"a letter picks the day period", "en_US.UTF-8", Kind::DayPeriod, "p", "PM", 1, berlin(2026, 2, 10, 21, 5), 1},
    };
    for (const auto& c : cases) {
        use(c.lang);
        picker->setDate(berlin(2026, 2, 10, 9, 5), false);
        focus(c.kind);
        // Emptied after the focus is in place and before the typing, so the counts belong to the
        // typed keys and the Tab alone.
        recorder->dates.clear();
        keys(c.typed);
        // Checked before the Tab, while digits may still be pending. Hour "25" shows "05" here: 25
        // would pass 23, so the 5 begins a new number, and as 50 is no hour it settles at once.
        EXPECT_EQ(partText(c.kind), c.shown) << c.what;
        EXPECT_EQ(changes(), c.changesWhileIn) << c.what;
        EXPECT_EQ(focusedKind(), c.kind) << c.what << ": typing does not move on by itself";
        // Leaving the part settles whatever is still pending. For "0000" this is where year 0
        // becomes year 1, and for "3" followed by Backspace nothing is left to settle.
        press(UIKey::Tab);
        EXPECT_EQ(picker->date(), c.expected) << c.what << ": " << picker->text();
        EXPECT_EQ(changes(), c.changes) << c.what;
        picker->resignFirstResponder();
    }
}

TEST_F(DatePickerTest, EscapeRestoresTheValueFromBeforeTheEditThenGoesUpTheChain)
{
    NSDate start = berlin(2026, 2, 10, 9, 5);
    picker->setDate(start, false);
    focus(Kind::Day);
    // Two steps from the 10th to the 12th, which makes two of the three changes counted below.
    keys("^^");
    press(UIKey::Tab);
    keys("1");  // month: unfinished, it could be 10 to 12
    // The month is still February because its "1" is pending. Escape thus has both settled and
    // unsettled input to undo.
    ASSERT_EQ(picker->date(), berlin(2026, 2, 12, 9, 5));
    container->log.clear();
    press(UIKey::Escape);
    // One Escape takes back the edits of the whole visit, the day as well as the month that has
    // the focus now, and sends a single action for it.
    EXPECT_EQ(picker->date(), start);
    EXPECT_EQ(partText(Kind::Month), "Feb.") << "the digits typed are gone";
    EXPECT_EQ(changes(), 3u) << "two steps and the restoring";
    EXPECT_TRUE(container->log.empty()) << "the picker used that Escape";
    press(UIKey::Escape);
    // With the value already restored, the picker has no use for the key and lets it through to
    // the container.
    EXPECT_EQ(container->log, std::vector<std::string>{"key " + std::to_string(int(UIKey::Escape))})
        << "nothing left to undo: a screen's Cancel gets it";
    EXPECT_EQ(changes(), 3u);

    // While the calendar is open, Escape only closes it.
    keys("^");
    picker->setCalendarShown(true);
    press(UIKey::Escape);
    EXPECT_FALSE(picker->isCalendarShown());
    EXPECT_EQ(picker->date(), berlin(2026, 3, 10, 9, 5));
}

TEST_F(DatePickerTest, ALocalTimeTheZoneSkipsMovesForwardAndOneItRepeatsIsTheEarlierInstant)
{
    // Berlin, 29 March 2026: 02:00 CET -> 03:00 CEST at 01:00 UTC. 25 October 2026: 03:00 CEST ->
    // 02:00 CET at 01:00 UTC, so 02:30 is both 00:30 and 01:30 UTC.
    struct Case {
        // Instants are given in UTC because wall-clock fields can't tell the two passes of the
        // repeated hour apart. `shownHour` is the Berlin hour drawn for the expected instant.
        const char* what;
        NSDate start;
        Kind kind;
        const char* keys;
        NSDate expected;
        const char* shownHour;
    } cases[] = {
        {"an hour up into the gap lands past it, by the gap's length", utc(2026, 3, 29, 0, 30), Kind::Hour, "^",
         utc(2026, 3, 29, 1, 30), "03"},
        {"an hour down from after the gap steps over it", utc(2026, 3, 29, 1, 30), Kind::Hour, "v", utc(2026, 3, 29, 0, 30), "01"},
        {"a typed hour in the gap", utc(2026, 3, 29, 0, 30), Kind::Hour, "2\t", utc(2026, 3, 29, 1, 30), "03"},
        {"the day onto the gap's day at 02:30", utc(2026, 3, 28, 1, 30), Kind::Day, "^", utc(2026, 3, 29, 1, 30), "03"},
        {"an hour up into the repeated hour: its first pass", utc(2026, 10, 24, 23, 30), Kind::Hour, "^",
         utc(2026, 10, 25, 0, 30), "02"},
        {"and on past it", utc(2026, 10, 24, 23, 30), Kind::Hour, "^^", utc(2026, 10, 25, 2, 30), "03"},
        {"an edit in the second pass lands in the first", utc(2026, 10, 25, 1, 30), Kind::Minute, "^",
         utc(2026, 10, 25, 0, 31), "02"},
    };
    // A step works on wall-clock fields and then looks for a matching instant. From 01:30 up to
    // 02:30 on 29 March there is none, so it becomes 03:30, which is 01:30 UTC. Going down from
    // 03:30 must go on to 01:30, as moving 02:30 forward again would lead back to where it
    // started. In October, two steps up from 01:30 give 02:30 in its first pass and then 03:30, so
    // the second pass is stepped over.
    for (const auto& c : cases) {
        picker->setDate(c.start, false);
        focus(c.kind);
        // "2\t" needs its Tab: a 2 could still become 20 to 23, so it is settled when the part is
        // left.
        keys(c.keys);
        EXPECT_EQ(picker->date(), c.expected) << c.what << ": " << picker->date().description();
        EXPECT_EQ(partText(Kind::Hour), c.shownHour) << c.what;
        picker->resignFirstResponder();
    }
    // setDate stores the instant itself and makes no detour through wall-clock fields, so the
    // second pass survives. The text reads 02:30 in either pass.
    picker->setDate(utc(2026, 10, 25, 1, 30), false);
    EXPECT_EQ(picker->date(), utc(2026, 10, 25, 1, 30)) << "the code's instant in the second pass is kept as given";
    EXPECT_EQ(picker->text(), "25. Okt. 2026, 02:30");
}

TEST_F(DatePickerTest, EveryInstantFromYearOneToYear9999CanBeShownAndChosenAndNothingBeyond)
{
    // Both ends are taken in Berlin time, since the year limits apply to the date as it is shown.
    NSDate first = berlin(1, 1, 1, 0, 0);
    NSDate lastMinute = berlin(9999, 12, 31, 23, 59);
    struct Case {
        const char* what;
        NSDate given;
        // What the picker holds after setDate. Values outside the range are moved to the nearer
        // end, the upper one being a millisecond before the year 10000. Inside the range, seconds
        // are kept although they aren't drawn, as the row with 59.5 seconds shows.
        NSDate kept;
        const char* text;
    } cases[] = {
        {"the first instant of year 1", first, first, "1. Jan. 1, 00:00"},
        {"long before it", NSDate(-1e13), first, "1. Jan. 1, 00:00"},
        {"the last minute of 9999", lastMinute, lastMinute, "31. Dez. 9999, 23:59"},
        {"its last second", lastMinute.dateByAddingTimeInterval(59.5), lastMinute.dateByAddingTimeInterval(59.5),
         "31. Dez. 9999, 23:59"},
        {"long after it", NSDate(1e13), berlin(10000, 1, 1, 0, 0).dateByAddingTimeInterval(-0.001), "31. Dez. 9999, 23:59"},
    };
    for (const auto& c : cases) {
        picker->setDate(c.given, false);
        EXPECT_EQ(picker->date(), c.kept) << c.what;
        EXPECT_EQ(picker->text(), c.text) << c.what;
    }
    // Builds on the last row of the table: the picker still holds the upper end from there, and
    // NaN must leave it in place.
    picker->setDate(NSDate(std::nan("")), false);
    EXPECT_EQ(picker->date(), berlin(10000, 1, 1, 0, 0).dateByAddingTimeInterval(-0.001)) << "NaN is ignored";

    // At the ends the year stops; the other parts still wrap inside the range.
    picker->setDate(first, false);
    focus(Kind::Year);
    // There is no year 0 to step to, and the year doesn't wrap round to 9999. The date stays and
    // no action is sent.
    keys("v");
    EXPECT_EQ(picker->date(), first);
    picker->resignFirstResponder();
    focus(Kind::Day);
    // The day does wrap here, from the 1st to the 31st, because the result is still inside the
    // range. This is the first of the three changes counted below.
    keys("v");
    EXPECT_EQ(picker->date(), berlin(1, 1, 31, 0, 0));
    picker->setDate(lastMinute, false);
    focus(Kind::Year);
    keys("^");
    EXPECT_EQ(picker->date(), lastMinute);
    // Typing starts from the value just refused a step and settles at the fourth digit. Together
    // with the 9999 typed after it, this makes the second and third change.
    keys("1999");
    EXPECT_EQ(picker->date(), berlin(1999, 12, 31, 23, 59)) << "typed years reach back";
    keys("9999");
    EXPECT_EQ(picker->date(), lastMinute);
    EXPECT_EQ(changes(), 3u);

    // The calendar stops at the same ends.
    picker->setCalendarShown(true);
    // The page shown is December 9999, so there is a page before it but none after. The first
    // month of year 1 below is the mirror image, reached by setDate while the calendar stays open.
    EXPECT_FALSE(picker->calendarView()->canShowNext());
    EXPECT_TRUE(picker->calendarView()->canShowPrevious());
    picker->setDate(first, false);
    EXPECT_FALSE(picker->calendarView()->canShowPrevious());
    EXPECT_TRUE(picker->calendarView()->canShowNext());

    // A minimum date narrows the range the same way.
    picker->setCalendarShown(false);
    picker->setDate(berlin(2026, 5, 5, 10, 0), false);
    picker->setMinimumDate(berlin(2026, 5, 5, 9, 30));
    focus(Kind::Hour);
    keys("v");
    // An hour down from 10:00 would be 09:00, which lies before the minimum. The result is the
    // minimum itself, 09:30.
    EXPECT_EQ(picker->date(), berlin(2026, 5, 5, 9, 30));
}

TEST_F(DatePickerTest, OneValueChangedPerChangeTheUserSettlesAndNoneFromCode)
{
    picker->setDate(berlin(2026, 2, 10, 9, 5), false);
    // Taps a day of the open calendar by its number. The shown-month test is needed because the
    // grid also holds days of the neighbouring months, whose numbers can repeat. Its ASSERT and
    // FAIL leave this lambda and not the test.
    auto tapDay = [&](const std::string& day) {
        auto panel = picker->calendarView();
        ASSERT_TRUE(panel);
        for (std::size_t i = 0; i < panel->days().size(); ++i)
            if (panel->days()[i].inShownMonth && panel->days()[i].text == day) {
                tap(centreInWindow(*panel, panel->frameForDayAtIndex(i)));
                return;
            }
        FAIL() << "no day " << day;
    };
    // The steps run in order on one picker, each from where the one before ended, and `changes` is
    // the running total. The date goes from 10 to 11 and 12 February, then to 12 December by
    // typing the month, to the 13th and 14th by wheel and to the 20th by calendar. Rows can't be
    // moved or left out without adjusting those after them.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::size_t changes;
    } steps[] = {
        {"setDate", [&] { picker->setDate(berlin(2026, 2, 11, 9, 5), true); }, 0},
        {"a click on a part", [&] { tap(partCentre(Kind::Day)); }, 0},
        {"setDate while focused", [&] { picker->setDate(berlin(2026, 2, 10, 9, 5), false); }, 0},
        {"a step", [&] { keys("^"); }, 1},
        {"an unfinished number", [&] { keys("1"); }, 1},
        {"its second digit", [&] { keys("2"); }, 2},
        {"leaving a part with nothing typed", [&] { keys("\t"); }, 2},
        {"a whole month typed", [&] { keys("12"); }, 3},
        {"a wheel notch", [&] { wheel(partCentre(Kind::Day), -40); }, 4},
        {"half a notch", [&] { wheel(partCentre(Kind::Day), -20); }, 4},
        {"the other half", [&] { wheel(partCentre(Kind::Day), -20); }, 5},
        {"opening the calendar", [&] { tap(centreInWindow(*picker, picker->calendarButtonFrame())); }, 5},
        {"picking another day", [&] { tapDay("20"); }, 6},
        {"opening the calendar again", [&] { picker->setCalendarShown(true); }, 6},
        {"picking the selected day", [&] { tapDay("20"); }, 6},
        {"Escape restoring the value from the focus", [&] { keys("\x1b"); }, 7},
        {"Escape with nothing to restore", [&] { keys("\x1b"); }, 7},
        {"losing the focus with nothing typed", [&] { picker->resignFirstResponder(); }, 7},
    };
    for (const auto& step : steps) {
        step.act();
        // A step that should send nothing repeats the total of the row before it, so a stray
        // action fails at the step that caused it.
        EXPECT_EQ(changes(), step.changes) << step.what;
    }
    // Each action saw the value it announced, and no two in a row were the same.
    for (std::size_t i = 1; i < recorder->dates.size(); ++i) EXPECT_NE(recorder->dates[i], recorder->dates[i - 1]) << i;
    // Escape goes back to 10 February, the date set from code after the picker had the focus, and
    // not to the 11th that was there at the click. A setDate during an edit therefore also moves
    // the point Escape returns to.
    EXPECT_EQ(recorder->dates.back(), berlin(2026, 2, 10, 9, 5));
}

TEST_F(DatePickerTest, TabAndArrowsMoveBetweenPartsAndTabLeavesAtTheEnds)
{
    auto before = makeView(CGRectMake(10, 100, 100, 30));
    auto after = makeView(CGRectMake(10, 200, 100, 30));
    before->acceptsFocus = after->acceptsFocus = true;
    // Order in the tree decides the Tab order, not the place on screen: `before` lies below the
    // picker but sits at index 0, ahead of it.
    container->insertSubview(before, 0);
    container->addSubview(after);
    focus(Kind::Day);
    press(UIKey::Left);
    EXPECT_EQ(focusedKind(), Kind::Day) << "Left stops at the first part";
    // Two steps to the right go from day over month to year. The separators in between don't take
    // the focus.
    press(UIKey::Right);
    press(UIKey::Right);
    EXPECT_EQ(focusedKind(), Kind::Year);
    press(UIKey::End);
    EXPECT_EQ(focusedKind(), Kind::Minute);
    press(UIKey::Right);
    EXPECT_EQ(focusedKind(), Kind::Minute) << "Right stops at the last part";
    press(UIKey::Tab);
    EXPECT_EQ(window->firstResponder(), after) << "Tab from the last part leaves the picker";
    // Without the focus the picker has no current part at all, rather than remembering the minute.
    EXPECT_FALSE(picker->focusedPartIndex());
    focus(Kind::Month);
    press(UIKey::Home);
    EXPECT_EQ(focusedKind(), Kind::Day);
    press(UIKey::Tab, "", true);
    EXPECT_EQ(window->firstResponder(), before) << "Shift+Tab from the first part leaves backwards";
    ASSERT_TRUE(after->becomeFirstResponder());
    // The argument asks for the previous view. Coming from `after`, that is the picker, entered at
    // its far end so that further Shift+Tabs run through all its parts.
    window->focusNextResponder(true);  // the view after it passes Shift+Tab on
    ASSERT_EQ(window->firstResponder(), picker);
    EXPECT_EQ(focusedKind(), Kind::Minute) << "coming in backwards starts at the last part";

    // Keys with Control go up the chain, so shortcuts work while the picker has the focus.
    focus(Kind::Day);
    container->log.clear();
    UIKey save = keyOf(UIKey::Character, "s");
    save.control = true;
    window->sendKey(save);
    // A single entry means the key came up to the container once and wasn't used by the picker as
    // typed text.
    EXPECT_EQ(container->log.size(), 1u);
}

TEST_F(DatePickerTest, TheCalendarClosesOnADayPickedOnEscapeReturnOrOutside)
{
    struct Case {
        const char* lang;
        NSDate firstColumnDay;  // a day of the week the locale starts with
        std::size_t indexOfTheFirst;  // 1 February 2026 is a Sunday
    } cases[] = {
        {"en_US.UTF-8", berlin(2026, 2, 1, 12, 0), 0},
        {"de_DE.UTF-8", berlin(2026, 2, 2, 12, 0), 6},
        {"ja_JP.UTF-8", berlin(2026, 2, 1, 12, 0), 0},
    };
    for (const auto& c : cases) {
        use(c.lang);
        std::string locale = NSLocale::localeIdentifierFromPOSIXName(c.lang);
        picker->setDate(berlin(2026, 2, 10, 9, 5), false);
        tap(centreInWindow(*picker, picker->calendarButtonFrame()));
        ASSERT_TRUE(picker->isCalendarShown()) << c.lang;
        auto panel = picker->calendarView();
        EXPECT_EQ(panel->title(), icuPatternText(*NSDateFormatter::dateFormatFromTemplate("yMMMM", 0, NSLocale(locale)),
                                                 locale, kBerlin, berlin(2026, 2, 1, 12, 0)));
        ASSERT_EQ(panel->weekdaySymbols().size(), 7u);
        EXPECT_EQ(panel->weekdaySymbols()[0], icuPatternText("EEEEEE", locale, kBerlin, c.firstColumnDay)) << c.lang;
        EXPECT_EQ(panel->days()[c.indexOfTheFirst].text, "1") << c.lang;
        EXPECT_TRUE(panel->days()[c.indexOfTheFirst].inShownMonth);
        EXPECT_TRUE(panel->days()[c.indexOfTheFirst + 9].selected) << c.lang << ": the 10th";
        EXPECT_EQ(panel->days()[c.indexOfTheFirst + 27].text, "28");
        EXPECT_FALSE(panel->days()[c.indexOfTheFirst + 28].inShownMonth) << "1 March";
        picker->setCalendarShown(false);
    }

    use("de_DE.UTF-8");
    picker->setDate(berlin(2026, 2, 10, 9, 5), false);
    tap(centreInWindow(*picker, picker->calendarButtonFrame()));
    auto panel = picker->calendarView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(window->subviews().back(), panel->superview()) << "the popover is the window's top view";
    CGRect panelFrame = panel->convertRectToView(panel->bounds(), nullptr);
    EXPECT_GE(CGRectGetMinY(panelFrame), CGRectGetMaxY(picker->frame())) << "below the field";
    auto dayIndex = [&](const std::string& text) {
        for (std::size_t i = 0; i < panel->days().size(); ++i)
            if (panel->days()[i].inShownMonth && panel->days()[i].text == text) return i;
        return std::size_t{0};
    };

    tap(centreInWindow(*panel, panel->frameForDayAtIndex(dayIndex("20"))));
    EXPECT_EQ(picker->date(), berlin(2026, 2, 20, 9, 5)) << "the time of day is kept";
    EXPECT_FALSE(picker->isCalendarShown()) << "a day picked closes the calendar";
    EXPECT_EQ(window->subviews().back(), container) << "and the popover is gone";
    tap(centreInWindow(*picker, picker->calendarButtonFrame()));
    panel = picker->calendarView();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->days()[dayIndex("20")].selected);
    tap(centreInWindow(*panel, panel->nextButtonFrame()));
    EXPECT_EQ(panel->title(), "März 2026");
    EXPECT_EQ(picker->date(), berlin(2026, 2, 20, 9, 5)) << "turning the page picks nothing";
    wheel(centreInWindow(*panel, panel->frameForDayAtIndex(10)), -40);
    EXPECT_EQ(panel->title(), "Februar 2026") << "the wheel turns the pages too";
    tap(centreInWindow(*panel, panel->frameForDayAtIndex(dayIndex("20"))));
    EXPECT_FALSE(picker->isCalendarShown()) << "the selected day closes it";
    EXPECT_EQ(changes(), 1u);
    EXPECT_EQ(window->subviews().back(), container) << "and the popover is gone";

    // A grey day of the next month picks it and shows that month.
    picker->setCalendarShown(true);
    panel = picker->calendarView();
    tap(centreInWindow(*panel, panel->frameForDayAtIndex(41)));  // February's six weeks end on 8 March
    EXPECT_EQ(picker->date(), berlin(2026, 3, 8, 9, 5));
    EXPECT_FALSE(picker->isCalendarShown());
    picker->setCalendarShown(true);
    EXPECT_EQ(picker->calendarView()->title(), "März 2026");

    // Escape, and a click outside, close it without a change; the click does not reach the view below.
    press(UIKey::Escape);
    EXPECT_FALSE(picker->isCalendarShown());
    press(UIKey::Space, " ");
    EXPECT_TRUE(picker->isCalendarShown()) << "Space opens it from the keyboard";
    container->log.clear();
    tap(CGPointMake(300, 460));
    EXPECT_FALSE(picker->isCalendarShown());
    EXPECT_TRUE(container->log.empty());
    EXPECT_EQ(picker->date(), berlin(2026, 3, 8, 9, 5));
    EXPECT_EQ(changes(), 2u);

    // From the keyboard: the arrows move by days and weeks across the month's edges, the page keys
    // turn the page, Return closes.
    press(UIKey::Space, " ");
    ASSERT_TRUE(picker->isCalendarShown());
    struct Move {
        UIKey::Code key;
        NSDate expected;
    } moves[] = {
        {UIKey::Left, berlin(2026, 3, 7, 9, 5)},  {UIKey::Up, berlin(2026, 2, 28, 9, 5)},
        {UIKey::Right, berlin(2026, 3, 1, 9, 5)}, {UIKey::Down, berlin(2026, 3, 8, 9, 5)},
    };
    for (const auto& move : moves) {
        press(move.key);
        EXPECT_EQ(picker->date(), move.expected) << int(move.key);
    }
    EXPECT_EQ(changes(), 6u) << "one change per key";
    // The page keys move the selected day a month on too (to the month's last day where it is
    // shorter), so the next arrow goes on from there.
    press(UIKey::PageDown);
    EXPECT_EQ(picker->calendarView()->title(), "April 2026");
    EXPECT_EQ(picker->date(), berlin(2026, 4, 8, 9, 5));
    press(UIKey::Right);
    EXPECT_EQ(picker->date(), berlin(2026, 4, 9, 9, 5));
    picker->setDate(berlin(2026, 3, 31, 9, 5), false);
    press(UIKey::PageUp);
    EXPECT_EQ(picker->date(), berlin(2026, 2, 28, 9, 5));
    EXPECT_EQ(picker->calendarView()->title(), "Februar 2026");
    // At the last day the picker holds, Right and Page Down stop there rather than wrap to its year's start.
    picker->setDate(berlin(9999, 12, 31, 9, 5), false);
    press(UIKey::Right);
    press(UIKey::PageDown);
    EXPECT_EQ(picker->date(), berlin(9999, 12, 31, 9, 5));
    picker->setDate(berlin(2026, 3, 8, 9, 5), false);
    container->log.clear();
    press(UIKey::Return);
    EXPECT_FALSE(picker->isCalendarShown());
    EXPECT_TRUE(container->log.empty()) << "the Return that closes the calendar goes no further";

    // The picker leaving the window takes its calendar along.
    picker->setCalendarShown(true);
    picker->removeFromSuperview();
    EXPECT_EQ(window->subviews().back(), container);
}

// A heading of a year before 1000 shows the year with four digits: "January 1" would read as a
// day of some year. Later years keep the locale's own pattern.
TEST_F(DatePickerTest, TheCalendarHeadsAnEarlyYearWithFourDigits)
{
    struct Case {
        const char* locale;
        NSDate date;
        const char* title;
    };
    const Case cases[] = {
        {"en_US.UTF-8", berlin(1, 1, 1, 12, 0), "January 0001"},
        {"en_US.UTF-8", berlin(999, 6, 1, 12, 0), "June 0999"},
        {"de_DE.UTF-8", berlin(1, 1, 1, 12, 0), "Januar 0001"},
        {"en_US.UTF-8", berlin(2026, 2, 10, 9, 5), "February 2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        use(c.locale);
        picker->setDate(c.date, false);
        picker->setCalendarShown(true);
        ASSERT_TRUE(picker->calendarView());
        EXPECT_EQ(picker->calendarView()->title(), c.title);
        picker->setCalendarShown(false);
    }
}

// The calendar opens where it fits, aligned with its field: below it, else above it, else as
// near as the window allows, always inside the window (4 points from its edges) when it can be.
TEST(DatePickerCalendarPlacement, BelowAboveOrInsideTheWindowAlignedWithTheField)
{
    const CGSize panel = CGSizeMake(240, 238);
    struct Case {
        const char* what;
        CGRect field, window;
        CGPoint expected;
    };
    const Case cases[] = {
        {"room below: under the field, its left edge on the field's", CGRectMake(100, 100, 205, 30),
         CGRectMake(0, 0, 800, 600), CGPointMake(100, 132)},
        {"no room below: above it", CGRectMake(260, 350, 280, 30), CGRectMake(0, 0, 800, 600), CGPointMake(260, 110)},
        {"room on neither side: inside the window, over the field", CGRectMake(60, 150, 205, 30),
         CGRectMake(0, 0, 360, 360), CGPointMake(60, 118)},
        {"a window shorter than the panel: from its top", CGRectMake(60, 100, 205, 30), CGRectMake(0, 0, 360, 200),
         CGPointMake(60, 4)},
        {"too near the right edge: its right edge on the field's", CGRectMake(150, 100, 205, 30),
         CGRectMake(0, 0, 360, 600), CGPointMake(115, 132)},
        {"a field wider than the window leaves: inside the window's right edge", CGRectMake(200, 100, 205, 30),
         CGRectMake(0, 0, 360, 600), CGPointMake(116, 132)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGRect frame = UIDatePickerCalendarPopover::panelFrameForField(c.field, panel, c.window);
        EXPECT_EQ(frame.origin.x, c.expected.x);
        EXPECT_EQ(frame.origin.y, c.expected.y);
        EXPECT_EQ(frame.size, panel);
        if (CGRectGetHeight(c.window) >= panel.height + 8) {
            EXPECT_GE(CGRectGetMinY(frame), CGRectGetMinY(c.window) + 4);
            EXPECT_LE(CGRectGetMaxY(frame), CGRectGetMaxY(c.window) - 4);
        }
        EXPECT_GE(CGRectGetMinX(frame), 4);
        EXPECT_LE(CGRectGetMaxX(frame), CGRectGetMaxX(c.window) - 4);
    }
}

// The open calendar's panel casts a soft shadow on what is under it, darkest next to it and gone
// some 10 points away, as a desktop popover does.
TEST_F(DatePickerTest, TheCalendarCastsASoftShadow)
{
    picker->setDate(berlin(2026, 2, 10, 9, 5), false);
    tap(centreInWindow(*picker, picker->calendarButtonFrame()));
    auto panel = picker->calendarView();
    ASSERT_TRUE(panel);
    CGRect frame = panel->convertRectToView(panel->bounds(), nullptr);
    Canvas canvas(CGSizeMake(320, 480), 2);
    window->renderInto(canvas);
    auto lightness = [&](CGFloat x, CGFloat y) {
        PixelRGBA p = pixelAt(canvas, x, y);
        return p.r + p.g + p.b;
    };
    CGFloat midX = CGRectGetMidX(frame), below = CGRectGetMaxY(frame);
    EXPECT_LT(lightness(midX, below + 1.5), lightness(midX, below + 6)) << "darkest next to the panel";
    EXPECT_LT(lightness(midX, below + 6), 3 * 255) << "no shadow below the panel";
    EXPECT_EQ(lightness(midX, below + 14), 3 * 255) << "the shadow reaches too far";
    EXPECT_LT(lightness(CGRectGetMaxX(frame) + 1.5, CGRectGetMidY(frame)), 3 * 255) << "none at its side";
}

TEST_F(DatePickerTest, DrawsACrispBorderAndTheFocusedPartHighlightedAt2x)
{
    picker->setDate(berlin(2026, 2, 10, 9, 5), false);
    Canvas canvas(CGSizeMake(320, 480), 2);
    window->renderInto(canvas);
    // The 1-point border covers exactly two device pixels, with white inside.
    PixelRGBA edge = canvas.pixel(20, 112), inner = canvas.pixel(21, 112), inside = canvas.pixel(22, 112);
    EXPECT_TRUE(near(edge, 158, 163, 173)) << describe(edge);
    EXPECT_TRUE(near(inner, 158, 163, 173)) << describe(inner);
    EXPECT_TRUE(isWhite(inside)) << describe(inside);

    focus(Kind::Month);
    // Drawn again because the canvas still holds the picture from before the focus.
    window->renderInto(canvas);
    CGRect month;
    for (const auto& part : picker->parts())
        if (part.kind == Kind::Month) month = picker->convertRectToView(part.frame, nullptr);
    // Just left of the month's text, inside its highlight: the accent blue.
    EXPECT_TRUE(near(pixelAt(canvas, CGRectGetMinX(month) - 1, CGRectGetMidY(month)), 41, 107, 219));
    // The day, not focused, has no highlight.
    CGRect day = picker->convertRectToView(picker->parts()[0].frame, nullptr);
    // Part 0 is the day, as German puts it first. The point is one to the left of its text, the
    // same offset at which the month shows blue.
    EXPECT_TRUE(isWhite(pixelAt(canvas, CGRectGetMinX(day) - 1, CGRectGetMidY(day))));
}

TEST_F(DatePickerTest, InterfaceFilesSetTheModeTheDatesAndTheValueChangedAction)
{
    // Loads an interface with one picker whose extra keys are given as XML, and wires its
    // ValueChanged event to pickerChanged on the owner. Returns the picker and the loader's last
    // error. When loading fails the picker is null and the error says why.
    auto load = [](const std::string& pickerKeys, const std::shared_ptr<NSObject>& owner) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                          "<key>objects</key><array><dict><key>class</key><string>UIDatePicker</string>"
                          "<key>id</key><string>picker</string>" +
                          pickerKeys +
                          "</dict></array><key>actions</key><array><dict><key>control</key><string>picker</string>"
                          "<key>event</key><string>ValueChanged</string><key>target</key><string>File's Owner</string>"
                          "<key>action</key><string>pickerChanged</string></dict></array></dict></plist>";
        auto plist = NSPropertyListSerialization::propertyListWithData(xml);
        EXPECT_TRUE(plist);
        // Should the XML not parse, the expectation above has already failed, and an empty value
        // keeps the next lines from reading an empty optional.
        auto nib = UINib::nibWithPropertyList(plist.value_or(NSPropertyListValue{}), "Picker");
        auto objects = nib->instantiateWithOwner(owner);
        return std::make_pair(objects ? std::dynamic_pointer_cast<UIDatePicker>(nib->objectWithID("picker")) : nullptr,
                              nib->lastError());
    };
    auto owner = std::make_shared<ChangeRecorder>();
    auto [made, error] = load("<key>frame</key><array><integer>10</integer><integer>100</integer><integer>200</integer>"
                              "<integer>32</integer></array>"
                              "<key>datePickerMode</key><string>UIDatePickerModeDate</string>"
                              "<key>minimumDate</key><date>2026-01-01T00:00:00Z</date>"
                              "<key>date</key><date>2025-06-01T12:00:00Z</date>",
                              owner);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(made->datePickerMode(), UIDatePickerModeDate);
    // The file asks for June 2025, which lies before its minimum of 1 January 2026. The minimum
    // stands first in the XML, and the date ends up on it.
    EXPECT_EQ(made->date(), utc(2026, 1, 1, 0, 0)) << "clamped to the minimum the file gave first";
    EXPECT_EQ(made->text(), "1. Jan. 2026") << "date mode: no time parts";
    container->addSubview(made);
    ASSERT_TRUE(made->becomeFirstResponder());
    // The picker's frame starts at (10, 100) and is 32 high, so (20, 116) is 10 points in at
    // mid-height, on the day. It has the focus, which the wheel needs to act.
    wheel(CGPointMake(20, 116), -40);
    // Heard by `owner`, the file's owner, and not by the fixture's recorder. One notch moves the
    // day from the 1st to the 2nd and keeps the time.
    EXPECT_EQ(owner->dates, std::vector<NSDate>{utc(2026, 1, 2, 0, 0)}) << "the file's action hears the change";

    // Each file has one bad value. The message is searched for as a part of the error, so the
    // loader may put more text around it.
    const std::pair<const char*, const char*> bad[] = {
        {"<key>datePickerMode</key><string>wheels</string>", "\"wheels\" is none of time, date, dateAndTime, countDownTimer"},
        {"<key>date</key><string>tomorrow</string>", "property \"date\": must be a date"},
    };
    for (const auto& [keys, message] : bad) {
        auto [none, why] = load(keys, owner);
        EXPECT_FALSE(none) << message;
        EXPECT_NE(why.find(message), std::string::npos) << why;
    }
}

namespace {
// The window's first responder changes told, as the accessibility bridge hears them.
class FocusChangeCounter : public UIAccessibilityObserver {
public:
    int focusChanges = 0;
    void accessibilityNotification(UIAccessibilityNotification notification, UIView&) override
    {
        if (notification == UIAccessibilityNotification::FocusChanged) ++focusChanges;
    }
};

// The published objects under view (plain containers left out) that say they are focused.
void collectFocused(const std::shared_ptr<UIView>& view, std::vector<std::shared_ptr<UIView>>& out)
{
    for (const auto& child : view->accessibilityChildren()) {
        auto d = child->accessibilityDescription();
        if (d.role != UIAccessibilityRole::None && (d.states & UIAccessibilityStateFocused)) out.push_back(child);
        collectFocused(child, out);
    }
}
}  // namespace

TEST_F(DatePickerTest, TheOpenCalendarIsATableOfDaysWhoseSelectedDayHasTheFocusAsTheArrowsMoveIt)
{
    use("en_US.UTF-8");
    picker->setDate(berlin(2026, 2, 10, 9, 5), false);
    focus(Kind::Month);
    FocusChangeCounter counter;
    UIAccessibility::setObserver(&counter);
    press(UIKey::Space);
    ASSERT_TRUE(picker->isCalendarShown());
    EXPECT_EQ(counter.focusChanges, 1) << "the calendar opening moves the focus";
    auto panel = picker->calendarView();
    ASSERT_TRUE(panel);

    // A panel "Calendar": the month's heading, its two buttons, the days as a table of weeks.
    auto panelDescription = panel->accessibilityDescription();
    EXPECT_EQ(panelDescription.name, "Calendar");
    auto parts = panel->accessibilityChildren();
    ASSERT_EQ(parts.size(), 4u);
    std::vector<std::pair<UIAccessibilityRole, std::string>> shown;
    for (const auto& part : parts) shown.emplace_back(part->accessibilityDescription().role, part->accessibilityDescription().name);
    using Role = UIAccessibilityRole;
    EXPECT_EQ(shown, (std::vector<std::pair<Role, std::string>>{
                         {Role::Header, "February 2026"}, {Role::Button, "Previous Month"}, {Role::Button, "Next Month"},
                         {Role::Calendar, "February 2026"}}));
    auto grid = parts[3];
    auto table = grid->accessibilityDescription().table;
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows, 6u);
    EXPECT_EQ(table->columns, 7u);
    EXPECT_EQ(table->columnNames, panel->weekdaySymbols());
    auto cells = grid->accessibilityChildren();
    ASSERT_EQ(cells.size(), 42u);
    // Row by row, each cell where its day is drawn and named by its whole date; 1 February 2026
    // is a Sunday, the week's first day in en_US.
    EXPECT_EQ(cells[0]->accessibilityDescription().name, "Sunday, February 1, 2026");
    EXPECT_EQ(cells[41]->accessibilityDescription().name, "Saturday, March 14, 2026");
    for (std::size_t i : {std::size_t{0}, std::size_t{9}, std::size_t{41}}) {
        EXPECT_EQ(cells[i]->accessibilityDescription().role, Role::TableCell);
        EXPECT_EQ(cells[i]->accessibilityContainer(), grid);
        EXPECT_EQ(grid->convertRectToView(cells[i]->frame(), panel.get()), panel->frameForDayAtIndex(i));
    }
    // One object has the focus: the selected day, not the picker's month.
    auto expectFocusedDay = [&](const std::string& name) {
        std::vector<std::shared_ptr<UIView>> focused;
        collectFocused(window, focused);
        ASSERT_EQ(focused.size(), 1u);
        EXPECT_EQ(focused[0], picker->accessibilityFocusedElement());
        auto d = focused[0]->accessibilityDescription();
        EXPECT_EQ(d.name, name);
        EXPECT_TRUE(d.states & UIAccessibilityStateSelected);
        EXPECT_TRUE(d.states & UIAccessibilityStateFocusable);
    };
    expectFocusedDay("Tuesday, February 10, 2026");

    // The arrows move the focus with the day, the page keys to cells of the month they show.
    press(UIKey::Right);
    expectFocusedDay("Wednesday, February 11, 2026");
    press(UIKey::Down);
    expectFocusedDay("Wednesday, February 18, 2026");
    EXPECT_EQ(counter.focusChanges, 3);
    press(UIKey::PageDown);
    expectFocusedDay("Wednesday, March 18, 2026");
    EXPECT_EQ(panel->accessibilityChildren()[0]->accessibilityDescription().name, "March 2026");
    EXPECT_NE(grid->accessibilityChildren()[0], cells[0]) << "another month, other cells";

    // The buttons turn the page; a cell's action picks its day and closes the calendar, the focus
    // back on the picker's part.
    ASSERT_TRUE(panel->accessibilityChildren()[2]->accessibilityPerformAction("press"));
    EXPECT_EQ(panel->title(), "April 2026");
    auto april = grid->accessibilityChildren();
    ASSERT_TRUE(april[5]->accessibilityPerformAction("activate"));
    EXPECT_FALSE(picker->isCalendarShown());
    EXPECT_EQ(picker->date(), berlin(2026, 4, 3, 9, 5));
    std::vector<std::shared_ptr<UIView>> focused;
    collectFocused(window, focused);
    ASSERT_EQ(focused.size(), 1u);
    EXPECT_EQ(focused[0]->accessibilityDescription().name, "Month");
    EXPECT_FALSE(picker->accessibilityFocusedElement());
    UIAccessibility::setObserver(nullptr);
}

TEST_F(DatePickerTest, EachPartIsASpinButtonToAssistiveToolsThatReadsStepsAndSetsIt)
{
    use("en_US.UTF-8");
    picker->setDate(berlin(2026, 2, 27, 21, 5), false);
    auto elements = picker->accessibilityChildren();
    auto describe = [&](std::size_t i) { return elements.at(i)->accessibilityDescription(); };
    struct Shown {
        std::string name, text;
        double current, minimum, maximum;
        bool operator==(const Shown&) const = default;
    };
    auto shown = [&] {
        std::vector<Shown> all;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            auto d = describe(i);
            EXPECT_EQ(d.role, UIAccessibilityRole::SpinButton) << d.name;
            auto v = d.value.value_or(UIAccessibilityValue{});
            all.push_back({d.name, v.text, v.current, v.minimum, v.maximum});
        }
        return all;
    };
    // The value as drawn ("Feb 27, 2026, 9:05 PM"), each part by the number it holds.
    EXPECT_EQ(shown(), (std::vector<Shown>{{"Month", "Feb", 2, 1, 12},
                                           {"Day", "27", 27, 1, 28},
                                           {"Year", "2026", 2026, 1, 9999},
                                           {"Hour", "9", 21, 0, 23},
                                           {"Minute", "05", 5, 0, 59},
                                           {"AM/PM", "PM", 1, 0, 1}}));
    // Placed where the picker draws them, in the picker's coordinates.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i]->accessibilityContainer(), picker);
        EXPECT_TRUE(CGRectContainsRect(picker->bounds(), elements[i]->frame())) << describe(i).name;
        // Its text is what the screen shows, as a screen reader reads a spin button.
        ASSERT_TRUE(describe(i).text && describe(i).value);
        EXPECT_EQ(describe(i).text->text, describe(i).value->text);
        EXPECT_FALSE(describe(i).text->editable);
        if (i > 0) {
            EXPECT_GT(elements[i]->frame().origin.x, elements[i - 1]->frame().origin.x);
        }
    }

    enum { Month, Day, Year, Hour, Minute, Period };
    struct Step {
        int part;
        std::optional<double> value;  // set this; none: the action
        const char* action;
        NSDate expected;  // the date after it (unchanged when refused)
    } steps[] = {
        {Day, 28, nullptr, berlin(2026, 2, 28, 21, 5)},
        {Day, 29, nullptr, berlin(2026, 2, 28, 21, 5)},  // February 2026 has 28 days: the last is kept
        {Day, 3, nullptr, berlin(2026, 2, 3, 21, 5)},
        {Day, 31, nullptr, berlin(2026, 2, 28, 21, 5)},   // and taken for a day past it
        {Hour, 8, nullptr, berlin(2026, 2, 28, 8, 5)},
        {Period, 1, nullptr, berlin(2026, 2, 28, 20, 5)},
        {Minute, std::nullopt, "decrement", berlin(2026, 2, 28, 20, 4)},
        {Month, std::nullopt, "increment", berlin(2026, 3, 28, 20, 4)},
        {Day, 31, nullptr, berlin(2026, 3, 31, 20, 4)},
        {Month, std::nullopt, "decrement", berlin(2026, 2, 28, 20, 4)},  // the day kept valid
        {Year, 0, nullptr, berlin(2026, 2, 28, 20, 4)},
        {Year, std::numeric_limits<double>::quiet_NaN(), nullptr, berlin(2026, 2, 28, 20, 4)},
        {Minute, std::nullopt, "press", berlin(2026, 2, 28, 20, 4)},
    };
    std::size_t accepted = 0;
    for (const auto& step : steps) {
        NSDate before = picker->date();
        bool done = step.value ? elements[step.part]->accessibilitySetValue(*step.value)
                               : elements[step.part]->accessibilityPerformAction(step.action);
        EXPECT_EQ(picker->date(), step.expected) << describe(step.part).name << " " << (step.action ? step.action : "set");
        EXPECT_EQ(done, picker->date() != before) << describe(step.part).name;
        accepted += picker->date() != before;
    }
    EXPECT_EQ(changes(), accepted) << "each change is the user's, with its action";
    EXPECT_EQ(picker->accessibilityChildren(), elements) << "the same parts keep their elements";

    // Focusing a part focuses the picker on it; the focus is the part's, not the picker's.
    ASSERT_TRUE(elements[Hour]->becomeFirstResponder());
    EXPECT_TRUE(picker->isFirstResponder());
    EXPECT_EQ(focusedKind(), Kind::Hour);
    for (std::size_t i = 0; i < elements.size(); ++i)
        EXPECT_EQ((describe(i).states & UIAccessibilityStateFocused) != 0, i == Hour) << describe(i).name;
    EXPECT_FALSE(picker->accessibilityDescription().states & UIAccessibilityStateFocused);
    picker->resignFirstResponder();

    picker->setEnabled(false);
    EXPECT_FALSE(elements[Day]->accessibilitySetValue(1));
    EXPECT_FALSE(elements[Day]->accessibilityPerformAction("increment"));
    picker->setEnabled(true);

    // Another mode shows other parts.
    picker->setDatePickerMode(UIDatePickerModeTime);
    std::vector<std::string> names;
    for (auto& element : picker->accessibilityChildren()) names.push_back(element->accessibilityDescription().name);
    EXPECT_EQ(names, (std::vector<std::string>{"Hour", "Minute", "AM/PM"}));
}

TEST_F(DatePickerTest, RightToLeftThePartsReadFromTheRightAndTheCalendarRunsThatWay)
{
    container->setSemanticContentAttribute(UISemanticContentAttribute::ForceRightToLeft);
    picker->setDate(berlin(2026, 2, 10, 9, 5), false);
    auto frameOf = [&](Kind kind) {
        for (const auto& part : picker->parts())
            if (part.kind == kind) return part.frame;
        return CGRectZero;
    };
    struct Case {
        const char* lang;
        std::vector<Kind> leftToRight;  // the date parts as they stand on the screen
    } cases[] = {
        // An English date still reads as English does, at the right of the field.
        {"en_US.UTF-8", {Kind::Month, Kind::Day, Kind::Year, Kind::Hour, Kind::Minute, Kind::DayPeriod}},
        // A Hebrew one from the right: the day first, then the month and the year; the time at
        // the left, its hour still before its minutes.
        {"he_IL.UTF-8", {Kind::Hour, Kind::Minute, Kind::Year, Kind::Month, Kind::Day}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        use(c.lang);
        picker->setNeedsDisplay();
        CGRect button = picker->calendarButtonFrame();
        EXPECT_EQ(button.origin.x, 0) << "the calendar button at the left";
        for (std::size_t i = 0; i + 1 < c.leftToRight.size(); ++i)
            EXPECT_LT(CGRectGetMaxX(frameOf(c.leftToRight[i])), CGRectGetMinX(frameOf(c.leftToRight[i + 1])) + 1) << i;
        EXPECT_GT(CGRectGetMinX(frameOf(c.leftToRight.front())), CGRectGetMaxX(button));
        EXPECT_NEAR(CGRectGetMaxX(frameOf(c.leftToRight.back())), CGRectGetWidth(picker->bounds()) - 8, 2);
        // The arrows move to the part on their side; a click on a part focuses that one.
        focus(c.leftToRight.back());
        for (auto it = c.leftToRight.rbegin() + 1; it != c.leftToRight.rend(); ++it) {
            press(UIKey::Left);
            EXPECT_EQ(focusedKind(), *it);
        }
        press(UIKey::Right);
        EXPECT_EQ(focusedKind(), c.leftToRight[1]);
        tap(partCentre(c.leftToRight.back()));
        EXPECT_EQ(focusedKind(), c.leftToRight.back());
        picker->resignFirstResponder();
    }

    // The calendar's weeks run from the right, and Left is the next day.
    use("en_US.UTF-8");
    tap(centreInWindow(*picker, picker->calendarButtonFrame()));
    ASSERT_TRUE(picker->isCalendarShown());
    auto panel = picker->calendarView();
    EXPECT_GT(CGRectGetMinX(panel->frameForDayAtIndex(0)), CGRectGetMinX(panel->frameForDayAtIndex(6)));
    CGRect panelInWindow = panel->convertRectToView(panel->bounds(), nullptr);
    CGRect pickerInWindow = picker->convertRectToView(picker->bounds(), nullptr);
    EXPECT_NEAR(CGRectGetMaxX(panelInWindow), CGRectGetMaxX(pickerInWindow), 1) << "under the field's right end";
    // The month before at the right, for a screen reader too.
    panel->layoutIfNeeded();
    auto header = panel->accessibilityChildren();
    ASSERT_GE(header.size(), 3u);
    EXPECT_EQ(header[1]->accessibilityDescription().name, "Previous Month");
    EXPECT_EQ(header[1]->frame(), panel->previousButtonFrame());
    EXPECT_GT(CGRectGetMinX(panel->previousButtonFrame()), CGRectGetMaxX(panel->nextButtonFrame()));
    press(UIKey::Left);
    EXPECT_EQ(partText(Kind::Day), "11");
    press(UIKey::Right);
    press(UIKey::Right);
    EXPECT_EQ(partText(Kind::Day), "9");
    // A click on a day picks the day drawn there.
    std::size_t first = 0;
    while (first < panel->days().size() && !(panel->days()[first].text == "1" && panel->days()[first].inShownMonth)) ++first;
    ASSERT_LT(first, panel->days().size());
    tap(centreInWindow(*panel, panel->frameForDayAtIndex(first + 2)));
    EXPECT_EQ(partText(Kind::Day), "3");
}

TEST_F(DatePickerTest, AHebrewDateReadsRightToLeftInAWindowLaidOutLeftToRight)
{
    use("he_IL.UTF-8");
    picker->setDate(berlin(2026, 2, 10, 9, 5), false);
    auto frameOf = [&](Kind kind) {
        for (const auto& part : picker->parts())
            if (part.kind == kind) return part.frame;
        return CGRectZero;
    };
    // From the left: the time, then the year, the month and the day, all from the field's left.
    const std::vector<Kind> leftToRight{Kind::Hour, Kind::Minute, Kind::Year, Kind::Month, Kind::Day};
    for (std::size_t i = 0; i + 1 < leftToRight.size(); ++i)
        EXPECT_LT(CGRectGetMaxX(frameOf(leftToRight[i])), CGRectGetMinX(frameOf(leftToRight[i + 1])) + 1) << i;
    EXPECT_NEAR(CGRectGetMinX(frameOf(Kind::Hour)), 8, 2);
    EXPECT_LT(CGRectGetMaxX(frameOf(Kind::Day)), CGRectGetMinX(picker->calendarButtonFrame()));
    focus(Kind::Day);
    press(UIKey::Left);
    EXPECT_EQ(focusedKind(), Kind::Month) << "Left goes to the part at the left";
    press(UIKey::Right);
    EXPECT_EQ(focusedKind(), Kind::Day);
    // The English date stays as it was: the parts one after another from the left.
    use("en_US.UTF-8");
    picker->setDate(berlin(2026, 2, 10, 9, 5), false);
    EXPECT_LT(CGRectGetMaxX(frameOf(Kind::Month)), CGRectGetMinX(frameOf(Kind::Day)));
    EXPECT_NEAR(CGRectGetMinX(frameOf(Kind::Month)), 8, 1);
}
