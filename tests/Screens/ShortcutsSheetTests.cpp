// The keyboard's shortcuts sheet: F1 or Ctrl+? on any screen shows it over the window, Escape,
// Return and its Close button take it away and give the focus back; in a short window its table
// scrolls by the keys; a screen reader finds it by its title and reads its rows.

#include "LaunchedAppFixture.h"

#include "MireldaShortcutsSheet.h"
#include "UIAccessibility.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIScrollView.h"
#include "UIWindow.h"

#include <algorithm>

using namespace mirelda::test;

namespace {

class ShortcutsSheetTest : public LaunchedAppFixture {
protected:
    void SetUp() override { launchWithEvents({{"Pay rent", "Home", fixtureDay(1, 9), 2}}); }
    std::shared_ptr<UIAlertView> sheet() const { return UIAlertView::alertInWindow(*harness.window()); }

    // Every text a screen reader reaches inside the view.
    static void collectNames(const std::shared_ptr<UIView>& view, std::vector<std::string>& names)
    {
        if (!view) return;
        auto description = view->accessibilityDescription();
        if (!description.name.empty()) names.push_back(description.name);
        for (const auto& child : view->accessibilityChildren()) collectNames(child, names);
    }
};

TEST_F(ShortcutsSheetTest, F1OrCtrlQuestionMarkShowsItOnEveryScreenAndEscapeReturnOrCloseTakeItAway)
{
    struct Way {
        const char* what;
        UIKey key;
    };
    UIKey question = controlKey("/");
    question.shift = true;
    const Way opens[] = {{"F1", plainKey(UIKey::F1)}, {"Ctrl+Shift+/ (Ctrl+?)", question}};
    auto focused = harness.window()->firstResponder();
    for (const auto& way : opens) {
        SCOPED_TRACE(way.what);
        press(way.key);
        ASSERT_TRUE(sheet());
        EXPECT_EQ(sheet()->title(), "Keyboard Shortcuts");
        // Keys meant for the screen under it stop at the sheet.
        press(UIKey::Down);
        press(controlKey("n"));
        EXPECT_FALSE(list()) << "a key went past the sheet";
        press(UIKey::Escape);
        EXPECT_FALSE(sheet()) << "Escape did not close it";
        EXPECT_EQ(harness.window()->firstResponder(), focused) << "the focus did not come back";
    }
    press(UIKey::F1);
    press(UIKey::Return);
    EXPECT_FALSE(sheet()) << "Return did not close it";
    press(UIKey::F1);
    ASSERT_TRUE(sheet());
    ASSERT_EQ(sheet()->buttons().size(), 1u);
    EXPECT_EQ(sheet()->buttons()[0]->titleForState(UIControlStateNormal), "Close");
    auto close = sheet()->buttons()[0];
    CGRect closeFrame = close->convertRectToView(close->bounds(), nullptr);
    harness.tapAt(CGPointMake(CGRectGetMidX(closeFrame), CGRectGetMidY(closeFrame)));
    EXPECT_FALSE(sheet()) << "its button did not close it";

    // The list and the editor have it too.
    openAllEvents();
    press(UIKey::F1);
    EXPECT_TRUE(sheet()) << "not on the list";
    press(UIKey::Escape);
    press(UIKey::Return);
    ASSERT_TRUE(editor());
    press(UIKey::F1);
    EXPECT_TRUE(sheet()) << "not in the editor";
    press(UIKey::Escape);
    EXPECT_TRUE(editor()) << "the Escape that closed the sheet also cancelled the editor";
}

TEST_F(ShortcutsSheetTest, AScreenReaderHearsItsTitleAndEveryRow)
{
    press(UIKey::F1);
    ASSERT_TRUE(sheet());
    auto description = sheet()->accessibilityDescription();
    EXPECT_EQ(description.role, UIAccessibilityRole::Alert);
    EXPECT_EQ(description.name, "Keyboard Shortcuts");
    std::vector<std::string> names;
    collectNames(sheet(), names);
    for (const auto& row : MireldaShortcutsSheet::rows()) {
        for (const std::string* text : {&row.keys, &row.action}) {
            if (!text->empty()) {
                EXPECT_NE(std::find(names.begin(), names.end(), *text), names.end()) << "not read: " << *text;
            }
        }
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "Close"), names.end());
}

TEST_F(ShortcutsSheetTest, InAShortWindowTheTableScrollsAndTheSheetStaysInside)
{
    harness.resizeWindow(CGSizeMake(360, 360));
    press(UIKey::F1);
    ASSERT_TRUE(sheet());
    harness.render();
    auto scroll = sheet()->contentScrollView();
    ASSERT_TRUE(scroll);
    CGRect shown = scroll->convertRectToView(scroll->bounds(), nullptr);
    EXPECT_GE(CGRectGetMinY(shown), 0);
    EXPECT_LE(CGRectGetMaxY(shown), 360);
    CGRect button = sheet()->buttons()[0]->convertRectToView(sheet()->buttons()[0]->bounds(), nullptr);
    EXPECT_LE(CGRectGetMaxY(button), 360) << "the Close button is off the window";
    EXPECT_GE(CGRectGetMinX(shown), 0);
    EXPECT_LE(CGRectGetMaxX(shown), 360);
    ASSERT_GT(scroll->contentSize().height, CGRectGetHeight(scroll->bounds())) << "the whole table fits: nothing to scroll";
    press(UIKey::End);
    harness.advance(1);  // the glide
    EXPECT_NEAR(scroll->contentOffset().y, scroll->contentSize().height - CGRectGetHeight(scroll->bounds()), 1)
        << "End did not reach the table's end";
    press(UIKey::PageUp);
    harness.advance(1);
    EXPECT_LT(scroll->contentOffset().y, scroll->contentSize().height - CGRectGetHeight(scroll->bounds()) - 1);
    EXPECT_TRUE(sheet()) << "a scrolling key closed it";

    // In a tall window the whole table shows and nothing scrolls; a key that would scroll stops.
    press(UIKey::Escape);
    harness.resizeWindow(CGSizeMake(800, 900));
    press(UIKey::F1);
    harness.render();
    scroll = sheet()->contentScrollView();
    EXPECT_NEAR(CGRectGetHeight(scroll->bounds()), scroll->contentSize().height, 1);
    press(UIKey::Down);
    EXPECT_TRUE(sheet());
}
}  // namespace
