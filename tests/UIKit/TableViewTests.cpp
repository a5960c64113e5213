// Table views: geometry across sections, visible cells and their reuse, pinned headers, selection,
// editing and the Delete confirmation, swipes, the keyboard, animated deletions and the count check.

#include "CADisplayLink.h"
#include "NSException.h"
#include "NSRunLoop.h"
#include "PixelTestSupport.h"
#include "UIButton.h"
#include "UIScreen.h"
#include "UITableView.h"
#include "UITableViewCell.h"
#include "ViewTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

using mirelda::test::key;

namespace {
// Rows per section (and titles), as a model the tests change; records what the table asks and says.
class TestSource : public UITableViewDataSource, public UITableViewEditingDataSource, public UITableViewDelegate {
public:
    std::vector<std::size_t> rows;
    std::vector<std::optional<std::string>> titles;
    // Section s's cells use identifier "id<s % identifiers>".
    std::size_t identifiers = 1;
    bool movable = false;  // what canMoveRowAtIndexPath answers
    bool moves = false;    // whether moveRowAtIndexPath is implemented
    // On a commit: take the row out of the model and delete it (its section when it was the last).
    bool deleteOnCommit = true;
    // Rows the data source fails to give a cell for.
    std::set<NSIndexPath> withoutCell;
    // Asked for this row's cell, the model shrinks and the table is reloaded from inside the call.
    std::optional<NSIndexPath> reloadInside;

    std::vector<NSIndexPath> cellRequests;
    std::vector<NSIndexPath> selections;
    std::vector<NSIndexPath> commitsMade;
    std::vector<std::shared_ptr<UITableViewCell>> cellsMade;
    int countQuestions = 0;

    std::size_t numberOfSectionsInTableView(UITableView&) override
    {
        ++countQuestions;
        return rows.size();
    }
    std::size_t numberOfRowsInSection(UITableView&, std::size_t section) override
    {
        return section < rows.size() ? rows[section] : 0;
    }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPath& ip) override
    {
        cellRequests.push_back(ip);
        if (withoutCell.count(ip)) return nullptr;
        if (reloadInside == ip) {
            reloadInside.reset();
            rows = {2};
            titles = {std::nullopt};
            table.reloadData();
        }
        std::string identifier = "id" + std::to_string(ip.section() % identifiers);
        auto cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = UITableViewCell::initWithStyle(UITableViewCellStyleSubtitle, identifier);
            cellsMade.push_back(cell);
        }
        cell->textLabel()->setText("Row " + std::to_string(ip.section()) + "." + std::to_string(ip.row()));
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(UITableView&, std::size_t section) override
    {
        return section < titles.size() ? titles[section] : std::nullopt;
    }
    bool canMoveRowAtIndexPath(UITableView&, const NSIndexPath&) override { return movable; }
    bool respondsToMoveRowAtIndexPath() const override { return moves; }
    void commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style, const NSIndexPath& ip) override
    {
        EXPECT_EQ(style, UITableViewCellEditingStyleDelete);
        commitsMade.push_back(ip);
        if (!deleteOnCommit) return;
        if (rows[ip.section()] == 1) {
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(ip.section()));
            if (ip.section() < titles.size()) titles.erase(titles.begin() + static_cast<std::ptrdiff_t>(ip.section()));
            table.deleteSections({ip.section()}, UITableViewRowAnimationLeft);
        } else {
            --rows[ip.section()];
            table.deleteRowsAtIndexPaths({ip}, UITableViewRowAnimationLeft);
        }
    }
    void didSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override { selections.push_back(ip); }
    std::vector<NSIndexPath> accessoryTaps;
    void accessoryButtonTappedForRowWithIndexPath(UITableView&, const NSIndexPath& ip) override { accessoryTaps.push_back(ip); }
};

// The same rows through a data source that deletes none.
class ReadOnlySource : public UITableViewDataSource {
public:
    explicit ReadOnlySource(std::shared_ptr<TestSource> rows) : rows_(std::move(rows)) {}
    std::size_t numberOfSectionsInTableView(UITableView& table) override { return rows_->numberOfSectionsInTableView(table); }
    std::size_t numberOfRowsInSection(UITableView& table, std::size_t section) override
    {
        return rows_->numberOfRowsInSection(table, section);
    }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPath& ip) override
    {
        return rows_->cellForRowAtIndexPath(table, ip);
    }
    std::optional<std::string> titleForHeaderInSection(UITableView& table, std::size_t section) override
    {
        return rows_->titleForHeaderInSection(table, section);
    }
    bool canMoveRowAtIndexPath(UITableView& table, const NSIndexPath& ip) override { return rows_->canMoveRowAtIndexPath(table, ip); }
    bool respondsToMoveRowAtIndexPath() const override { return rows_->respondsToMoveRowAtIndexPath(); }

private:
    std::shared_ptr<TestSource> rows_;
};

NSIndexPath IP(std::size_t section, std::size_t row) { return NSIndexPath(section, row); }
}  // namespace

class TableViewTest : public mirelda::test::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        source = std::make_shared<TestSource>();
        source->rows = {3, 5, 0, 40};
        source->titles = {"Zero", std::nullopt, "Two", "Three"};
        makeTable(UITableViewStylePlain);
    }
    void makeTable(UITableViewStyle style)
    {
        if (table) table->removeFromSuperview();
        table = UITableView::initWithFrame(CGRectMake(0, 0, 320, 440), style);
        table->setDataSource(source);
        table->setDelegate(source);
        window->addSubview(table);
        table->reloadData();
    }
    CGPoint centerOf(const NSIndexPath& ip) const
    {
        CGRect r = table->rectForRowAtIndexPath(ip);
        return table->convertPointToView(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)), nullptr);
    }
    CGPoint windowPointOf(const std::shared_ptr<UIView>& view) const
    {
        CGRect f = view->frame();
        return view->superview()->convertPointToView(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)), nullptr);
    }
    void drag(CGPoint from, CGPoint to, int steps = 6)
    {
        window->sendTouch(UITouchPhaseBegan, from, time);
        for (int i = 1; i <= steps; ++i) {
            CGFloat t = CGFloat(i) / CGFloat(steps);
            window->sendTouch(UITouchPhaseMoved, CGPointMake(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t),
                              time + 0.02 * i);
        }
        window->sendTouch(UITouchPhaseEnded, to, time + 0.02 * (steps + 1));
        time += 1;
    }
    // Timers, display links and animations move on, in frames, as the host's loop runs them.
    void advance(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) {
            UIAnimationClock::advance(std::min(1.0 / 60, seconds - t));
            double now = UIAnimationClock::now();
            application->frameLoop().tick(now);
        }
    }
    void settle()
    {
        advance(1);
        UIAnimator::shared().finishAll();
        window->layoutIfNeeded();
    }
    // After an update has settled: a cell for each visible row and no other (nothing left
    // sliding), each drawn where its row is.
    void expectRowsAtRest() const
    {
        std::size_t cells = 0;
        for (const auto& view : table->subviews())
            if (std::dynamic_pointer_cast<UITableViewCell>(view)) ++cells;
        EXPECT_EQ(cells, table->indexPathsForVisibleRows().size()) << "no leftover leaving cells";
        for (const auto& ip : table->indexPathsForVisibleRows())
            EXPECT_EQ(table->cellForRowAtIndexPath(ip)->presentationFrame(), table->rectForRowAtIndexPath(ip));
    }
    std::set<NSIndexPath> visibleSet() const
    {
        auto rows = table->indexPathsForVisibleRows();
        return {rows.begin(), rows.end()};
    }

    std::shared_ptr<TestSource> source;
    std::shared_ptr<UITableView> table;
};

TEST_F(TableViewTest, TheRowUnderAPointAndTheRectOfARowAgreeAcrossSections)
{
    // Plain: a titled section has a 22-point header, an untitled one none, an empty one only its header.
    struct Case {
        NSIndexPath ip;
        CGFloat y;
    } cases[] = {{IP(0, 0), 22}, {IP(0, 2), 22 + 88}, {IP(1, 0), 22 + 132}, {IP(1, 4), 22 + 132 + 176},
                 {IP(3, 0), 22 + 132 + 220 + 22 + 22}, {IP(3, 39), 22 + 132 + 220 + 44 + 39 * 44}};
    for (const auto& c : cases) {
        CGRect r = table->rectForRowAtIndexPath(c.ip);
        EXPECT_EQ(r, CGRectMake(0, c.y, 320, 44)) << c.ip.section() << "." << c.ip.row();
        for (CGFloat dy : {0.0f, 21.5f, 43.9f})
            EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(100, r.origin.y + dy)), c.ip);
    }
    // Headers, the empty section and beyond the end have no row.
    for (CGFloat y : {0.0f, 21.0f, 22 + 132 + 220 + 1.0f, 22 + 132 + 220 + 23.0f, 22 + 132 + 220 + 44 + 40 * 44 + 1.0f})
        EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(100, y)), std::nullopt) << y;
    EXPECT_EQ(table->rectForRowAtIndexPath(IP(2, 0)), CGRectZero);
    EXPECT_EQ(table->rectForRowAtIndexPath(IP(9, 0)), CGRectZero);
    EXPECT_EQ(table->contentSize().height, 22 + 132 + 220 + 44 + 40 * 44);

    // Grouped: sections are inset groups with gaps, titles above them.
    makeTable(UITableViewStyleGrouped);
    CGRect first = table->rectForRowAtIndexPath(IP(0, 0));
    EXPECT_EQ(first, CGRectMake(10, 44, 300, 44));
    CGRect second = table->rectForRowAtIndexPath(IP(1, 0));
    EXPECT_EQ(second.origin.y, 44 + 132 + 10 + 10);
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(50, second.origin.y + 1)), IP(1, 0));
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(50, second.origin.y - 1)), std::nullopt);
}

TEST_F(TableViewTest, FarDownALongTableFramesStaySmallAndExact)
{
    source->rows.assign(365, 0);
    source->titles.assign(365, std::string("Day"));
    for (std::size_t i = 0; i < 100000; ++i) ++source->rows[i % 365];
    table->reloadData();
    NSIndexPath last(364, source->rows[364] - 1);
    double y = *table->exactYForRowAtIndexPath(last);
    EXPECT_EQ(y, 100000.0 * 44 + 365 * 22 - 44);
    table->setExactContentOffset(UIScrollOffset{0, y - 200});
    ASSERT_TRUE(table->cellForRowAtIndexPath(last));
    CGRect frame = table->cellForRowAtIndexPath(last)->frame();
    EXPECT_LT(std::fabs(frame.origin.y), 10000) << "placed relative to the content origin";
    EXPECT_EQ(double(frame.origin.y) + table->contentOriginY(), y);
    EXPECT_EQ(frame.origin.y - table->bounds().origin.y, 200);
    EXPECT_EQ(table->indexPathForRowAtExactY(y + 43.99), last);
    EXPECT_EQ(table->indexPathForRowAtExactY(y - 0.01), NSIndexPath(364, source->rows[364] - 2));
}

TEST_F(TableViewTest, AReloadAsksOnlyForTheVisibleRowsAndScrollingReusesTheirCells)
{
    // 440 points: the header of section 0, its 3 rows, section 1's 5 rows, and section 3's header
    // and first row partly (the empty section 2 only shows its header).
    std::set<NSIndexPath> expected{IP(0, 0), IP(0, 1), IP(0, 2), IP(1, 0), IP(1, 1), IP(1, 2), IP(1, 3), IP(1, 4), IP(3, 0)};
    EXPECT_EQ(std::set<NSIndexPath>(source->cellRequests.begin(), source->cellRequests.end()), expected);
    EXPECT_EQ(source->cellRequests.size(), expected.size());
    EXPECT_EQ(visibleSet(), expected);
    for (const auto& ip : expected) EXPECT_EQ(table->cellForRowAtIndexPath(ip)->frame(), table->rectForRowAtIndexPath(ip));

    // Scrolling down three rows: the cells of the rows that left serve the rows that came.
    std::set<UITableViewCell*> left;
    for (const auto& ip : {IP(0, 0), IP(0, 1)}) left.insert(table->cellForRowAtIndexPath(ip).get());
    std::size_t made = source->cellsMade.size();
    source->cellRequests.clear();
    table->setContentOffset(CGPointMake(0, 22 + 88));
    EXPECT_EQ(source->cellsMade.size(), made) << "no new cells: the pool had them";
    EXPECT_FALSE(source->cellRequests.empty());
    for (const auto& ip : source->cellRequests) {
        auto cell = table->cellForRowAtIndexPath(ip);
        EXPECT_TRUE(left.count(cell.get())) << ip.section() << "." << ip.row();
        EXPECT_EQ(cell->textLabel()->text(), "Row " + std::to_string(ip.section()) + "." + std::to_string(ip.row()));
    }
    EXPECT_FALSE(table->cellForRowAtIndexPath(IP(0, 0)));
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("id0"), nullptr) << "both pooled cells were handed out";

    // A reload asks the counts again and only the visible rows once more.
    int counts = source->countQuestions;
    source->cellRequests.clear();
    table->reloadData();
    EXPECT_EQ(source->countQuestions, counts + 1);
    EXPECT_EQ(std::set<NSIndexPath>(source->cellRequests.begin(), source->cellRequests.end()), visibleSet());
    EXPECT_EQ(source->cellRequests.size(), visibleSet().size());
}

TEST_F(TableViewTest, ThePoolIsKeyedByIdentifier)
{
    // Sections alternate between two identifiers; scrolling far hands out only matching cells.
    source->identifiers = 2;
    source->rows = {20, 20, 20, 20};
    table->reloadData();
    for (double y = 0; y < table->exactContentHeight() - 440; y += 37) {
        table->setExactContentOffset(UIScrollOffset{0, y});
        for (const auto& ip : table->indexPathsForVisibleRows())
            EXPECT_EQ(*table->cellForRowAtIndexPath(ip)->reuseIdentifier(), "id" + std::to_string(ip.section() % 2));
    }
    EXPECT_LT(source->cellsMade.size(), 30u) << "cells were reused, not made for every row";
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("other"), nullptr);
}

TEST_F(TableViewTest, PlainHeadersArePinnedWhileTheirSectionScrollsBeneath)
{
    // Into the middle of section 3: its header sits at the top of the visible area.
    double section3 = 22 + 132 + 220 + 22;
    table->setExactContentOffset(UIScrollOffset{0, section3 + 300});
    auto header = table->headerViewForSection(3);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame().origin.y, table->bounds().origin.y);
    EXPECT_EQ(header->frame().size.height, 22);
    // The row under the header is still there beneath it.
    EXPECT_TRUE(table->indexPathForRowAtPoint(CGPointMake(10, table->bounds().origin.y + 5)));

    // At the start the headers sit at their sections; the untitled section has none.
    table->setContentOffset(CGPointMake(0, 0));
    EXPECT_EQ(table->headerViewForSection(0)->frame().origin.y, 0);
    EXPECT_FALSE(table->headerViewForSection(1));
    EXPECT_EQ(table->headerViewForSection(2)->frame().origin.y, 22 + 132 + 220);

    // Near the end of section 0 its header is pushed up by the next section's start.
    table->setContentOffset(CGPointMake(0, 120));
    EXPECT_EQ(table->headerViewForSection(0)->frame().origin.y, 120);
    table->setContentOffset(CGPointMake(0, 140));
    EXPECT_EQ(table->headerViewForSection(0)->frame().origin.y, 22 + 132 - 22);

    // Grouped headers scroll with their section.
    makeTable(UITableViewStyleGrouped);
    table->setContentOffset(CGPointMake(0, 30));
    EXPECT_EQ(table->headerViewForSection(0)->frame().origin.y, 0);
}

TEST_F(TableViewTest, AClickSelectsOnReleaseAfterADelayedHighlightAndADragDoesNot)
{
    auto cell = table->cellForRowAtIndexPath(IP(1, 1));
    CGPoint p = centerOf(IP(1, 1));
    window->sendTouch(UITouchPhaseBegan, p, time);
    EXPECT_FALSE(cell->isHighlighted()) << "the highlight waits";
    advance(UITableView::kHighlightDelay + 0.02);
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_TRUE(cell->textLabel()->isHighlighted());
    EXPECT_TRUE(source->selections.empty());
    window->sendTouch(UITouchPhaseEnded, p, time + 0.2);
    time += 1;
    EXPECT_EQ(source->selections, std::vector<NSIndexPath>{IP(1, 1)});
    EXPECT_EQ(table->indexPathForSelectedRow(), IP(1, 1));
    EXPECT_TRUE(cell->isSelected());

    // A quick click selects too; the old selection goes.
    tap(centerOf(IP(0, 2)));
    EXPECT_EQ(table->indexPathForSelectedRow(), IP(0, 2));
    EXPECT_FALSE(cell->isSelected());

    // A vertical drag that starts on a row selects nothing and never lights it.
    source->selections.clear();
    auto other = table->cellForRowAtIndexPath(IP(1, 3));
    CGPoint q = centerOf(IP(1, 3));
    window->sendTouch(UITouchPhaseBegan, q, time);
    window->sendTouch(UITouchPhaseMoved, CGPointMake(q.x, q.y - 30), time + 0.03);
    advance(0.3);
    EXPECT_FALSE(other->isHighlighted());
    window->sendTouch(UITouchPhaseMoved, q, time + 0.4);
    window->sendTouch(UITouchPhaseEnded, q, time + 0.5);
    EXPECT_TRUE(source->selections.empty());

    // Deselecting animated fades the selection background out (once the keys' highlight, which
    // the click left on the row, is elsewhere).
    auto selected = table->cellForRowAtIndexPath(IP(0, 2));
    EXPECT_EQ(table->indexPathForHighlightedRow(), IP(0, 2));
    table->highlightRowForKeyboard(std::nullopt);
    table->deselectRowAtIndexPath(IP(0, 2), true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    advance(0.1);
    double alpha = selected->selectedBackgroundView()->presentationAlpha();
    EXPECT_GT(alpha, 0.05);
    EXPECT_LT(alpha, 0.95);
    settle();
    EXPECT_EQ(selected->selectedBackgroundView()->presentationAlpha(), 0);
}

TEST_F(TableViewTest, EditingShowsTheDeleteControlThenTheConfirmationThenCommits)
{
    auto cell = table->cellForRowAtIndexPath(IP(1, 2));
    window->layoutIfNeeded();
    CGFloat restingWidth = cell->contentView()->frame().size.width;
    table->setEditing(true, true);
    settle();
    EXPECT_EQ(cell->contentView()->frame().origin.x, 32);
    EXPECT_EQ(cell->editingControl()->alpha(), 1);
    EXPECT_EQ(cell->reorderControl()->alpha(), 0) << "the data source cannot move rows";
    EXPECT_FALSE(cell->showingDeleteConfirmation());

    // Tapping a row while editing selects nothing.
    tap(centerOf(IP(1, 0)));
    EXPECT_TRUE(source->selections.empty());

    // The red control shows the confirmation; the content narrows for the button.
    ASSERT_TRUE(window->hitTest(windowPointOf(cell->editingControl()), nullptr) == cell->editingControl());
    tap(windowPointOf(cell->editingControl()));
    settle();
    EXPECT_TRUE(cell->showingDeleteConfirmation());
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), IP(1, 2));
    ASSERT_FALSE(cell->editingControl()->subviews().empty());
    CGAffineTransform turned = cell->editingControl()->subviews().front()->transform();
    EXPECT_NEAR(std::atan2(turned.b, turned.a), M_PI / 2, 1e-3) << "the control's bar stands upright";
    EXPECT_LT(cell->contentView()->frame().size.width, restingWidth - 32 - 50);
    EXPECT_EQ(cell->deleteConfirmationButton()->alpha(), 1);

    // A tap elsewhere only hides it.
    CGPoint deleteButton = windowPointOf(cell->deleteConfirmationButton());
    tap(centerOf(IP(0, 0)));
    settle();
    EXPECT_FALSE(cell->showingDeleteConfirmation());
    EXPECT_TRUE(source->commitsMade.empty());
    EXPECT_TRUE(source->selections.empty());
    EXPECT_NE(window->hitTest(deleteButton, nullptr), cell->deleteConfirmationButton()) << "a hidden Delete takes no tap";

    // Again, and Delete commits that row.
    tap(windowPointOf(cell->editingControl()));
    settle();
    ASSERT_TRUE(window->hitTest(windowPointOf(cell->deleteConfirmationButton()), nullptr) == cell->deleteConfirmationButton());
    tap(windowPointOf(cell->deleteConfirmationButton()));
    EXPECT_EQ(source->commitsMade, std::vector<NSIndexPath>{IP(1, 2)});
    settle();
    EXPECT_EQ(table->numberOfRowsInSection(1), 4u);
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());

    // Leaving editing slides the rows back.
    table->setEditing(false, false);
    window->layoutIfNeeded();
    for (const auto& c : table->visibleCells()) EXPECT_EQ(c->contentView()->frame().origin.x, 0);
}

TEST_F(TableViewTest, ReorderControlsOnlyForADataSourceThatMovesRowsAndNoDeleteControlWithoutCommits)
{
    // A grip shows only when the data source both moves rows and lets this one move: a grip
    // that moves nothing would only scroll the table when dragged.
    struct Case {
        bool moves, movable, grip;
    };
    for (Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << "moves " << c.moves << ", movable " << c.movable);
        source->moves = c.moves;
        source->movable = c.movable;
        table->setEditing(false, false);
        table->reloadData();
        table->setEditing(true, false);
        window->layoutIfNeeded();
        EXPECT_EQ(table->cellForRowAtIndexPath(IP(0, 0))->reorderControl()->alpha(), c.grip ? 1 : 0);
        // Rows that come into view in editing mode are made the same way.
        table->reloadData();
        window->layoutIfNeeded();
        EXPECT_EQ(table->cellForRowAtIndexPath(IP(0, 1))->reorderControl()->alpha(), c.grip ? 1 : 0);
    }
    source->moves = source->movable = true;
    auto readOnly = std::make_shared<ReadOnlySource>(source);
    table->setDataSource(readOnly);
    table->setEditing(false, false);
    table->reloadData();
    table->setEditing(true, false);
    window->layoutIfNeeded();
    auto cell = table->cellForRowAtIndexPath(IP(0, 0));
    EXPECT_EQ(cell->reorderControl()->alpha(), 1);
    EXPECT_EQ(cell->editingControl()->alpha(), 0);
    EXPECT_EQ(cell->contentView()->frame().origin.x, 0);
    table->showDeleteConfirmationForRowAtIndexPath(IP(0, 0), false);
    EXPECT_FALSE(table->indexPathForDeleteConfirmation()) << "nothing to commit a deletion to";
}

TEST_F(TableViewTest, ASwipeAcrossARowShowsItsConfirmationOneAtATime)
{
    auto first = table->cellForRowAtIndexPath(IP(1, 1));
    CGPoint p = centerOf(IP(1, 1));
    drag(p, CGPointMake(p.x - 120, p.y + 4));
    EXPECT_TRUE(first->showingDeleteConfirmation());
    EXPECT_TRUE(source->selections.empty());
    window->layoutIfNeeded();
    EXPECT_EQ(first->deleteConfirmationButton()->alpha(), 1);

    // A press elsewhere hides it; a swipe on another row moves it there.
    CGPoint q = centerOf(IP(1, 3));
    tap(q);
    EXPECT_FALSE(first->showingDeleteConfirmation());
    EXPECT_TRUE(source->selections.empty()) << "the press that hides it selects nothing";
    drag(q, CGPointMake(q.x + 100, q.y));
    auto second = table->cellForRowAtIndexPath(IP(1, 3));
    EXPECT_TRUE(second->showingDeleteConfirmation());
    table->becomeFirstResponder();
    window->sendKey(key(UIKey::Escape));
    EXPECT_FALSE(second->showingDeleteConfirmation());

    // Dragging the list away hides one too.
    drag(q, CGPointMake(q.x - 100, q.y));
    ASSERT_TRUE(second->showingDeleteConfirmation());
    CGPoint low = centerOf(IP(1, 4));
    window->sendTouch(UITouchPhaseBegan, low, time);
    EXPECT_FALSE(second->showingDeleteConfirmation()) << "the press itself hides it";
    for (int i = 1; i <= 5; ++i) window->sendTouch(UITouchPhaseMoved, CGPointMake(low.x, low.y - 20 * i), time + 0.02 * i);
    window->sendTouch(UITouchPhaseEnded, CGPointMake(low.x, low.y - 100), time + 0.2);
    time += 1;
    EXPECT_GT(table->exactContentOffset().y, 50) << "the drag scrolled";
    EXPECT_TRUE(source->selections.empty());
    settle();
    table->setContentOffset(CGPointMake(0, 0));

    // A touchpad's horizontal two-finger scroll over a row.
    window->sendScroll(centerOf(IP(0, 1)), CGPointMake(20, 1), true);
    window->sendScroll(centerOf(IP(0, 1)), CGPointMake(20, 0), true);
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), IP(0, 1));
    // Only one row shows it.
    window->sendScroll(centerOf(IP(0, 2)), CGPointMake(40, 0), true);
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), IP(0, 2));
    EXPECT_FALSE(table->cellForRowAtIndexPath(IP(0, 1))->showingDeleteConfirmation());

    // The reverse scroll puts it away (a turn of direction starts the count afresh), and shows none.
    window->sendScroll(centerOf(IP(0, 2)), CGPointMake(20, 0), true);
    window->sendScroll(centerOf(IP(0, 2)), CGPointMake(-20, 0), true);
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), IP(0, 2)) << "not yet a swipe back";
    window->sendScroll(centerOf(IP(0, 2)), CGPointMake(-20, 0), true);
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    EXPECT_FALSE(table->cellForRowAtIndexPath(IP(0, 2))->showingDeleteConfirmation());
    window->sendScroll(centerOf(IP(0, 3)), CGPointMake(-40, 0), true);
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());

    // A vertical scroll puts it away too; a swipe brings it back.
    window->sendScroll(centerOf(IP(0, 2)), CGPointMake(40, 0), true);
    ASSERT_EQ(table->indexPathForDeleteConfirmation(), IP(0, 2));
    window->sendScroll(centerOf(IP(0, 2)), CGPointMake(0, 3), true);
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    window->sendScroll(centerOf(IP(0, 2)), CGPointMake(0, -3), true);
    window->sendScroll(centerOf(IP(0, 2)), CGPointMake(40, 0), true);
    ASSERT_EQ(table->indexPathForDeleteConfirmation(), IP(0, 2));

    // The confirmation's Delete commits the swiped row.
    window->layoutIfNeeded();
    tap(windowPointOf(table->cellForRowAtIndexPath(IP(0, 2))->deleteConfirmationButton()));
    EXPECT_EQ(source->commitsMade, std::vector<NSIndexPath>{IP(0, 2)});
}

TEST_F(TableViewTest, ShowingARowsDeleteTakesTheHighlightThereSoReturnConfirmsTheRowThatLooksChosen)
{
    struct Case {
        const char* how;
        std::function<void(const NSIndexPath&)> show;
    };
    const Case cases[] = {
        {"a drag", [&](const NSIndexPath& ip) {
             CGPoint p = centerOf(ip);
             drag(p, CGPointMake(p.x - 120, p.y));
         }},
        {"a touchpad's sideways scroll", [&](const NSIndexPath& ip) {
             window->sendScroll(centerOf(ip), CGPointMake(20, 0), true);
             window->sendScroll(centerOf(ip), CGPointMake(20, 0), true);
         }},
        {"the editing control", [&](const NSIndexPath& ip) {
             table->setEditing(true, false);
             window->layoutIfNeeded();
             tap(windowPointOf(table->cellForRowAtIndexPath(ip)->editingControl()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        source->commitsMade.clear();
        table->setEditing(false, false);
        table->becomeFirstResponder();
        table->highlightRowForKeyboard(IP(0, 0));
        c.show(IP(1, 2));
        ASSERT_EQ(table->indexPathForDeleteConfirmation(), IP(1, 2));
        EXPECT_EQ(table->indexPathForHighlightedRow(), IP(1, 2));
        EXPECT_TRUE(table->cellForRowAtIndexPath(IP(1, 2))->isHighlighted());
        EXPECT_FALSE(table->cellForRowAtIndexPath(IP(0, 0))->isHighlighted());
        window->sendKey(key(UIKey::Return));
        EXPECT_EQ(source->commitsMade, std::vector<NSIndexPath>{IP(1, 2)});
    }
}

TEST_F(TableViewTest, APressAnywhereButDeleteHidesTheConfirmationAndOnlyOutsideTheTableDoesMore)
{
    // A button of the window below the table, holding the focus before the confirmation shows.
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(0, 444, 320, 36));
    int fired = 0;
    button->addHandler([&](UIControl&) { ++fired; }, UIControlEventTouchUpInside);
    window->addSubview(button);
    table->cellForRowAtIndexPath(IP(0, 2))->setAccessoryType(UITableViewCellAccessoryDetailDisclosureButton);
    window->layoutIfNeeded();
    auto accessory = windowPointOf(table->cellForRowAtIndexPath(IP(0, 2))->accessoryView());
    ASSERT_TRUE(window->hitTest(accessory, nullptr)->isDescendantOfView(table->cellForRowAtIndexPath(IP(0, 2)).get()));

    enum Shown { BySwipe, ByTouchpad, ByEditingControl };
    struct Case {
        const char* name;
        Shown shown;
        std::function<CGPoint()> press;
        int fires;  // the button's actions the press sends
    } cases[] = {
        {"another row's accessory button", BySwipe, [&] { return accessory; }, 0},
        {"the confirmed row away from Delete", BySwipe, [&] { return centerOf(IP(0, 1)); }, 0},
        {"a header", ByTouchpad, [&] { return CGPointMake(100, 10); }, 0},
        {"another row's delete control", ByEditingControl,
         [&] { return windowPointOf(table->cellForRowAtIndexPath(IP(0, 0))->editingControl()); }, 0},
        {"a button outside the table", BySwipe, [&] { return CGPointMake(160, 462); }, 1},
        {"outside, shown by the touchpad", ByTouchpad, [&] { return CGPointMake(160, 462); }, 1},
        {"outside, in editing mode", ByEditingControl, [&] { return CGPointMake(160, 462); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fired = 0;
        source->selections.clear();
        source->accessoryTaps.clear();
        table->setEditing(c.shown == ByEditingControl, false);
        window->layoutIfNeeded();
        ASSERT_TRUE(button->becomeFirstResponder());
        CGPoint row = centerOf(IP(0, 1));
        switch (c.shown) {
        case BySwipe: drag(row, CGPointMake(row.x - 120, row.y)); break;
        case ByTouchpad: window->sendScroll(row, CGPointMake(40, 0), true); break;
        case ByEditingControl: tap(windowPointOf(table->cellForRowAtIndexPath(IP(0, 1))->editingControl())); break;
        }
        ASSERT_EQ(table->indexPathForDeleteConfirmation(), IP(0, 1));
        EXPECT_TRUE(table->isFirstResponder()) << "showing it takes the focus, for Escape and the next press";
        settle();
        tap(c.press());
        settle();
        EXPECT_FALSE(table->indexPathForDeleteConfirmation());
        EXPECT_FALSE(table->cellForRowAtIndexPath(IP(0, 1))->showingDeleteConfirmation());
        EXPECT_EQ(fired, c.fires);
        EXPECT_TRUE(source->selections.empty());
        EXPECT_TRUE(source->accessoryTaps.empty());
        EXPECT_TRUE(source->commitsMade.empty());
    }
    // With nothing to put away, presses do their jobs again.
    table->setEditing(false, false);
    settle();
    fired = 0;
    tap(accessory);
    EXPECT_EQ(source->accessoryTaps, std::vector<NSIndexPath>{IP(0, 2)});
    tap(CGPointMake(160, 462));
    EXPECT_EQ(fired, 1);
}

TEST_F(TableViewTest, TheKeyboardMovesTheHighlightSelectsAndDeletes)
{
    ASSERT_TRUE(table->becomeFirstResponder());
    EXPECT_EQ(table->indexPathForHighlightedRow(), IP(0, 0)) << "the focus shows where the keys act";
    for (int i = 0; i < 3; ++i) window->sendKey(key(UIKey::Down));
    EXPECT_EQ(table->indexPathForHighlightedRow(), IP(1, 0)) << "across the section boundary";
    EXPECT_TRUE(table->cellForRowAtIndexPath(IP(1, 0))->isHighlighted());
    window->sendKey(key(UIKey::Up));
    EXPECT_EQ(table->indexPathForHighlightedRow(), IP(0, 2));
    EXPECT_FALSE(table->cellForRowAtIndexPath(IP(1, 0))->isHighlighted());
    window->sendKey(key(UIKey::Return));
    EXPECT_EQ(source->selections, std::vector<NSIndexPath>{IP(0, 2)});

    // Down past the visible rows scrolls the highlighted one into view, over the empty section.
    for (int i = 0; i < 12; ++i) window->sendKey(key(UIKey::Down));
    EXPECT_EQ(table->indexPathForHighlightedRow(), IP(3, 6));
    settle();
    CGRect r = table->rectForRowAtIndexPath(IP(3, 6));
    EXPECT_LE(CGRectGetMaxY(r), CGRectGetMaxY(table->bounds()));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IP(3, 6))->isHighlighted());

    // Delete asks, Escape cancels, Backspace asks again and Return confirms.
    window->sendKey(key(UIKey::Delete));
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), IP(3, 6));
    window->sendKey(key(UIKey::Escape));
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    EXPECT_TRUE(source->commitsMade.empty());
    window->sendKey(key(UIKey::Backspace));
    window->sendKey(key(UIKey::Return));
    EXPECT_EQ(source->commitsMade, std::vector<NSIndexPath>{IP(3, 6)});
    EXPECT_EQ(table->numberOfRowsInSection(3), 39u);
    // The highlight stays in its place, on the row that moved up: the next Delete takes that one.
    settle();
    EXPECT_EQ(table->indexPathForHighlightedRow(), IP(3, 6));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IP(3, 6))->isHighlighted());
    window->sendKey(key(UIKey::Delete));
    window->sendKey(key(UIKey::Return));
    EXPECT_EQ(source->commitsMade.back(), IP(3, 6));
    EXPECT_EQ(table->numberOfRowsInSection(3), 38u);

    // Without deletions the Delete key does nothing.
    auto readOnly = std::make_shared<ReadOnlySource>(source);
    table->setDataSource(readOnly);
    window->sendKey(key(UIKey::Delete));
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
}

TEST_F(TableViewTest, ARowScrolledIntoViewClearsWhatTheInsetsAndThePinnedHeaderCover)
{
    // A bar of 40 points over the table's top and one of 30 over its bottom, as a find bar or a
    // notice takes. Rows {3, 5, 0, 40}, 44 points each; section 3's header is pinned at the top.
    table->setContentInset(UIEdgeInsetsMake(40, 0, 30, 0));
    struct Case {
        NSIndexPath row;
        CGFloat startOffset;
    };
    const Case cases[] = {
        {IP(3, 10), 800},   // above the shown part: comes down below the bar and the header
        {IP(3, 10), 300},   // below it: comes up above the bottom bar
        {IP(0, 0), 200},    // the first row: the offset goes to the top, the inset's room shown
        {IP(3, 39), 0},     // the last row: the offset goes to the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row.section() << "/" << c.row.row() << " from " << c.startOffset);
        table->setContentOffset(CGPointMake(0, c.startOffset));
        table->scrollToRowAtIndexPath(c.row, UITableViewScrollPositionNone, false);
        window->layoutIfNeeded();
        CGRect rect = table->rectForRowAtIndexPath(c.row);
        EXPECT_GE(CGRectGetMinY(rect), table->bounds().origin.y + 40);
        EXPECT_LE(CGRectGetMaxY(rect), CGRectGetMaxY(table->bounds()) - 30);
        for (const auto& header : table->visibleHeaderViews())
            EXPECT_FALSE(CGRectIntersectsRect(CGRectInset(header->frame(), 0, 0.5), rect)) << "under a header";
        // Already in view: the offset stays.
        CGFloat offset = table->contentOffset().y;
        table->scrollToRowAtIndexPath(c.row, UITableViewScrollPositionNone, false);
        EXPECT_EQ(table->contentOffset().y, offset);
    }
}

TEST_F(TableViewTest, NearItsRightEdgeTheIndicatorBecomesAScrollbarToDragAndATrackToClick)
{
    // Rows {3, 5, 0, 40}: 48 rows and three headers in a 440-point table.
    auto at = [&](CGFloat x, CGFloat y) { return table->convertPointToView(CGPointMake(x, table->bounds().origin.y + y), nullptr); };
    auto offset = [&] { return table->exactContentOffset().y; };
    double range = table->maximumContentOffset().y - table->minimumContentOffset().y;
    ASSERT_GT(range, 1000);

    // Away from the edge nothing shows; near it, the scrollbar, and it stays.
    window->sendPointerMotion(at(200, 200));
    EXPECT_FALSE(table->isScrollbarShown());
    window->sendPointerMotion(at(312, 200));
    ASSERT_TRUE(table->isScrollbarShown());
    CGRect track = table->scrollbarTrackRect(), thumb = table->scrollbarThumbRect();
    EXPECT_GE(thumb.size.width, 8) << "wide enough to take with the pointer";
    EXPECT_NEAR(CGRectGetMaxX(track), 318, 0.5);
    EXPECT_NEAR(track.size.height, 440 - 4 - 3, 1);
    EXPECT_NEAR(thumb.size.height, track.size.height * 440 / (440 + range), 1);
    EXPECT_EQ(CGRectGetMinY(thumb), CGRectGetMinY(track));
    advance(2);
    EXPECT_TRUE(table->isScrollbarShown());
    EXPECT_EQ(table->verticalScrollIndicator()->alpha(), 1) << "no fade while the pointer is near";

    // The thumb dragged halfway along its travel scrolls halfway; no row is pressed or selected.
    double travel = track.size.height - thumb.size.height;
    CGPoint grab = at(314, CGRectGetMidY(thumb) - table->bounds().origin.y);
    drag(grab, CGPointMake(grab.x - 30, grab.y + static_cast<CGFloat>(travel / 2)));
    EXPECT_NEAR(offset(), range / 2, range / 100);
    EXPECT_TRUE(source->selections.empty());
    // Released away from the bar: it fades as the indicator does.
    EXPECT_FALSE(table->isScrollbarShown());
    settle();
    EXPECT_EQ(table->verticalScrollIndicator()->alpha(), 0);

    // A click on the track below the thumb pages down, above it up (a page: the height less a line).
    struct Click {
        CGFloat y;
        double by;
    };
    double page = 440 - UIScrollView::kLineHeight;
    for (const Click& c : {Click{430, page}, Click{430, page}, Click{8, -page}}) {
        window->sendPointerMotion(at(314, c.y));
        ASSERT_TRUE(table->isScrollbarShown());
        double before = offset();
        tap(at(314, c.y));
        settle();
        EXPECT_NEAR(offset(), before + c.by, 1) << "at " << c.y;
    }
    EXPECT_TRUE(source->selections.empty());

    // A row's Delete confirmation reaches the right edge: while it shows, a press there is its.
    table->setContentOffset(CGPointMake(0, 0));
    CGPoint row = centerOf(IP(1, 1));
    drag(row, CGPointMake(row.x - 120, row.y));
    ASSERT_EQ(table->indexPathForDeleteConfirmation(), IP(1, 1));
    window->layoutIfNeeded();
    CGRect button = table->cellForRowAtIndexPath(IP(1, 1))->deleteConfirmationButton()->frame();
    CGPoint buttonEnd = table->cellForRowAtIndexPath(IP(1, 1))->convertPointToView(
        CGPointMake(CGRectGetMaxX(button) - 2, CGRectGetMidY(button)), nullptr);
    ASSERT_GT(buttonEnd.x, 302) << "the button's end is near the edge";
    window->sendPointerMotion(buttonEnd);
    tap(buttonEnd);
    EXPECT_EQ(source->commitsMade, std::vector<NSIndexPath>{IP(1, 1)});
    settle();

    // The pointer leaving the window takes it away; a table whose rows fit offers none.
    window->sendPointerMotion(std::nullopt);
    EXPECT_FALSE(table->isScrollbarShown());
    source->rows = {3};
    table->reloadData();
    window->sendPointerMotion(at(314, 100));
    EXPECT_FALSE(table->isScrollbarShown());
    tap(at(314, 66));
    EXPECT_EQ(source->selections, std::vector<NSIndexPath>{IP(0, 1)}) << "the row's own edge, a click like any";
}

TEST_F(TableViewTest, PageHomeAndEndMoveTheHighlightAndScrollItIntoView)
{
    // Rows {3, 5, 0, 40}; a page is the nine rows that fit in 440 points less one. Each key
    // starts from where the one before left the highlight, and the next Down goes on from there.
    struct Step {
        UIKey::Code code;
        NSIndexPath expected;
    };
    ASSERT_TRUE(table->becomeFirstResponder());
    for (Step step : {Step{UIKey::PageDown, IP(3, 1)},  // across both section ends, over the empty one
                      Step{UIKey::Down, IP(3, 2)},
                      Step{UIKey::PageUp, IP(0, 1)},
                      Step{UIKey::End, IP(3, 39)},
                      Step{UIKey::PageDown, IP(3, 39)},  // stays on the last row
                      Step{UIKey::PageUp, IP(3, 30)},
                      Step{UIKey::Up, IP(3, 29)},
                      Step{UIKey::Home, IP(0, 0)},
                      Step{UIKey::PageUp, IP(0, 0)}}) {
        SCOPED_TRACE(testing::Message() << "key " << int(step.code));
        window->sendKey(key(step.code));
        settle();
        ASSERT_EQ(table->indexPathForHighlightedRow(), step.expected);
        CGRect r = table->rectForRowAtIndexPath(step.expected);
        EXPECT_GE(r.origin.y, table->bounds().origin.y - 0.5f);
        EXPECT_LE(CGRectGetMaxY(r), CGRectGetMaxY(table->bounds()) + 0.5f);
        EXPECT_TRUE(table->cellForRowAtIndexPath(step.expected)->isHighlighted());
    }
    EXPECT_EQ(table->contentOffset().y, 0) << "Home shows the top, the first header too";
    window->sendKey(key(UIKey::Return));
    EXPECT_EQ(source->selections, std::vector<NSIndexPath>{IP(0, 0)});
}

TEST_F(TableViewTest, AReloadKeepsTheHighlightOnItsRowOrTheNearestOne)
{
    struct Case {
        const char* name;
        NSIndexPath highlighted;
        std::vector<std::size_t> rowsAfter;
        std::optional<NSIndexPath> expected;
    };
    const std::vector<Case> cases = {
        {"same counts", IP(3, 10), {3, 5, 0, 40}, IP(3, 10)},
        {"its section shrank", IP(3, 10), {3, 5, 0, 4}, IP(3, 3)},
        {"its section went", IP(3, 10), {3, 5}, IP(1, 4)},
        {"its section emptied: the next row", IP(1, 2), {3, 0, 0, 40}, IP(3, 0)},
        {"its section emptied, none after: the row before", IP(3, 2), {3, 5, 0, 0}, IP(1, 4)},
        {"no rows left", IP(0, 1), {0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source->rows = {3, 5, 0, 40};
        table->reloadData();
        table->highlightRowForKeyboard(c.highlighted);
        source->rows = c.rowsAfter;
        table->reloadData();
        window->layoutIfNeeded();
        EXPECT_EQ(table->indexPathForHighlightedRow(), c.expected);
        if (auto cell = c.expected ? table->cellForRowAtIndexPath(*c.expected) : nullptr) {
            EXPECT_TRUE(cell->isHighlighted());
        }
    }
    // A focused table whose rows come back highlights its first one, so Return acts at once.
    table->becomeFirstResponder();
    source->rows = {0, 2};
    table->reloadData();
    EXPECT_EQ(table->indexPathForHighlightedRow(), IP(1, 0));
}

TEST_F(TableViewTest, FocusByTheKeyboardHighlightsTheFirstVisibleRowButAPressOnlyItsOwn)
{
    table->setContentOffset(CGPointMake(0, 400));
    window->layoutIfNeeded();
    auto firstVisible = table->indexPathsForVisibleRows().front();
    ASSERT_TRUE(table->becomeFirstResponder());
    EXPECT_EQ(table->indexPathForHighlightedRow(), firstVisible);

    table->resignFirstResponder();
    table->highlightRowForKeyboard(std::nullopt);
    CGPoint p = centerOf(IP(3, 8));
    window->sendTouch(UITouchPhaseBegan, p, time);
    EXPECT_TRUE(table->isFirstResponder());
    EXPECT_EQ(table->indexPathForHighlightedRow(), std::nullopt) << "the press does not light another row";
    window->sendTouch(UITouchPhaseEnded, p, time + 0.2);
    EXPECT_EQ(source->selections, std::vector<NSIndexPath>{IP(3, 8)});
    EXPECT_EQ(table->indexPathForHighlightedRow(), IP(3, 8)) << "the keys go on from the chosen row";
}

TEST_F(TableViewTest, AScreenReaderFindsOneFocusedObjectTheHighlightedRowElseTheList)
{
    auto focusedOnes = [&] {
        std::vector<std::string> focused;
        if (table->accessibilityDescription().states & UIAccessibilityStateFocused) focused.push_back("list");
        for (auto& cell : table->visibleCells()) {
            auto states = cell->accessibilityDescription().states;
            EXPECT_TRUE(states & UIAccessibilityStateFocusable) << "every row takes the focus by the keys";
            if (states & UIAccessibilityStateFocused) focused.push_back(cell->textLabel()->text());
        }
        return focused;
    };
    window->layoutIfNeeded();
    EXPECT_EQ(focusedOnes(), std::vector<std::string>{});
    ASSERT_TRUE(table->becomeFirstResponder());
    auto row = table->indexPathForHighlightedRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(focusedOnes(), std::vector<std::string>{table->cellForRowAtIndexPath(*row)->textLabel()->text()});
    table->highlightRowForKeyboard(std::nullopt);
    EXPECT_EQ(focusedOnes(), std::vector<std::string>{"list"}) << "no row is lit: the list has the focus";
}

TEST_F(TableViewTest, AScreenReaderCountsEveryRowAndHeaderMakingThoseOutOfSightOnlyWhenAsked)
{
    window->layoutIfNeeded();
    // Every header and row, in order: the ones on screen are their own views, the others
    // elements named as their cells would be.
    ASSERT_EQ(table->accessibilityChildCount(), std::optional<std::size_t>{51});
    std::vector<std::string> expected{"Zero", "Row 0.0", "Row 0.1", "Row 0.2"};
    for (int row = 0; row < 5; ++row) expected.push_back("Row 1." + std::to_string(row));
    expected.push_back("Two");
    expected.push_back("Three");
    for (int row = 0; row < 40; ++row) expected.push_back("Row 3." + std::to_string(row));
    auto visible = table->accessibilityChildren();
    std::vector<std::string> names;
    std::size_t onScreen = 0;
    for (std::size_t i = 0; i < 51; ++i) {
        auto child = table->accessibilityChildAtIndex(i);
        ASSERT_TRUE(child) << i;
        auto d = child->accessibilityDescription();
        names.push_back(d.name);
        EXPECT_EQ(d.role, d.name.starts_with("Row") ? UIAccessibilityRole::ListItem : UIAccessibilityRole::Header) << d.name;
        EXPECT_EQ(child->accessibilityContainer(), table) << d.name;
        EXPECT_EQ(table->accessibilityIndexOfChild(*child), std::optional<std::size_t>{i}) << d.name;
        bool shown = std::find(visible.begin(), visible.end(), child) != visible.end();
        onScreen += shown;
        // One out of sight is placed where it would be drawn: below the window.
        if (!shown) {
            EXPECT_GE(table->convertRectToView(child->frame(), nullptr).origin.y, 440) << d.name;
        }
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(onScreen, visible.size());
    EXPECT_FALSE(table->accessibilityChildAtIndex(51));
    // The rows on screen keep their cells; the cells made to name the others went back to the pool.
    auto before = table->visibleCells();
    auto made = source->cellsMade.size();
    for (std::size_t i = 20; i < 51; ++i) table->accessibilityChildAtIndex(i)->accessibilityDescription();
    EXPECT_EQ(table->visibleCells(), before);
    EXPECT_LE(source->cellsMade.size(), made + 1);

    // The selection is the highlighted row, else the selected one.
    EXPECT_EQ(table->accessibilitySelectedChildIndexes(), std::vector<std::size_t>{});
    table->selectRowAtIndexPath(IP(3, 30), false, UITableViewScrollPositionNone);
    EXPECT_EQ(table->accessibilitySelectedChildIndexes(), std::vector<std::size_t>{41});
    EXPECT_TRUE(table->accessibilityChildAtIndex(41)->accessibilityDescription().states & UIAccessibilityStateSelected);
    table->highlightRowForKeyboard(IP(1, 2));
    EXPECT_EQ(table->accessibilitySelectedChildIndexes(), std::vector<std::size_t>{6});

    // A long list is counted without a view or a cell for its rows; those asked for one by one
    // are let go but the last few.
    source->rows.assign(365, 274);
    source->titles.assign(365, "Day");
    table->reloadData();
    window->layoutIfNeeded();
    auto requests = source->cellRequests.size();
    EXPECT_EQ(table->accessibilityChildCount(), std::optional<std::size_t>{365 * 275});
    EXPECT_EQ(source->cellRequests.size(), requests) << "counting asks for no cell";
    std::vector<std::weak_ptr<UIView>> asked;
    for (std::size_t i = 1000; i < 3000; ++i) asked.push_back(table->accessibilityChildAtIndex(i));
    EXPECT_EQ(source->cellRequests.size(), requests) << "a role asks for no cell either";
    std::size_t alive = 0;
    for (const auto& weak : asked) alive += !weak.expired();
    EXPECT_LE(alive, 64u);
    auto last = table->accessibilityChildAtIndex(365 * 275 - 1);
    EXPECT_EQ(last->accessibilityDescription().name, "Row 364.273");
}

TEST_F(TableViewTest, ADeletedRowSlidesLeftWhileTheRowsBelowMoveUp)
{
    auto gone = table->cellForRowAtIndexPath(IP(1, 1));
    auto below = table->cellForRowAtIndexPath(IP(1, 2));
    CGRect belowBefore = below->frame();
    int counts = source->countQuestions;
    source->rows[1] = 4;
    table->deleteRowsAtIndexPaths({IP(1, 1)}, UITableViewRowAnimationLeft);
    EXPECT_EQ(source->countQuestions, counts + 1) << "the counts were asked again";
    EXPECT_EQ(table->numberOfRowsInSection(1), 4u);

    window->layoutIfNeeded();
    advance(0.15);
    window->layoutIfNeeded();  // as each frame's render does: the slide goes on
    EXPECT_EQ(gone->superview(), table) << "the deleted row stays while it slides out";
    EXPECT_LT(gone->presentationFrame().origin.x, -20);
    CGFloat midY = below->presentationFrame().origin.y;
    EXPECT_LT(midY, belowBefore.origin.y - 5);
    EXPECT_GT(midY, belowBefore.origin.y - 39);
    settle();
    EXPECT_EQ(gone->superview(), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath(IP(1, 1)), below);
    for (const auto& ip : table->indexPathsForVisibleRows())
        EXPECT_EQ(table->cellForRowAtIndexPath(ip)->presentationFrame(), table->rectForRowAtIndexPath(ip));
    EXPECT_EQ(table->cellForRowAtIndexPath(IP(1, 3))->textLabel()->text(), "Row 1.4") << "cells keep their content";
}

TEST_F(TableViewTest, ADeletedSectionSlidesOutWithItsHeader)
{
    auto header = table->headerViewForSection(0);
    auto row = table->cellForRowAtIndexPath(IP(0, 1));
    auto next = table->cellForRowAtIndexPath(IP(1, 0));
    source->rows.erase(source->rows.begin());
    source->titles.erase(source->titles.begin());
    table->deleteSections({0}, UITableViewRowAnimationLeft);
    window->layoutIfNeeded();
    advance(0.15);
    window->layoutIfNeeded();
    EXPECT_LT(header->presentationFrame().origin.x, -20);
    EXPECT_GT(next->presentationFrame().origin.y, 5) << "the rows below are still on their way up";
    EXPECT_LT(row->presentationFrame().origin.x, -20);
    settle();
    EXPECT_EQ(header->superview(), nullptr);
    EXPECT_EQ(table->numberOfSections(), 3u);
    EXPECT_EQ(table->cellForRowAtIndexPath(IP(0, 0)), next);
    EXPECT_EQ(next->frame(), CGRectMake(0, 0, 320, 44)) << "the untitled section is now at the top";
    EXPECT_EQ(table->headerViewForSection(1)->frame().origin.y, 220);
    for (const auto& ip : table->indexPathsForVisibleRows())
        EXPECT_EQ(table->cellForRowAtIndexPath(ip)->frame(), table->rectForRowAtIndexPath(ip));
}

TEST_F(TableViewTest, TopBottomAndMiddleMoveDeletedRowsWithinTheRoomTheyLeave)
{
    // Halfway through (the ease in and out is at half then), the room a run of deleted rows
    // leaves is half closed from its bottom, the rows below have moved up to it, and the deleted
    // views have moved by their share of the run's height: Top up by all of it, Bottom down by
    // all of it, Middle up by half, so that the middle stays in view.
    struct Case {
        const char* name;
        UITableViewRowAnimation animation;
        bool section;  // section 0 (header and three rows), else row 1.1
        CGFloat shift;  // of the deleted views at the end, in the run's heights
    } cases[] = {
        {"top", UITableViewRowAnimationTop, false, -1},
        {"bottom", UITableViewRowAnimationBottom, false, 1},
        {"middle", UITableViewRowAnimationMiddle, false, -0.5f},
        {"a section, top", UITableViewRowAnimationTop, true, -1},
        {"a section, middle", UITableViewRowAnimationMiddle, true, -0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source->rows = {3, 5, 0, 40};
        source->titles = {"Zero", std::nullopt, "Two", "Three"};
        table->reloadData();
        window->layoutIfNeeded();
        std::vector<std::shared_ptr<UIView>> leaving;
        CGRect run;
        std::shared_ptr<UITableViewCell> below;
        if (c.section) {
            leaving = {table->headerViewForSection(0)};
            for (std::size_t r = 0; r < 3; ++r) leaving.push_back(table->cellForRowAtIndexPath(IP(0, r)));
            run = table->rectForSection(0);
            below = table->cellForRowAtIndexPath(IP(1, 0));
        } else {
            leaving = {table->cellForRowAtIndexPath(IP(1, 1))};
            run = table->rectForRowAtIndexPath(IP(1, 1));
            below = table->cellForRowAtIndexPath(IP(1, 2));
        }
        std::vector<CGRect> from;
        for (const auto& view : leaving) from.push_back(view->frame());
        if (c.section) {
            source->rows.erase(source->rows.begin());
            source->titles.erase(source->titles.begin());
            table->deleteSections({0}, c.animation);
        } else {
            source->rows[1] = 4;
            table->deleteRowsAtIndexPaths({IP(1, 1)}, c.animation);
        }
        window->layoutIfNeeded();
        advance(0.15);
        window->layoutIfNeeded();

        auto room = leaving.front()->superview();
        ASSERT_TRUE(room && room != table);
        EXPECT_TRUE(room->clipsToBounds());
        for (const auto& view : leaving) EXPECT_EQ(view->superview(), room) << "one room for the run";
        CGRect open = room->presentationFrame();
        EXPECT_NEAR(open.origin.y, run.origin.y, 0.01);
        EXPECT_NEAR(open.size.height, run.size.height / 2, 0.5) << "half closed";
        EXPECT_NEAR(below->presentationFrame().origin.y, CGRectGetMaxY(open), 0.5) << "the rows below follow its edge";
        for (std::size_t i = 0; i < leaving.size(); ++i) {
            CGFloat y = open.origin.y + leaving[i]->presentationFrame().origin.y;
            EXPECT_NEAR(y, from[i].origin.y + c.shift * run.size.height / 2, 0.5);
            EXPECT_EQ(leaving[i]->alpha(), 1) << "moved, not faded";
        }
        auto indexOf = [&](const std::shared_ptr<UIView>& v) {
            const auto& all = table->subviews();
            return std::find(all.begin(), all.end(), v) - all.begin();
        };
        EXPECT_LT(indexOf(room), indexOf(below)) << "behind the rows that stay";

        settle();
        EXPECT_EQ(room->superview(), nullptr);
        for (const auto& view : leaving) {
            EXPECT_NE(view->superview(), room);
            if (view->superview()) {
                EXPECT_EQ(view->alpha(), 1);
            }
        }
        expectRowsAtRest();
        EXPECT_EQ(below->frame().origin.y, run.origin.y);
    }
}

TEST_F(TableViewTest, FarDownRowsLeavingAndClosingUpKeepTheirCourseWhenTheContentOriginMoves)
{
    source->rows.assign(365, 0);
    source->titles.assign(365, std::string("Day"));
    for (std::size_t i = 0; i < 100000; ++i) ++source->rows[i % 365];
    table->reloadData();
    double end = table->maximumContentOffset().y;
    table->setExactContentOffset(UIScrollOffset{0, end - 4150});
    double base = table->contentOriginY();
    table->setExactContentOffset(UIScrollOffset{0, end - 150});
    ASSERT_EQ(table->contentOriginY(), base) << "still near enough to the base";
    window->layoutIfNeeded();

    // A row in the upper part of the view with the next row of its section below it.
    std::optional<NSIndexPath> goneRow;
    auto visible = table->indexPathsForVisibleRows();
    for (std::size_t i = 2; i < visible.size() && !goneRow; ++i)
        if (visible[i].row() + 1 < source->rows[visible[i].section()]) goneRow = visible[i];
    ASSERT_TRUE(goneRow);
    NSIndexPath nextRow(goneRow->section(), goneRow->row() + 1);
    auto gone = table->cellForRowAtIndexPath(*goneRow);
    auto below = table->cellForRowAtIndexPath(nextRow);
    ASSERT_TRUE(gone && below);
    double belowFrom = table->contentOriginY() + below->frame().origin.y;

    --source->rows[goneRow->section()];
    table->deleteRowsAtIndexPaths({*goneRow}, UITableViewRowAnimationLeft);
    window->layoutIfNeeded();
    advance(0.1);
    window->layoutIfNeeded();
    // Where each view is drawn, in exact content coordinates.
    auto drawnAt = [&](const std::shared_ptr<UITableViewCell>& cell) {
        CGRect f = cell->presentationFrame();
        return std::pair<double, double>{f.origin.x, table->contentOriginY() + f.origin.y};
    };
    auto goneMid = drawnAt(gone), belowMid = drawnAt(below);
    ASSERT_LT(goneMid.first, -5) << "sliding out";
    ASSERT_LT(belowMid.second, belowFrom - 5) << "moving up";

    // Scrolling 100 points further moves the base in mid-animation.
    table->setExactContentOffset(UIScrollOffset{0, end - 50});
    window->layoutIfNeeded();
    ASSERT_NE(table->contentOriginY(), base);
    for (const auto& [cell, before] : {std::pair{gone, goneMid}, std::pair{below, belowMid}}) {
        auto now = drawnAt(cell);
        EXPECT_NEAR(now.first, before.first, 0.01);
        EXPECT_NEAR(now.second, before.second, 0.01) << "the view stays where it was drawn";
        EXPECT_TRUE(cell->isAnimating()) << "and keeps moving";
        EXPECT_LT(std::fabs(cell->frame().origin.y), 1000) << "placed against the new base";
    }
    advance(0.1);
    window->layoutIfNeeded();
    EXPECT_LT(drawnAt(gone).first, goneMid.first);
    EXPECT_LT(drawnAt(below).second, belowMid.second);
    settle();
    EXPECT_EQ(gone->superview(), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath(*goneRow), below);
    EXPECT_EQ(drawnAt(below).second, *table->exactYForRowAtIndexPath(*goneRow));
    for (const auto& ip : table->indexPathsForVisibleRows())
        EXPECT_EQ(table->cellForRowAtIndexPath(ip)->presentationFrame(), table->rectForRowAtIndexPath(ip));
}

TEST_F(TableViewTest, ACountMismatchRaisesNamingTheSectionAndCounts)
{
    struct Case {
        std::function<void()> update;
        std::vector<std::string> mentions;
    } cases[] = {
        // The model kept the row it says it deleted.
        {[&] { table->deleteRowsAtIndexPaths({IP(1, 0)}, UITableViewRowAnimationLeft); },
         {"section 1", "(5)", "(5)", "1 deleted"}},
        // A section deleted from the table but not from the model.
        {[&] { table->deleteSections({0}, UITableViewRowAnimationFade); }, {"sections", "(4)", "1 deleted"}},
        // A row the table never had.
        {[&] { table->deleteRowsAtIndexPaths({IP(0, 7)}, UITableViewRowAnimationLeft); }, {"row 7", "section 0", "3 rows"}},
    };
    for (auto& c : cases) {
        try {
            c.update();
            ADD_FAILURE() << "no exception";
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), NSInternalInconsistencyException);
            for (const auto& m : c.mentions) EXPECT_NE(e.reason().find(m), std::string::npos) << e.reason() << " / " << m;
        }
        // The table took the data source's counts again and stays usable.
        EXPECT_EQ(table->numberOfSections(), 4u);
        EXPECT_EQ(table->numberOfRowsInSection(1), 5u);
        EXPECT_TRUE(table->cellForRowAtIndexPath(IP(0, 0)));
    }
}

TEST_F(TableViewTest, AReloadOrAnotherDeletionDuringTheAnimationIsSafe)
{
    source->rows[1] = 4;
    table->deleteRowsAtIndexPaths({IP(1, 0)}, UITableViewRowAnimationLeft);
    advance(0.1);
    source->rows[1] = 3;
    table->deleteRowsAtIndexPaths({IP(1, 0)}, UITableViewRowAnimationFade);
    advance(0.1);
    source->rows.erase(source->rows.begin());
    source->titles.erase(source->titles.begin());
    table->deleteSections({0}, UITableViewRowAnimationLeft);
    advance(0.05);
    table->reloadData();
    advance(0.05);
    settle();
    EXPECT_EQ(table->numberOfSections(), 3u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3u);
    expectRowsAtRest();
}

TEST_F(TableViewTest, ScrollingMovesTheDrawnPixelsAndDrawsOnlyWhatItReveals)
{
    table->selectRowAtIndexPath(IP(1, 2), false, UITableViewScrollPositionNone);
    // A 2x screen: what is drawn sits on its whole pixels, fractional offsets (a glide's, a
    // touchpad's) included, so every step moves the drawn pixels and draws only the reveal.
    UIScreen::mainScreen().setScale(2);
    Canvas canvas(CGSizeMake(320, 480), 2);
    // Content in the middle of the list, which no step reveals: its pixels are only ever moved.
    class DrawCounter : public UIView {
    public:
        int draws = 0;
        void drawRect(Painter&, CGRect) override { ++draws; }
    };
    auto middle = std::make_shared<DrawCounter>();
    middle->setupWithFrame(CGRectMake(200, 260, 40, 20));
    table->addSubview(middle);
    window->renderInto(canvas);
    for (double by : {37.0, 37.0, -74.0, 120.0, 0.25, 1.3, -0.8, 2.7, 0.2, 37.0, -37.0}) {
        int draws = middle->draws;
        table->setExactContentOffset(UIScrollOffset{0, table->exactContentOffset().y + by});
        window->layoutIfNeeded();
        // The strip the scroll reveals and the pinned header: not the rows in between.
        double dirtyArea = 0;
        for (const CGRect& r : window->dirtyRects()) dirtyArea += double(r.size.width) * r.size.height;
        EXPECT_LE(dirtyArea, 320.0 * (std::fabs(by) + 22 + 44 + 2)) << by;
        window->renderInto(canvas);
        EXPECT_EQ(middle->draws, draws) << "drawn again, not moved, by a scroll of " << by;
        // What the moves and partial draws left matches a full render of the same moment.
        Canvas fresh(CGSizeMake(320, 480), 2);
        window->renderInto(fresh);
        EXPECT_EQ(mirelda::test::differingPixels(canvas, fresh, 2), 0) << "after scrolling by " << by;
        window->renderInto(canvas);  // the next step starts from this canvas again
    }

    // A wheel scroll shows the indicator, which moves along and is drawn where it now is.
    for (int i = 0; i < 3; ++i) {
        window->sendScroll(CGPointMake(160, 200), CGPointMake(0, 37), true);
        window->renderInto(canvas);
    }
    Canvas fresh(CGSizeMake(320, 480), 2);
    window->renderInto(fresh);
    EXPECT_EQ(mirelda::test::differingPixels(canvas, fresh, 2), 0) << "with the scroll indicator";

    // Once the scroll has settled and the indicator faded, nothing is left to draw.
    advance(3);
    window->renderInto(canvas);
    EXPECT_FALSE(window->needsDisplay());
    EXPECT_FALSE(application->frameLoop().hasRunningDisplayLinks());
    EXPECT_FALSE(UIAnimator::shared().hasRunningAnimations());
}

TEST_F(TableViewTest, BadAnswersAndSettingsLeaveAWorkingTable)
{
    // A row without a cell gets a blank one; the others are as asked.
    source->withoutCell = {IP(0, 1)};
    table->reloadData();
    auto blank = table->cellForRowAtIndexPath(IP(0, 1));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->textLabel()->text(), "");
    EXPECT_EQ(table->cellForRowAtIndexPath(IP(0, 2))->textLabel()->text(), "Row 0.2");
    tap(centerOf(IP(0, 1)));
    EXPECT_EQ(source->selections, std::vector<NSIndexPath>{IP(0, 1)});

    // Heights that are no height are refused; a new one lays the rows out again.
    for (CGFloat bad : {0.0f, -5.0f, std::nanf("")}) table->setRowHeight(bad);
    EXPECT_EQ(table->rowHeight(), 44);
    table->setRowHeight(60);
    EXPECT_EQ(table->rectForRowAtIndexPath(IP(0, 1)), CGRectMake(0, 22 + 60, 320, 60));
    EXPECT_EQ(table->cellForRowAtIndexPath(IP(0, 1))->frame().size.height, 60);

    // Rows and sections the table does not have.
    table->selectRowAtIndexPath(IP(7, 7), false, UITableViewScrollPositionNone);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    table->showDeleteConfirmationForRowAtIndexPath(IP(2, 0), false);
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    table->scrollToRowAtIndexPath(IP(9, 0), UITableViewScrollPositionTop, false);
    EXPECT_EQ(table->exactContentOffset().y, 0);

    // A reload from inside a cell's question: the table ends on the new counts.
    source->reloadInside = IP(1, 3);
    table->setRowHeight(44);
    EXPECT_EQ(table->numberOfSections(), 1u);
    EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<NSIndexPath>{IP(0, 0), IP(0, 1)}));
    for (const auto& ip : table->indexPathsForVisibleRows())
        EXPECT_EQ(table->cellForRowAtIndexPath(ip)->frame(), table->rectForRowAtIndexPath(ip));
    window->layoutIfNeeded();

    // A data source that went away: the table empties on its next reload.
    source.reset();
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 0u);
    EXPECT_TRUE(table->visibleCells().empty());
}

// ---- cells ----------------------------------------------------------------------------------------

TEST(TableViewCellTest, LabelsAreLaidOutByTheirFontsAndTheContentNarrowsForTheAccessoryAndDelete)
{
    auto cell = UITableViewCell::initWithStyle(UITableViewCellStyleSubtitle, "Cell");
    cell->setFrame(CGRectMake(0, 0, 320, 44));
    cell->textLabel()->setText("Buy milk");
    cell->detailTextLabel()->setText("9:30 AM");
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->contentView()->frame(), CGRectMake(0, 0, 320, 43)) << "above the separator";
    CGRect t = cell->textLabel()->frame(), d = cell->detailTextLabel()->frame();
    auto font = cell->detailTextLabel()->font();
    EXPECT_EQ(d.size.width, std::ceil(font->sizeOfString("9:30 AM").width));
    EXPECT_EQ(d.size.height, std::ceil(font->sizeOfString("9:30 AM").height));
    EXPECT_EQ(t.size.height, std::ceil(cell->textLabel()->font()->sizeOfString("Buy milk").height));
    EXPECT_EQ(d.origin.y, t.origin.y + t.size.height) << "the detail below the text";
    EXPECT_EQ(t.origin.y, std::trunc((43 - t.size.height - d.size.height) / 2));
    EXPECT_EQ(t.origin.x, 10);

    struct Case {
        UITableViewCellAccessoryType type;
        CGFloat width;
    } cases[] = {{UITableViewCellAccessoryNone, 320},
                 {UITableViewCellAccessoryDisclosureIndicator, 300},
                 {UITableViewCellAccessoryCheckmark, 296},
                 {UITableViewCellAccessoryDetailDisclosureButton, 281}};
    for (const auto& c : cases) {
        cell->setAccessoryType(c.type);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->contentView()->frame().size.width, c.width) << c.type;
    }
    cell->setShowingDeleteConfirmation(true, false);
    cell->layoutIfNeeded();
    CGRect button = cell->deleteConfirmationButton()->frame();
    EXPECT_EQ(cell->contentView()->frame().size.width, button.origin.x) << "the accessory gives way to Delete";
    EXPECT_EQ(CGRectGetMaxX(button), 310);

    // Reuse brings the cell back to rest.
    cell->setSelected(true);
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(cell->showingDeleteConfirmation());
    EXPECT_EQ(cell->selectedBackgroundView()->alpha(), 0);
}

TEST(TableViewCellTest, DefaultStyleHasNoDetailAndSubclassesLayOutAfterTheBase)
{
    class MovedCell : public UITableViewCell {
    public:
        void layoutSubviews() override
        {
            UITableViewCell::layoutSubviews();
            CGRect f = textLabel()->frame();
            textLabel()->setFrame(CGRectMake(50, f.origin.y, 100, f.size.height));
        }
    };
    auto plain = UITableViewCell::initWithStyle(UITableViewCellStyleDefault, std::nullopt);
    EXPECT_EQ(plain->detailTextLabel(), nullptr);
    EXPECT_EQ(plain->reuseIdentifier(), std::nullopt);
    auto moved = UITableViewCell::initWithStyle<MovedCell>(UITableViewCellStyleSubtitle, "Moved");
    moved->textLabel()->setText("Title");
    moved->layoutIfNeeded();
    EXPECT_EQ(moved->textLabel()->frame().origin.x, 50);
    EXPECT_EQ(moved->textLabel()->superview(), moved->contentView());
    EXPECT_EQ(*moved->reuseIdentifier(), "Moved");
}
