// The event list's navigation bar and what it switches: the category shown is said above the
// switcher that takes the title's place, the switcher keeps its size as Edit and Done come and
// go, a mode switch shows the highlighted row in full, and the highlight is subdued while the
// keys act elsewhere.

#include "LaunchedAppFixture.h"
#include "PixelTestSupport.h"

#include "UILabel.h"
#include "UINavigationBar.h"
#include "UISegmentedControl.h"

using namespace mirelda::test;

namespace {

class ListBarTest : public LaunchedAppFixture {
protected:
    CGRect switcherFrame() const { return HeadlessHarness::frameInWindow(list()->titleView()); }
};

TEST_F(ListBarTest, ACategorysListSaysWhichCategoryItShowsAboveTheSwitcher)
{
    launchWithEvents({{"Water the plants", "Home", fixtureDay(0), 0.2f}, {"Pay rent", "Bills", fixtureDay(1), 0.5f}});
    auto bar = navigation->navigationBar();
    EXPECT_FALSE(bar->promptView()) << "the categories have their title";
    struct Case {
        NSIndexPath row;
        const char* says;
    };
    // The root's rows: All Events, then the categories in order.
    for (const Case& c : {Case{NSIndexPath(0, 0), "All Events"}, Case{NSIndexPath(1, 0), "Bills"}, Case{NSIndexPath(1, 1), "Home"}}) {
        SCOPED_TRACE(c.says);
        topTable()->highlightRowForKeyboard(c.row);
        press(UIKey::Return);
        ASSERT_TRUE(list());
        auto prompt = std::dynamic_pointer_cast<UILabel>(bar->promptView());
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->text(), c.says);
        // Above the switcher, in the bar, and read as the text it shows.
        CGRect line = HeadlessHarness::frameInWindow(prompt);
        EXPECT_LE(CGRectGetMaxY(line), switcherFrame().origin.y);
        EXPECT_LE(CGRectGetMaxY(line), CGRectGetMaxY(HeadlessHarness::frameInWindow(bar)));
        EXPECT_EQ(prompt->accessibilityDescription().name, c.says);
        // The list starts below the bar.
        EXPECT_EQ(HeadlessHarness::frameInWindow(topTable()).origin.y, CGRectGetMaxY(HeadlessHarness::frameInWindow(bar)));
        press(UIKey::Escape);
        ASSERT_FALSE(list());
        EXPECT_FALSE(bar->promptView());
        EXPECT_EQ(HeadlessHarness::frameInWindow(bar).size.height, 44);
    }
}

TEST_F(ListBarTest, TheSwitcherKeepsItsSizeAsEditingComesAndGoes)
{
    launchWithEvents({{"Water the plants", "Home", fixtureDay(0), 0.2f}});
    openAllEvents();
    // The narrow window's room between Back and Done is less than the switcher's own width;
    // the wide one has room for it whole, where it stays centred.
    for (CGFloat width : {320.0f, 480.0f}) {
        SCOPED_TRACE(width);
        harness.resizeWindow(CGSizeMake(width, 480));
        harness.advance(0.1);
        CGRect shown = switcherFrame();
        for (int i = 0; i < 4; ++i) {
            press(controlKey("e"));
            SCOPED_TRACE(list()->isEditing() ? "editing" : "not editing");
            EXPECT_EQ(switcherFrame().size.width, shown.size.width);
            EXPECT_EQ(switcherFrame().size.height, shown.size.height);
            // Done is wider than Edit: in the narrow bar it moves the switcher a little.
            EXPECT_NEAR(switcherFrame().origin.x, shown.origin.x, width < 400 ? 8 : 0);
        }
        EXPECT_EQ(switcherFrame(), shown);
    }
}

// Thirty events over ten days, every third completed (so not listed by priority).
std::vector<FixtureEvent> longList()
{
    std::vector<FixtureEvent> events;
    for (int i = 0; i < 30; ++i)
        events.push_back({"Event " + std::to_string(i), "Home", fixtureDay(i / 3, 8 + i % 3),
                          float((i * 7) % 10) / 10 + 0.05f, i % 3 == 1});
    return events;
}

// The highlighted row lies wholly in the part of the list that shows: below what the insets
// cover (the find bar) and clear of every header drawn over the rows.
void expectHighlightedRowShownInFull(UITableView& table)
{
    auto row = table.indexPathForHighlightedRow();
    ASSERT_TRUE(row);
    CGRect rect = table.rectForRowAtIndexPath(*row);
    CGFloat top = table.bounds().origin.y + table.contentInset().top;
    CGFloat bottom = CGRectGetMaxY(table.bounds()) - table.contentInset().bottom;
    EXPECT_GE(CGRectGetMinY(rect), top) << "row " << row->section() << "/" << row->row();
    EXPECT_LE(CGRectGetMaxY(rect), bottom) << "row " << row->section() << "/" << row->row();
    for (const auto& header : table.visibleHeaderViews())
        EXPECT_FALSE(CGRectIntersectsRect(CGRectInset(header->frame(), 0, 0.5), rect))
            << "row " << row->section() << "/" << row->row() << " under a header";
}

struct ModeSwitchCase {
    const char* what;
    bool finding;
    int downs;
};

class ListModeSwitchTest : public ListBarTest, public ::testing::WithParamInterface<ModeSwitchCase> {};

TEST_P(ListModeSwitchTest, AModeSwitchShowsTheHighlightedRowInFull)
{
    const ModeSwitchCase& c = GetParam();
    launchWithEvents(longList());
    openAllEvents();
    auto table = topTable();
    if (c.finding) {
        type("event");
        ASSERT_TRUE(list()->isFinding());
        press(UIKey::Home);
    }
    for (int i = 0; i < c.downs; ++i) press(UIKey::Down);
    expectHighlightedRowShownInFull(*table);
    // Back and forth, twice, starting from wherever the list was scrolled.
    for (const char* mode : {"2", "1", "2", "1"}) {
        SCOPED_TRACE(mode);
        press(controlKey(mode));
        expectHighlightedRowShownInFull(*table);
    }
}

// Far down on a completed event, which the priority mode does not list (its nearest row takes the
// highlight); on one both modes list; and the same with the find bar along the top.
INSTANTIATE_TEST_SUITE_P(Rows, ListModeSwitchTest,
                         ::testing::Values(ModeSwitchCase{"completed", false, 13}, ModeSwitchCase{"open", false, 12},
                                           ModeSwitchCase{"completedWhileFinding", true, 13},
                                           ModeSwitchCase{"openWhileFinding", true, 15}),
                         [](const ::testing::TestParamInfo<ModeSwitchCase>& param) { return std::string(param.param.what); });

// Where the keys act, the highlighted row is the selection's blue with white text; where they do
// not (a bar button has the focus), a pale band behind its usual colours, so that only one thing
// looks focused.
TEST_F(ListBarTest, TheHighlightIsSubduedWhileTheFocusIsOutsideTheList)
{
    launchWithEvents(longList());
    openAllEvents();
    auto table = topTable();
    press(UIKey::Down);
    auto highlighted = [&] {
        auto row = table->indexPathForHighlightedRow();
        return row ? table->cellForRowAtIndexPath(*row) : nullptr;
    };
    auto expectLook = [&](bool subdued) {
        auto cell = highlighted();
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->isHighlighted());
        EXPECT_EQ(cell->isHighlightSubdued(), subdued);
        EXPECT_EQ(cell->textLabel()->isHighlighted(), !subdued) << "white text only where the keys act";
        auto canvas = harness.render(2);
        CGRect frame = HeadlessHarness::frameInWindow(cell);
        PixelRGBA p = pixelAt(*canvas, frame.origin.x + 4, CGRectGetMidY(frame));
        if (subdued)
            EXPECT_TRUE(p.r > 215 && p.g > 220 && p.b > 235) << "a pale band, not " << describe(p);
        else
            EXPECT_TRUE(p.b > 180 && p.r < 60) << "the selection's blue, not " << describe(p);
    };
    expectLook(false);

    // Tab to the bar's buttons; Shift+Tab back.
    press(UIKey::Tab);
    ASSERT_FALSE(table->isFirstResponder());
    expectLook(true);
    press(UIKey::Tab);
    expectLook(true);
    // Scrolled away and back (its cell made anew), still subdued.
    harness.scroll(CGPointMake(160, 300), CGPointMake(0, 600));
    harness.finishAnimations();
    harness.scroll(CGPointMake(160, 300), CGPointMake(0, -600));
    harness.finishAnimations();
    expectLook(true);
    press(shiftKey(UIKey::Tab));
    press(shiftKey(UIKey::Tab));
    ASSERT_TRUE(table->isFirstResponder());
    expectLook(false);

    // The find field passes the arrows to the list: its highlight stays full.
    press(controlKey("f"));
    ASSERT_TRUE(list()->findField()->isFirstResponder());
    expectLook(false);
}

}  // namespace
