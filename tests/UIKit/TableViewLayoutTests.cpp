// A table's geometry from its counts alone (where rows and headers are, which rows a stretch
// shows, the walks the keys make) and the plan of a deletion (its checks, and where rows, the
// selection and the highlight go).

#include "UITableViewDeletion.h"
#include "UITableViewLayout.h"

#include <gtest/gtest.h>

#include <variant>

namespace {
NSIndexPath IP(std::size_t section, std::size_t row) { return NSIndexPath(section, row); }

// "A" 3 rows under a 22-point header, an untitled empty section, "C" 2 rows, "D" empty: rows of 44.
UITableViewLayout sample()
{
    UITableViewLayout layout(44);
    layout.appendSection(3, "A", 22, 0);
    layout.appendSection(0, std::nullopt, 0, 0);
    layout.appendSection(2, "C", 22, 10);
    layout.appendSection(0, "D", 22, 0);
    return layout;
}
}  // namespace

TEST(TableViewLayoutTest, PlacesSectionsAndRowsFromTheCounts)
{
    auto layout = sample();
    ASSERT_EQ(layout.numberOfSections(), 4u);
    EXPECT_DOUBLE_EQ(layout.sections()[1].top, 154);  // 22 + 3 * 44
    EXPECT_DOUBLE_EQ(layout.sections()[2].top, 154);
    EXPECT_DOUBLE_EQ(layout.sections()[3].top, 274);  // 154 + 22 + 2 * 44 + 10
    EXPECT_DOUBLE_EQ(layout.height(), 296);
    EXPECT_DOUBLE_EQ(layout.sectionEnd(2), 274);
    EXPECT_DOUBLE_EQ(layout.rowY(IP(2, 1)), 220);
    EXPECT_EQ(layout.yForRow(IP(0, 3)), std::nullopt);
    EXPECT_EQ(layout.yForRow(IP(1, 0)), std::nullopt);
    EXPECT_EQ(layout.yForRow(IP(4, 0)), std::nullopt);
    EXPECT_EQ(layout.numberOfRowsInSection(9), 0u);

    struct Case {
        double y;
        std::optional<std::size_t> section;
        std::optional<NSIndexPath> row;
    };
    const Case cases[] = {
        {-0.5, std::nullopt, std::nullopt}, {0, 0, std::nullopt},  // the header has no row
        {22, 0, IP(0, 0)},                  {153.9, 0, IP(0, 2)},
        {154, 2, std::nullopt},  // the empty section shares its start with the next: the next wins
        {176, 2, IP(2, 0)},                 {265, 2, std::nullopt},  // the gap after the rows
        {274, 3, std::nullopt},             {296, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(layout.sectionAtY(c.y), c.section);
        EXPECT_EQ(layout.rowAtY(c.y), c.row);
    }
}

TEST(TableViewLayoutTest, RowsBetweenTakeEveryRowThatOverlaps)
{
    auto layout = sample();
    using Rows = std::vector<NSIndexPath>;
    EXPECT_EQ(layout.rowsBetween(0, 1000), (Rows{IP(0, 0), IP(0, 1), IP(0, 2), IP(2, 0), IP(2, 1)}));
    EXPECT_EQ(layout.rowsBetween(65.9, 66.1), (Rows{IP(0, 0), IP(0, 1)})) << "a boundary inside the stretch";
    EXPECT_EQ(layout.rowsBetween(66, 110), (Rows{IP(0, 1)})) << "ends are half-open";
    EXPECT_EQ(layout.rowsBetween(150, 200), (Rows{IP(0, 2), IP(2, 0)})) << "across an empty section";
    EXPECT_EQ(layout.rowsBetween(-100, -1), Rows{});
    EXPECT_EQ(layout.rowsBetween(300, 400), Rows{});
    EXPECT_EQ(layout.rowsBetween(50, 50), Rows{});
    EXPECT_EQ(layout.firstSectionBelow(-5), 0u);
    EXPECT_EQ(layout.firstSectionBelow(200), 2u);
    EXPECT_EQ(layout.firstSectionBelow(296), 4u);
    EXPECT_EQ(UITableViewLayout().rowsBetween(0, 100), Rows{});
}

TEST(TableViewLayoutTest, WalksAcrossSectionsSkipEmptyOnesAndStopAtTheEnds)
{
    auto layout = sample();
    EXPECT_EQ(layout.firstRow(), IP(0, 0));
    EXPECT_EQ(layout.lastRow(), IP(2, 1));
    struct Step {
        NSIndexPath from;
        std::ptrdiff_t step;
        std::optional<NSIndexPath> to;
    };
    const Step steps[] = {
        {IP(0, 2), 1, IP(2, 0)},  {IP(0, 0), 4, IP(2, 1)}, {IP(0, 1), 100, IP(2, 1)}, {IP(2, 0), -1, IP(0, 2)},
        {IP(2, 1), -4, IP(0, 0)}, {IP(2, 1), -99, IP(0, 0)}, {IP(0, 1), 0, IP(0, 1)},  {IP(1, 0), 1, std::nullopt},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.from.section() << "." << s.from.row() << " by " << s.step);
        EXPECT_EQ(layout.rowSteppedFrom(s.from, s.step), s.to);
    }
    const std::pair<NSIndexPath, std::optional<NSIndexPath>> nearest[] = {
        {IP(0, 1), IP(0, 1)}, {IP(0, 9), IP(0, 2)}, {IP(1, 0), IP(2, 0)}, {IP(3, 0), IP(2, 1)}, {IP(7, 7), IP(2, 1)},
    };
    for (const auto& [from, to] : nearest) {
        SCOPED_TRACE(testing::Message() << from.section() << "." << from.row());
        EXPECT_EQ(layout.nearestRow(from), to);
    }
    UITableViewLayout empty;
    empty.appendSection(0, std::nullopt, 0, 0);
    EXPECT_EQ(empty.firstRow(), std::nullopt);
    EXPECT_EQ(empty.nearestRow(IP(0, 0)), std::nullopt);
}

namespace {
// Sections of 3, 1, 4 and 2 rows.
UITableViewLayout fourSections()
{
    UITableViewLayout layout(44);
    for (std::size_t rows : {3, 1, 4, 2}) layout.appendSection(rows, std::nullopt, 0, 0);
    return layout;
}

std::variant<UITableViewDeletion, std::string> planOf(const std::vector<NSIndexPath>& rows,
                                                      const std::set<std::size_t>& sections,
                                                      std::vector<std::size_t> countsAfter, int* asked = nullptr)
{
    return UITableViewDeletion::plan(
        fourSections(), rows, sections,
        [=] {
            if (asked) ++*asked;
            return countsAfter.size();
        },
        [=](std::size_t s) { return countsAfter[s]; });
}
}  // namespace

TEST(TableViewDeletionTest, MapsKeptRowsBothWaysAndMovesTheHighlightToTheRowThatTakesItsPlace)
{
    // Rows 0.1 and 2.0 and 2.3 go, and the whole section 1.
    auto result = planOf({IP(0, 1), IP(2, 0), IP(2, 3), IP(1, 0)}, {1}, {2, 2, 2});
    ASSERT_TRUE(std::holds_alternative<UITableViewDeletion>(result)) << std::get<std::string>(result);
    const auto& plan = std::get<UITableViewDeletion>(result);
    EXPECT_EQ(plan.numberOfSectionsAfter(), 3u);
    EXPECT_EQ(plan.sectionAfter(1), std::nullopt);
    EXPECT_EQ(plan.sectionAfter(2), 1u);
    const std::pair<NSIndexPath, std::optional<NSIndexPath>> rows[] = {
        {IP(0, 0), IP(0, 0)}, {IP(0, 1), std::nullopt}, {IP(0, 2), IP(0, 1)}, {IP(1, 0), std::nullopt},
        {IP(2, 1), IP(1, 0)}, {IP(2, 2), IP(1, 1)},     {IP(3, 1), IP(2, 1)}, {IP(9, 0), std::nullopt},
    };
    for (const auto& [before, after] : rows) {
        SCOPED_TRACE(testing::Message() << before.section() << "." << before.row());
        EXPECT_EQ(plan.rowAfter(before), after);
        if (after) {
            EXPECT_EQ(plan.rowBefore(*after), before);
        }
    }
    const std::pair<NSIndexPath, std::optional<NSIndexPath>> highlights[] = {
        {IP(0, 2), IP(0, 1)},  // kept: follows its row
        {IP(0, 1), IP(0, 1)},  // deleted: the row moving up into its place
        {IP(2, 3), IP(1, 1)},  // deleted last row: the one before it
        {IP(1, 0), IP(1, 0)},  // in a deleted section: the first row after it
    };
    for (const auto& [before, after] : highlights) {
        SCOPED_TRACE(testing::Message() << before.section() << "." << before.row());
        EXPECT_EQ(plan.highlightAfter(before), after);
    }
    // The last sections gone: the highlight goes back to the last row before them.
    auto tail = std::get<UITableViewDeletion>(planOf({}, {2, 3}, {3, 1}));
    EXPECT_EQ(tail.highlightAfter(IP(3, 1)), IP(1, 0));
    auto all = std::get<UITableViewDeletion>(planOf({}, {0, 1, 2, 3}, {}));
    EXPECT_EQ(all.highlightAfter(IP(2, 2)), std::nullopt);
}

TEST(TableViewDeletionTest, RefusesWhatTheCountsDoNotAllowWithTheReason)
{
    struct Case {
        const char* what;
        std::vector<NSIndexPath> rows;
        std::set<std::size_t> sections;
        std::vector<std::size_t> countsAfter;
        const char* reason;
        bool asksCounts;
    };
    const Case cases[] = {
        {"a section past the end", {}, {4}, {3, 1, 4, 2}, "attempt to delete section 4, but there are only 4 sections", false},
        {"a row past its section", {IP(1, 1)}, {}, {3, 0, 4, 2}, "attempt to delete row 1 from section 1 which only contains 1 rows", false},
        {"a section count not less the deletions", {}, {1}, {3, 1, 4, 2}, "invalid number of sections", true},
        {"a row count not less the deletions", {IP(2, 0)}, {}, {3, 1, 4, 2}, "invalid number of rows in section 2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        auto result = planOf(c.rows, c.sections, c.countsAfter, &asked);
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_NE(std::get<std::string>(result).find(c.reason), std::string::npos) << std::get<std::string>(result);
        EXPECT_EQ(asked > 0, c.asksCounts) << "index paths are checked before the data source is asked";
    }
    // A row named twice, or inside a deleted section as well, is one deletion.
    auto twice = planOf({IP(0, 0), IP(0, 0), IP(1, 0)}, {1}, {2, 4, 2});
    EXPECT_TRUE(std::holds_alternative<UITableViewDeletion>(twice));
}
