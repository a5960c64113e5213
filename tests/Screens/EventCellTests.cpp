// The event list's cells: the class-level answers (reuse identifiers, header titles, making a
// cell by class name), the held copy of the event, the colours of both cell classes, and the
// title-and-priority row's arithmetic, with stand-in sizes and with the toolkit's real fonts,
// the completion mark's view and what happens when its image is missing.

#include "../Foundation/CalendarTestSupport.h"
#include "Canvas.h"
#include "NSClassRegistry.h"
#include "NSLocale.h"
#include "NSDateAdditions.h"
#include "PixelTestSupport.h"
#include "TestSupport.h"
#include "ToDoCellClass.h"
#include "ToDoListViewCell.h"
#include "ToDoPriorityCell.h"
#include "ToDoTitleAndPriorityCell.h"
#include "UIColor.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace mirelda::test;

namespace {

// The fixture's environment and its helper for making times both use this zone, so a case such as
// 23:59 yesterday falls on the intended side of midnight.
const char* kZone = "America/New_York";

// Pinned clock and zone, US English, the app's own images unless a test gives others.
class EventCellTest : public ::testing::Test {
protected:
    // The zone and locale must be in force before the clock is pinned. Members are initialised in
    // the order of their declaration, so environment_ comes first whatever this list says. The
    // pinned now is noon on Tuesday 22 December 2026.
    EventCellTest() : environment_(kZone, "en_US.UTF-8"), clock_(wallClock(kZone, 2026, 12, 22, 12, 0)) {}
    void SetUp() override { useImagesFrom(resourceDir()); }
    void TearDown() override
    {
        // The resolver, the image cache and the screen's scale belong to the process, not to the
        // fixture, so a test that changed them would otherwise pass them on. The loop over scales,
        // for one, ends with 2.
        UIImage::setResourceResolverForTesting(nullptr);
        UIImage::clearCache();
        UIScreen::mainScreen().setScale(1);
    }

    static void useImagesFrom(const std::string& dir)
    {
        // The directory is captured by value because the lambda stays in use after this call
        // returns. A file that does not exist gives nullopt, which is how a test makes an image go
        // missing.
        UIImage::setResourceResolverForTesting([dir](const std::string& name) -> std::optional<std::string> {
            std::string path = dir + "/" + name;
            if (!std::filesystem::exists(path)) return std::nullopt;
            return path;
        });
        // Cleared after the resolver is switched, so that an image already loaded under the same
        // name is looked up again in the new directory.
        UIImage::clearCache();
    }

    static NSDate at(int day, int hour, int minute = 0) { return wallClock(kZone, 2026, 12, day, hour, minute); }

    // Passing no due date is not relied on to make an undated event: the row test below still
    // clears the date with setDueDate afterwards.
    static std::shared_ptr<ToDoEvent> event(const std::string& title, std::optional<NSDate> due, bool completed = false)
    {
        auto e = ToDoEvent::initWithTitle(title, due);
        e->setCompleted(completed);
        return e;
    }

    // Builds a cell with its class's own reuse identifier, gives it the event and runs one layout
    // pass. The pass is needed because the labels are filled there and not when the event is set.
    // No frame is given, so the cell keeps the size it was made with.
    template <typename Cell>
    static std::shared_ptr<Cell> laidOutCell(const std::shared_ptr<ToDoEvent>& e)
    {
        auto cell = initWithReuseIdentifier<Cell>(ToDoCellClass::of<Cell>().reuseIdentifier());
        cell->setToDoEvent(e);
        cell->layoutIfNeeded();
        return cell;
    }

private:
    // Declared before the clock on purpose: it is constructed first and destroyed last, so the
    // zone outlasts the pinned time.
    DateEnvironment environment_;
    PinnedClock clock_;
};

// Reduces a colour object to its components, so that tests compare by value and not by which
// object a label happens to hold.
Color colorOf(const std::shared_ptr<UIColor>& color) { return UIColorToColor(color); }

const Color kBlack{0, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};
const Color kRed{0.7, 0, 0, 1};
const Color kDimmed{0.3, 0.3, 0.3, 1};
const Color kDetailGrey{0.3, 0.3, 0.3, 1};

// Rectangles are compared as text, so a failure prints all four numbers of both. The %g format
// keeps six significant digits, and a smaller difference goes unnoticed.
std::string show(CGRect r)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return text;
}
// A macro and not a function, so that a failure is reported at the line of the test that used it.
#define EXPECT_RECT(actual, x, y, w, h) EXPECT_EQ(show(actual), show(CGRectMake(x, y, w, h)))

// A PNG of the size (in pixels) at scale 1, for stand-in images.
void writeImage(const std::string& path, CGSize size, Color color)
{
    Canvas canvas(size, 1);
    canvas.clear(color);
    // A fatal assertion leaves only this helper, not the test that called it; it also requires the
    // helper to return void.
    ASSERT_TRUE(canvas.writePNG(path));
}

}  // namespace

// ---- class-level answers -------------------------------------------------------------------------

TEST_F(EventCellTest, cellClassesAreFoundByNameAndAnswerTheirReuseIdentifierAndHeaders)
{
    const ToDoCellClass* dated = ToDoCellClass::classNamed("ToDoTitleAndPriorityCell");
    const ToDoCellClass* byPriority = ToDoCellClass::classNamed("ToDoPriorityCell");
    const ToDoCellClass* base = ToDoCellClass::classNamed("ToDoCell");
    ASSERT_TRUE(dated && byPriority && base);
    EXPECT_EQ(dated->reuseIdentifier(), "ToDoTitleAndPriorityCell");
    EXPECT_EQ(byPriority->reuseIdentifier(), "ToDoPriorityCell");
    // Addresses are compared: the lookup by type and the lookup by name must lead to one and the
    // same class object, not to two equal ones.
    EXPECT_EQ(&ToDoCellClass::of<ToDoPriorityCell>(), byPriority);
    // Not cell classes, or no class at all.
    EXPECT_EQ(ToDoCellClass::classNamed("UITableViewCell"), nullptr);
    EXPECT_EQ(ToDoCellClass::classNamed("ToDoEvent"), nullptr);
    EXPECT_EQ(ToDoCellClass::classNamed("NoSuchCell"), nullptr);
    EXPECT_EQ(ToDoCellClass::classNamed(""), nullptr);

    auto first = event("Dentist", at(2, 15, 4));
    // An empty header and no header are different answers, which is why the optional is compared
    // whole: the base class gives "", the priority class gives nothing.
    EXPECT_EQ(base->titleForHeaderWithFirstSectionEvent(first), std::optional<std::string>(""));
    EXPECT_EQ(byPriority->titleForHeaderWithFirstSectionEvent(first), std::nullopt);
    EXPECT_EQ(dated->titleForHeaderWithFirstSectionEvent(first), std::optional<std::string>("Wed, Dec 2"));
    // The class's own static answer is the same one.
    EXPECT_EQ(ToDoTitleAndPriorityCell::titleForHeaderWithFirstSectionEvent(first), std::optional<std::string>("Wed, Dec 2"));
    // A section's first event without a due date, or none: no header rather than a made-up day.
    auto undated = ToDoEvent::initWithTitle("Someday");
    // The date is cleared explicitly, so the nil header below comes from the missing date and not
    // from how the initialiser treats an event made with a title alone.
    undated->setDueDate(std::nullopt);
    EXPECT_EQ(dated->titleForHeaderWithFirstSectionEvent(undated), std::nullopt);
    EXPECT_EQ(dated->titleForHeaderWithFirstSectionEvent(nullptr), std::nullopt);
}

TEST(EventCellHeaders, dayHeadersFollowTheUsersLocaleAndShowTheYearOutsideTheCurrentOne)
{
    struct Case {
        const char* lang;
        const char* locale;
        const char* zone;
        int nowYear;           // the day is in 2021
        const char* expected;  // none: whatever ICU gives for the locale
    };
    const Case cases[] = {
        {"en_US.UTF-8", "en_US", "America/New_York", 2021, "Tue, Mar 2"},
        {"de_DE.UTF-8", "de_DE", "Europe/Berlin", 2021, nullptr},
        {"en_US.UTF-8", "en_US", "America/New_York", 2022, "Tue, Mar 2, 2021"},
        {"en_US.UTF-8", "en_US", "America/New_York", 2020, "Tue, Mar 2, 2021"},
        {"de_DE.UTF-8", "de_DE", "Europe/Berlin", 2022, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_IN_FRESH_PROCESS([&c] {
            DateEnvironment user(c.zone, c.lang);
            PinnedClock clock(wallClock(c.zone, c.nowYear, 6, 1, 12, 0));
            auto first = ToDoEvent::initWithTitle("First", wallClock(c.zone, 2021, 3, 2, 15, 4, 5));
            auto title = ToDoCellClass::of<ToDoTitleAndPriorityCell>().titleForHeaderWithFirstSectionEvent(first);
            Mismatches m;
            std::string label = std::string(c.locale) + " in " + std::to_string(c.nowYear);
            bool thisYear = c.nowYear == 2021;
            std::string pattern = thisYear ? "ccc, LLL d"
                                           : NSDateFormatter::dateFormatFromTemplate("yMMMEd", 0, NSLocale(c.locale))
                                                 .value_or("(no pattern)");
            std::string expected = c.expected ? c.expected : icuPatternText(pattern, c.locale, c.zone, *first->dueDate());
            m.expectEqual(label + " header", title.value_or("(none)"), expected);
            m.expectTrue(label + ": the year shown outside its year",
                         (title.value_or("").find("2021") != std::string::npos) == !thisYear);
            if (!c.expected) m.expectTrue(label + ": the locale's names", expected.find("Tue") == std::string::npos);
            // A priority row's date adds the year to its own format.
            auto row = eventDateAndTimeLocalizedString(*first->dueDate()).value_or("(none)");
            std::string rowExpected = thisYear ? longEventDateLocalizedString(*first->dueDate()).value_or("")
                                               : expected + icuPatternText(", hh:mm:ss a", c.locale, c.zone, *first->dueDate());
            m.expectEqual(label + " row", row, rowExpected);
            return m.text();
        });
    }
}

TEST_F(EventCellTest, cellsMadeByClassAreSubtitleCellsOfThatClassAndOpaque)
{
    for (const char* name : {"ToDoTitleAndPriorityCell", "ToDoPriorityCell", "ToDoCell"}) {
        SCOPED_TRACE(name);
        // The class is found by name and then asked for its identifier; the checks below tie the
        // two together, since name, identifier and the class of the finished cell must all be the
        // same string.
        const ToDoCellClass* cls = ToDoCellClass::classNamed(name);
        ASSERT_TRUE(cls);
        auto cell = cls->initWithReuseIdentifier(cls->reuseIdentifier());
        ASSERT_TRUE(cell);
        EXPECT_EQ(NSStringFromClass(*cell), name);
        EXPECT_EQ(cell->style(), UITableViewCellStyleSubtitle);
        EXPECT_EQ(cell->reuseIdentifier(), std::optional<std::string>(name));
        EXPECT_TRUE(cell->isOpaque());
        EXPECT_TRUE(cell->detailTextLabel());
        // A new cell holds no event until it is given one, so code that reads the event back must
        // expect null.
        EXPECT_EQ(cell->toDoEvent(), nullptr);
    }
    // The typed function takes the identifier from its caller and should give the same kind of
    // cell as the route through the class object.
    auto typed = initWithReuseIdentifier<ToDoPriorityCell>("ToDoPriorityCell");
    EXPECT_EQ(typed->reuseIdentifier(), std::optional<std::string>("ToDoPriorityCell"));
    EXPECT_TRUE(typed->isOpaque());
}

// ---- the held copy -------------------------------------------------------------------------------

TEST_F(EventCellTest, theCellHoldsItsOwnCopyAndOnlyANewEventRequestsLayout)
{
    auto original = event("Call the plumber", at(22, 15));
    auto cell = laidOutCell<ToDoPriorityCell>(original);
    auto held = cell->toDoEvent();
    ASSERT_TRUE(held);
    EXPECT_NE(held, original);
    EXPECT_FALSE(held->isEqual(original.get()));
    EXPECT_EQ(held->title(), "Call the plumber");
    original->setTitle("Changed later");
    EXPECT_EQ(cell->toDoEvent()->title(), "Call the plumber");

    // The copy it handed back: nothing happens.
    ASSERT_FALSE(cell->needsLayout());
    cell->setToDoEvent(held);
    EXPECT_EQ(cell->toDoEvent(), held);
    EXPECT_FALSE(cell->needsLayout());

    // The store's event, the same one as last time: a new copy, and layout.
    cell->setToDoEvent(original);
    EXPECT_NE(cell->toDoEvent(), held);
    EXPECT_FALSE(cell->toDoEvent()->isEqual(held.get()));
    EXPECT_TRUE(cell->needsLayout());
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->textLabel()->text(), "Changed later");

    // None: the copy is dropped and the labels empty in plain colours.
    cell->setToDoEvent(nullptr);
    EXPECT_EQ(cell->toDoEvent(), nullptr);
    EXPECT_TRUE(cell->needsLayout());
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->textLabel()->text(), "");
    EXPECT_EQ(cell->detailTextLabel()->text(), "");
    EXPECT_EQ(colorOf(cell->textLabel()->textColor()), kBlack);
    EXPECT_EQ(colorOf(cell->detailTextLabel()->textColor()), kDetailGrey);
    // None again, with none held: layout is asked for again (nothing equal is held).
    cell->setToDoEvent(nullptr);
    EXPECT_TRUE(cell->needsLayout());
}

TEST_F(EventCellTest, labelsChangeOnlyInTheNextLayoutPass)
{
    // Setting an event only marks the cell for layout. Reading a label between setToDoEvent and
    // layoutIfNeeded gives the text of the event before.
    auto cell = laidOutCell<ToDoTitleAndPriorityCell>(event("First", at(22, 9)));
    cell->setToDoEvent(event("Second", at(22, 10)));
    EXPECT_EQ(cell->textLabel()->text(), "First");
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->textLabel()->text(), "Second");
}

// ---- colours and texts ---------------------------------------------------------------------------

TEST_F(EventCellTest, priorityCellColoursOverdueEventsRedWhateverTheirCompletionAndSaysSo)
{
    struct Case {
        const char* what;
        std::optional<NSDate> due;
        bool completed;
        Color title, detail;
        std::string mark;
    };
    const Case cases[] = {
        {"earlier today", at(22, 0, 0), false, kBlack, kDetailGrey, ""},
        {"later today", at(22, 23, 59), false, kBlack, kDetailGrey, ""},
        {"tomorrow", at(23, 9), false, kBlack, kDetailGrey, ""},
        {"yesterday", at(21, 23, 59), false, kRed, kRed, "Overdue \u00b7 "},
        {"yesterday, completed", at(21, 9), true, kRed, kRed, ""},
        {"last year", wallClock(kZone, 2025, 12, 30, 9, 0), false, kRed, kRed, "Overdue \u00b7 "},
        {"next year", wallClock(kZone, 2027, 1, 4, 9, 0), false, kBlack, kDetailGrey, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto cell = laidOutCell<ToDoPriorityCell>(event("Pay rent", c.due, c.completed));
        EXPECT_EQ(cell->textLabel()->text(), "Pay rent");
        EXPECT_EQ(colorOf(cell->textLabel()->textColor()), c.title);
        EXPECT_EQ(colorOf(cell->detailTextLabel()->textColor()), c.detail);
        EXPECT_EQ(cell->detailTextLabel()->text(), c.mark + eventDateAndTimeLocalizedString(*c.due).value_or("(none)"));
        EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryNone);
    }
    auto cell = laidOutCell<ToDoPriorityCell>(event("Pay rent", at(22, 15, 4)));
    EXPECT_EQ(cell->detailTextLabel()->text(), "Tue Dec 22, 03:04:00 PM");
    // Another year's date says its year.
    cell = laidOutCell<ToDoPriorityCell>(event("Pay rent", wallClock(kZone, 2027, 1, 4, 15, 4)));
    EXPECT_EQ(cell->detailTextLabel()->text(), "Mon, Jan 4, 2027, 03:04:00 PM");
}

struct RowCase {
    const char* what;
    std::optional<NSDate> due;  // none: an event without due date
    bool completed;
    bool deleteConfirmation;
    Color title;
    // The mark is shown and hidden by its alpha alone: 1 for a completed event, 0 for an open one.
    // The view exists in both cases.
    double markAlpha;
    double detailAlpha;
};

TEST_F(EventCellTest, titleAndPriorityRowShowsOverdueCompletedAndDeleteStates)
{
    const RowCase cases[] = {
        {"normal, later today", at(22, 15), false, false, kBlack, 0, 1},
        {"earlier today", at(22, 0, 0), false, false, kBlack, 0, 1},
        {"overdue", at(21, 9), false, false, kRed, 0, 1},
        {"overdue, completed", at(21, 9), true, false, kDimmed, 1, 1},
        {"completed, due tomorrow", at(23, 9), true, false, kDimmed, 1, 1},
        {"undated", std::nullopt, false, false, kBlack, 0, 1},
        {"delete confirmation showing", at(21, 9), true, true, kDimmed, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = event("Water the plants", c.due, c.completed);
        if (!c.due) e->setDueDate(std::nullopt);
        auto cell = laidOutCell<ToDoTitleAndPriorityCell>(e);
        CGRect detailBefore = cell->detailTextLabel()->frame();
        if (c.deleteConfirmation) {
            cell->setShowingDeleteConfirmation(true, false);
            cell->layoutIfNeeded();
        }
        auto title = cell->textLabel();
        auto detail = cell->detailTextLabel();
        auto mark = cell->completionStatusView();
        ASSERT_TRUE(mark);
        EXPECT_EQ(title->text(), "Water the plants");
        EXPECT_EQ(colorOf(title->textColor()), c.title);
        EXPECT_EQ(colorOf(detail->textColor()), kDetailGrey);
        EXPECT_EQ(mark->alpha(), c.markAlpha);
        EXPECT_EQ(detail->alpha(), c.detailAlpha);
        EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryNone);
        // The held copy of an undated event is due at the moment of copying (the pinned now).
        std::string said = c.title == kRed ? "\u26a0 " : "";
        EXPECT_EQ(detail->text(), said + timeOfDayLocalizedString(c.due.value_or(NSDate::date())).value_or("(none)"));

        CGRect b = cell->contentView()->bounds();
        CGRect tf = title->frame();
        EXPECT_EQ(tf.origin.x, std::trunc(CGRectGetMaxX(mark->frame()) + 10));
        if (c.deleteConfirmation) {
            // The time stays where it was, transparent; the title runs to 10 points short of the edge.
            EXPECT_EQ(show(detail->frame()), show(detailBefore));
            EXPECT_EQ(tf.size.width, std::trunc(CGRectGetMaxX(b) - 10 - tf.origin.x));
            EXPECT_LT(CGRectGetWidth(b), 320);
        } else {
            CGRect df = detail->frame();
            EXPECT_EQ(CGRectGetMaxX(df), std::trunc(CGRectGetMaxX(b) - df.size.width - 10) + df.size.width);
            EXPECT_EQ(tf.size.width, std::trunc(df.origin.x - 10 - 10 - tf.origin.x));
        }
    }
}

// ---- the row's arithmetic ------------------------------------------------------------------------

TEST(TitleAndPriorityArithmetic, reproducesTheWorkedExampleAndCutsTowardZero)
{
    using Cell = ToDoTitleAndPriorityCell;
    CGRect b = CGRectMake(0, 0, 320, 43);
    // The subtitle layout's frames: only the sizes matter to the arithmetic.
    CGRect t = CGRectMake(10, 2, 120, 22), d = CGRectMake(10, 24, 60, 18);
    // Centred and then cut: (43 - 24) / 2 = 9.5 gives 9. The left margin is 10.
    CGRect mark = Cell::completionMarkFrame(b, CGSizeMake(24, 24));
    EXPECT_RECT(mark, 10, 9, 24, 24);
    // The time is placed first, at 320 - 60 - 10 = 250 across and (43 - 18) / 2 = 12.5, cut to 12,
    // down. The title starts 10 after the mark, at 10 + 24 + 10 = 44, and gets 250 - 20 - 44 =
    // 186. The last argument is an odd frame on purpose: with the time visible it must leave no
    // trace in the result.
    auto shown = Cell::arrangeRow(b, mark, t, d, 1.0, CGRectMake(1, 2, 3, 4));
    EXPECT_RECT(shown.detail, 250, 12, 60, 18);
    EXPECT_RECT(shown.title, 44, 10, 186, 22);
    // Detail hidden: it goes back to where it was; the title runs to 10 short of the right edge.
    auto hidden = Cell::arrangeRow(b, mark, t, d, 0.0, CGRectMake(1, 2, 3, 4));
    EXPECT_RECT(hidden.detail, 1, 2, 3, 4);
    // With the time hidden, the title no longer stops short of it: 320 - 10 - 44 = 266.
    EXPECT_RECT(hidden.title, 44, 10, 266, 22);
    // No mark (the image missing): the title starts at 10.
    EXPECT_RECT(Cell::arrangeRow(b, CGRectZero, t, d, 1.0, d).title, 10, 10, 220, 22);

    struct Cut {
        const char* what;
        CGFloat rowHeight, imageHeight, expectedY;
    };
    // Half of the height left over, cut toward zero. For positive results that equals rounding
    // down, so the two cases with an image taller than the row tell them apart: (43 - 60) / 2 =
    // -8.5 must give -8, and (43 - 44) / 2 = -0.5 must give 0.
    const Cut cuts[] = {
        {"half a point down", 44, 23, 10},    // 10.5
        {"image as tall as the row", 43, 43, 0},
        {"image taller: -8.5 cuts to -8, not -9", 43, 60, -8},
        {"image taller by one: -0.5 cuts to 0", 43, 44, 0},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.what);
        // Compared as a number and not through show, because cutting -0.5 may leave a negative
        // zero, which equals 0 but prints as "-0".
        EXPECT_EQ(Cell::completionMarkFrame(CGRectMake(0, 0, 320, c.rowHeight), CGSizeMake(24, c.imageHeight)).origin.y,
                  c.expectedY);
    }
    // Fractional sizes are cut too: 320 - 60.6 - 10 = 249.4 gives 249, and the title's width follows.
    auto fractional = Cell::arrangeRow(b, mark, CGRectMake(10, 2, 50, 21.5f), CGRectMake(10, 24, 60.6f, 17.5f), 1, d);
    EXPECT_EQ(fractional.detail.origin.x, 249);
    EXPECT_EQ(fractional.detail.origin.y, 12);  // 12.75
    // Follows from the time's cut origin: 249 - 20 - 44 = 185.
    EXPECT_EQ(fractional.title.size.width, 185);
    EXPECT_EQ(fractional.title.origin.y, 10);  // 10.75
}

TEST_F(EventCellTest, realFontsGiveTheArithmeticsFramesAndTheTextStaysInsideThemAtBothScales)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        // The scale is set before the cache is cleared and the cell is made, so the image is
        // loaded anew for this scale; the check of the image's scale further down depends on that
        // order.
        UIScreen::mainScreen().setScale(scale);
        UIImage::clearCache();
        auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 44));
        window->setBackgroundColor(UIColor::whiteColor());
        auto cell = initWithReuseIdentifier<ToDoTitleAndPriorityCell>("ToDoTitleAndPriorityCell");
        cell->setFrame(CGRectMake(0, 0, 320, 44));
        cell->setToDoEvent(event("Buy a birthday present", at(22, 15, 45), true));
        window->addSubview(cell);
        Canvas canvas(CGSizeMake(320, 44), scale);
        // The test asks for no layout itself: drawing the window brings the cell up to date, and
        // the frames read below are the ones that were drawn.
        window->renderInto(canvas);

        auto mark = cell->completionStatusView();
        ASSERT_TRUE(mark);
        auto image = UIImage::imageNamed("CompletionState-Complete.png");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), scale);
        CGRect b = cell->contentView()->bounds();
        EXPECT_RECT(b, 0, 0, 320, 43);
        EXPECT_EQ(show(mark->frame()), show(ToDoTitleAndPriorityCell::completionMarkFrame(b, image->size())));

        CGRect tf = cell->textLabel()->frame(), df = cell->detailTextLabel()->frame();
        CGSize fitted = cell->detailTextLabel()->sizeThatFits(CGSizeZero);
        // The label is as wide as its text rounded up to a whole point, so the last glyph is not
        // clipped.
        EXPECT_EQ(df.size.width, std::ceil(fitted.width));
        EXPECT_EQ(df.origin.x, std::trunc(320 - df.size.width - 10));
        EXPECT_EQ(df.origin.y, std::trunc((43 - df.size.height) / 2));
        EXPECT_EQ(tf.origin.x, CGRectGetMaxX(mark->frame()) + 10);
        EXPECT_EQ(tf.size.width, df.origin.x - 20 - tf.origin.x);
        EXPECT_EQ(tf.origin.y, std::trunc((43 - tf.size.height) / 2));
        EXPECT_FALSE(CGRectIntersectsRect(tf, df));
        EXPECT_FALSE(CGRectIntersectsRect(tf, mark->frame()));

        // What is drawn stays inside the three frames, and each of them shows something.
        auto dark = [](PixelRGBA p) { return p.a > 0 && int(p.r) + int(p.g) + int(p.b) < 600; };
        CGRect frames[] = {mark->frame(), tf, df};
        // Dark means that the three channels add up to less than 600 of 765. The white background
        // does not count, while the grey of the time, about 89 in each channel, does.
        for (CGRect f : frames) EXPECT_GT(countPixels(canvas, f, dark), 10) << show(f);
        // Subtracting the three counts from the total works only because the frames do not
        // overlap, as checked above; a shared pixel would be taken off twice and could hide one
        // drawn outside.
        int outside = countPixels(canvas, CGRectMake(0, 0, 320, 43), dark);
        for (CGRect f : frames) outside -= countPixels(canvas, f, dark);
        EXPECT_EQ(outside, 0);
    }
}

// ---- the completion mark's view and its image ----------------------------------------------------

TEST_F(EventCellTest, aReusedCellKeepsItsMarkViewAndItsFrame)
{
    auto cell = laidOutCell<ToDoTitleAndPriorityCell>(event("Done already", at(22, 9), true));
    auto mark = cell->completionStatusView();
    ASSERT_TRUE(mark);
    // Kept from the first layout, when the row had its original height, for comparison once the
    // row has grown.
    CGRect frame = mark->frame();
    EXPECT_EQ(mark->superview(), cell->contentView());
    EXPECT_EQ(mark->alpha(), 1);

    cell->prepareForReuse();
    cell->setToDoEvent(event("Still to do", at(23, 9), false));
    cell->setFrame(CGRectMake(0, 0, 320, 80));  // a taller row: the mark's frame stays as it was made
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->completionStatusView(), mark);
    EXPECT_EQ(show(mark->frame()), show(frame));
    EXPECT_EQ(mark->alpha(), 0);
    int marks = 0;
    // The cell's own image view is left out of the count. More than one remaining would mean that
    // a reused cell adds a mark each time it is laid out.
    for (const auto& view : cell->contentView()->subviews())
        if (std::dynamic_pointer_cast<UIImageView>(view) && view != cell->imageView()) ++marks;
    EXPECT_EQ(marks, 1);
}

TEST_F(EventCellTest, aMissingImageLogsEveryPassAndShowsTheCheckmarkInstead)
{
    // With nothing in the directory, the resolver answers nullopt for the mark's image, just as if
    // the file were not installed.
    TemporaryDirectory empty;
    useImagesFrom(empty.path());
    auto completed = initWithReuseIdentifier<ToDoTitleAndPriorityCell>("ToDoTitleAndPriorityCell");
    completed->setToDoEvent(event("Finished", at(22, 9), true));
    auto open = initWithReuseIdentifier<ToDoTitleAndPriorityCell>("ToDoTitleAndPriorityCell");
    open->setToDoEvent(event("Open", at(22, 9), false));

    testing::internal::CaptureStderr();
    completed->layoutIfNeeded();
    completed->setNeedsLayout();
    completed->layoutIfNeeded();
    // The open event needs no mark, yet its pass logs as well. Two passes of the completed cell
    // and one of this cell make the three lines expected below.
    open->layoutIfNeeded();
    std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "ERROR: Unable to load image: 'CompletionState-Complete.png\n";
    std::size_t lines = 0;
    // Searching on from one past the last match counts each occurrence once. The variable hides
    // the fixture's function of the same name inside the loop.
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 3u) << log;

    EXPECT_EQ(completed->accessoryType(), UITableViewCellAccessoryCheckmark);
    EXPECT_EQ(open->accessoryType(), UITableViewCellAccessoryNone);
    EXPECT_EQ(completed->completionStatusView(), nullptr);
    // Without a mark there is nothing to leave room for, so the title takes the left margin of 10,
    // as in the arithmetic with an empty mark frame.
    EXPECT_EQ(completed->textLabel()->frame().origin.x, 10);

    // The image turns up: the next pass makes the mark and leaves the accessory alone.
    useImagesFrom(resourceDir());
    testing::internal::CaptureStderr();
    completed->setNeedsLayout();
    completed->layoutIfNeeded();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("ERROR"), std::string::npos);
    ASSERT_TRUE(completed->completionStatusView());
    EXPECT_EQ(completed->accessoryType(), UITableViewCellAccessoryCheckmark);
    EXPECT_EQ(completed->textLabel()->frame().origin.x, CGRectGetMaxX(completed->completionStatusView()->frame()) + 10);
}

TEST_F(EventCellTest, anImageTallerThanTheRowSitsAboveItsTopCutTowardZero)
{
    TemporaryDirectory dir;
    // At scale 1 pixels are points, so the image measures 30 by 60 points and is taller than the
    // content view's 43.
    writeImage(dir.file("CompletionState-Complete.png"), CGSizeMake(30, 60), Color{0, 0.6, 0, 1});
    useImagesFrom(dir.path());
    auto cell = laidOutCell<ToDoTitleAndPriorityCell>(event("Tall", at(22, 9), true));
    ASSERT_TRUE(cell->completionStatusView());
    // The mark keeps its full height and is not squeezed into the row: (43 - 60) / 2 = -8.5, cut
    // to -8.
    EXPECT_RECT(cell->completionStatusView()->frame(), 10, -8, 30, 60);
    // The left margin, the image's width and the gap: 10 + 30 + 10.
    EXPECT_EQ(cell->textLabel()->frame().origin.x, 50);
}
