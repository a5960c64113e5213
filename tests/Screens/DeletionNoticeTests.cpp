// The notice after a deletion in the whole app: 'Deleted "…"' at the window's bottom with an
// Undo button, pressed by the mouse or reached by Tab and pressed by the keys; it goes after
// about 5 s, when the next deletion replaces it, or when Ctrl+Z undoes the deletion meanwhile;
// a screen reader hears it.

#include "LaunchedAppFixture.h"

#include "UIButton.h"
#include "UINoticeBar.h"
#include "UIWindow.h"

using namespace mirelda::test;

namespace {

class DeletionNoticeTest : public LaunchedAppFixture {
protected:
    void SetUp() override
    {
        launchWithEvents({{"Pay rent", "Home", fixtureDay(0, 9), 2.5f},
                          {"Send the report", "Work", fixtureDay(1, 10), 1},
                          {"Read a book", std::nullopt, fixtureDay(2, 20), 3, true}});
        openAllEvents();
    }
    std::shared_ptr<UINoticeBar> notice() const { return UINoticeBar::noticeInWindow(*harness.window()); }
    void deleteRow(const std::string& title)
    {
        highlightRowTitled(title);
        press(UIKey::Delete);
        press(UIKey::Return);
        ASSERT_FALSE(eventTitled(*store(), title));
    }
};

}  // namespace

TEST_F(DeletionNoticeTest, ItsUndoByTheMouseBringsTheEventBackAndTheFileHasIt)
{
    deleteRow("Pay rent");
    auto shown = notice();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message(), "Deleted \"Pay rent\"");
    ASSERT_TRUE(shown->button());
    EXPECT_EQ(shown->button()->titleForState(UIControlStateNormal), "Undo");
    EXPECT_EQ(shown->accessibilityDescription().role, UIAccessibilityRole::Notification);
    CGRect frame = HeadlessHarness::frameInWindow(shown);
    EXPECT_EQ(CGRectGetMaxY(frame), harness.windowSize().height - UINoticeBar::kMargin) << "along the bottom";
    EXPECT_TRUE(topTable()->isFirstResponder()) << "the keys stay with the list";

    ASSERT_TRUE(harness.tap(shown->button()));
    harness.finishAnimations();
    auto rent = eventTitled(*store(), "Pay rent");
    ASSERT_TRUE(rent);
    EXPECT_FLOAT_EQ(rent->priority(), 2.5f);
    EXPECT_FALSE(notice()) << "the notice goes with its undo";

    auto saved = quitAndReadSavedEvents();
    ASSERT_TRUE(saved.count("Pay rent"));
    EXPECT_EQ(saved["Pay rent"]->category(), "Home");
}

TEST_F(DeletionNoticeTest, TabReachesItsUndoAndTheNextDeletionReplacesIt)
{
    deleteRow("Pay rent");
    deleteRow("Send the report");
    auto shown = notice();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message(), "Deleted \"Send the report\"") << "one notice, the last deletion's";
    for (int tabs = 0; tabs < 8 && !shown->button()->isFirstResponder(); ++tabs) press(UIKey::Tab);
    ASSERT_TRUE(shown->button()->isFirstResponder()) << "Tab reaches the notice's Undo";
    press(UIKey::Space);
    EXPECT_TRUE(eventTitled(*store(), "Send the report"));
    EXPECT_FALSE(eventTitled(*store(), "Pay rent")) << "one step undone";
    EXPECT_FALSE(notice());
}

TEST_F(DeletionNoticeTest, ItGoesAfterFiveSecondsOrWhenCtrlZUndoesTheDeletion)
{
    deleteRow("Pay rent");
    ASSERT_TRUE(notice());
    harness.advance(4);
    EXPECT_TRUE(notice());
    harness.advance(1.5);
    EXPECT_FALSE(notice()) << "gone after about 5 s";
    press(controlKey("z"));
    EXPECT_TRUE(eventTitled(*store(), "Pay rent")) << "Ctrl+Z still undoes it";

    deleteRow("Read a book");
    ASSERT_TRUE(notice());
    press(controlKey("z"));
    EXPECT_TRUE(eventTitled(*store(), "Read a book"));
    EXPECT_FALSE(notice()) << "its deletion undone another way, the notice goes";
}
