// A row's context menu in the whole app: opened by a right click, the Menu key or Shift+F10,
// placed inside the window (flipped at its edges), worked by mouse and keys, published as a menu
// of menu items; Ctrl+D marks completion from the list, through the store, undone by Ctrl+Z.

#include "LaunchedAppFixture.h"

#include "NSNotificationCenter.h"
#include "UIMenuItem.h"
#include "UIMenuView.h"
#include "UIWindow.h"

using namespace mirelda::test;

namespace {

class ContextMenuTest : public LaunchedAppFixture {
protected:
    void SetUp() override
    {
        launchWithEvents({{"Pay rent", "Home", fixtureDay(0, 9), 2},
                          {"Send the report", "Work", fixtureDay(1, 10), 1},
                          {"Read a book", std::nullopt, fixtureDay(2, 20), 3, true}});
        openAllEvents();
    }
    std::shared_ptr<UIMenuView> menu() const { return UIMenuView::menuInWindow(*harness.window()); }
    std::vector<std::string> itemTitles() const
    {
        std::vector<std::string> titles;
        if (auto shown = menu())
            for (const auto& item : shown->items()) titles.push_back(item->title());
        return titles;
    }
    CGPoint rowCentre(const std::string& title) const
    {
        auto cell = cellTitled(*topTable(), title);
        EXPECT_TRUE(cell) << title;
        CGRect frame = cell ? HeadlessHarness::frameInWindow(cell) : CGRect{};
        return CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
    }
    void clickItem(const std::string& title)
    {
        auto shown = menu();
        ASSERT_TRUE(shown);
        for (std::size_t i = 0; i < shown->items().size(); ++i)
            if (shown->items()[i]->title() == title) {
                CGRect rect = shown->convertRectToView(shown->rectForItemAtIndex(i), nullptr);
                harness.tapAt(CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)));
                harness.finishAnimations();
                return;
            }
        FAIL() << "no item " << title;
    }
};

UIKey shiftF10()
{
    UIKey key = plainKey(UIKey::F10);
    key.shift = true;
    return key;
}

}  // namespace

TEST_F(ContextMenuTest, ARightClickOpensTheRowsMenuWhoseItemsWorkByMouse)
{
    CGPoint at = rowCentre("Send the report");
    at.x = 40;
    harness.rightClickAt(at);
    harness.finishAnimations();
    ASSERT_TRUE(menu());
    EXPECT_EQ(itemTitles(), (std::vector<std::string>{"Open", "Mark Completed", "Delete"}));
    EXPECT_EQ(highlightedTitle(), "Send the report");
    EXPECT_EQ(harness.window()->firstResponder(), menu()) << "the keys go to the menu";
    CGRect frame = HeadlessHarness::frameInWindow(menu());
    EXPECT_EQ(frame.origin.x, std::round(at.x));
    EXPECT_EQ(frame.origin.y, std::round(at.y));

    // To assistive tools: a menu of menu items.
    EXPECT_EQ(menu()->accessibilityDescription().role, UIAccessibilityRole::Menu);
    auto children = menu()->accessibilityChildren();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1]->accessibilityDescription().role, UIAccessibilityRole::MenuItem);
    EXPECT_EQ(children[1]->accessibilityDescription().name, "Mark Completed");

    clickItem("Mark Completed");
    EXPECT_FALSE(menu());
    EXPECT_TRUE(eventTitled(*store(), "Send the report")->isCompleted());
    EXPECT_TRUE(topTable()->isFirstResponder()) << "the focus is back with the list";

    // The last change is undoable from the menu too.
    harness.rightClickAt(rowCentre("Pay rent"));
    EXPECT_EQ(itemTitles(), (std::vector<std::string>{"Open", "Mark Completed", "Delete", "Undo Mark Completed"}));
    clickItem("Undo Mark Completed");
    EXPECT_FALSE(eventTitled(*store(), "Send the report")->isCompleted());

    // A click beside an open menu closes it and does nothing else.
    harness.rightClickAt(rowCentre("Pay rent"));
    ASSERT_TRUE(menu());
    harness.tapAt(rowCentre("Read a book"));
    harness.finishAnimations();
    EXPECT_FALSE(menu());
    EXPECT_FALSE(editor());

    // Open, by the mouse.
    harness.rightClickAt(rowCentre("Read a book"));
    EXPECT_EQ(itemTitles()[1], "Mark Not Completed");
    clickItem("Open");
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->originalEvent()->title(), "Read a book");
}

TEST_F(ContextMenuTest, TheMenuStaysInsideTheWindowFlippedAtItsEdges)
{
    const CGSize window = harness.windowSize();
    // A right click near the bottom right corner: the menu opens to the left and above.
    harness.resizeWindow(CGSizeMake(window.width, 200));
    harness.finishAnimations();
    CGPoint at = rowCentre("Send the report");
    at.x = window.width - 20;
    harness.rightClickAt(at);
    ASSERT_TRUE(menu());
    CGRect frame = HeadlessHarness::frameInWindow(menu());
    EXPECT_EQ(CGRectGetMaxX(frame), std::round(at.x));
    EXPECT_EQ(CGRectGetMaxY(frame), std::round(at.y)) << "no room below the row: above the point";
    EXPECT_GE(frame.origin.y, 0);
    EXPECT_GE(frame.origin.x, 0);
}

TEST_F(ContextMenuTest, TheMenuKeyAndShiftF10OpenItAndTheArrowsReturnAndEscapeWorkIt)
{
    highlightRowTitled("Pay rent");
    press(UIKey::Menu);
    ASSERT_TRUE(menu());
    EXPECT_EQ(menu()->highlightedIndex(), std::optional<std::size_t>(0)) << "opened by the keys: Open highlighted";
    press(UIKey::Escape);
    EXPECT_FALSE(menu());
    EXPECT_FALSE(editor()) << "Escape closes the menu only";
    EXPECT_EQ(list(), navigation->topViewController());

    press(shiftF10());
    ASSERT_TRUE(menu());
    press(UIKey::Up);  // round to the last item
    EXPECT_EQ(menu()->highlightedIndex(), std::optional<std::size_t>(2));
    press(UIKey::Up);
    press(UIKey::Down);
    press(UIKey::Return);
    EXPECT_FALSE(menu());
    EXPECT_FALSE(eventTitled(*store(), "Pay rent")) << "Delete chosen with Return";

    press(UIKey::Menu);
    ASSERT_TRUE(menu());
    EXPECT_EQ(itemTitles().back(), "Undo Delete");
    press(UIKey::End);
    press(UIKey::Space);
    EXPECT_TRUE(eventTitled(*store(), "Pay rent"));
    EXPECT_TRUE(topTable()->isFirstResponder());
}

TEST_F(ContextMenuTest, CtrlDMarksTheHighlightedEventAsTheEditorWouldAndIsUndone)
{
    press(controlKey("2"));
    highlightRowTitled("Send the report");
    std::vector<std::string> heard;
    auto listener = std::make_shared<NSObject>();
    NSNotificationCenter::defaultCenter().addObserver(
        listener,
        [&heard](const NSNotification& n) {
            heard.push_back(n.userInfo->count(ToDoEventStoreChangeRemovalKey) ? "removal" : "insertion");
        },
        std::string(ToDoEventStoreDidChangeNotification), store());
    press(controlKey("d"));
    NSNotificationCenter::defaultCenter().removeObserver(listener.get());
    EXPECT_EQ(heard, (std::vector<std::string>{"removal", "insertion"}));
    EXPECT_TRUE(eventTitled(*store(), "Send the report")->isCompleted());
    EXPECT_EQ(visibleTitles(*topTable()), (std::vector<std::vector<std::string>>{{"Pay rent"}}))
        << "a completed event leaves the priority list";
    EXPECT_EQ(highlightedTitle(), "Pay rent");

    press(controlKey("z"));
    EXPECT_FALSE(eventTitled(*store(), "Send the report")->isCompleted());
    EXPECT_EQ(highlightedTitle(), "Send the report");
    press(controlKey("1"));
    highlightRowTitled("Read a book");
    press(controlKey("d"));
    EXPECT_FALSE(eventTitled(*store(), "Read a book")->isCompleted());

    auto saved = quitAndReadSavedEvents();
    EXPECT_FALSE(saved["Send the report"]->isCompleted());
    EXPECT_FALSE(saved["Read a book"]->isCompleted());
    EXPECT_FALSE(saved["Pay rent"]->isCompleted());
}
