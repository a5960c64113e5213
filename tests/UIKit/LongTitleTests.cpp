// Long titles (a translation's) in the bar, its switcher and a question: whole where there is
// room, made smaller or laid out otherwise where there is not, and never drawn over one another.
// What is drawn is read back from the canvas: each text, where it went and whether it was cut.

#include "HeadlessHarness.h"
#include "UIAlertView.h"
#include "UIBarButtonItem.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UISegmentedControl.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The texts drawn, by text (the last of a text's copies: its shadow is drawn first).
std::map<std::string, Canvas::DrawnText> drawnTexts(HeadlessHarness& harness, double scale = 1)
{
    std::vector<Canvas::DrawnText> texts;
    harness.renderFromScratch(scale, &texts);
    std::map<std::string, Canvas::DrawnText> byText;
    for (const auto& text : texts) byText[text.text] = text;
    return byText;
}

class LongTitleTest : public ::testing::Test {
protected:
    // A root screen titled rootTitle and, pushed on it, one titled title (or showing a switcher)
    // with a right button.
    void show(const std::string& title, std::shared_ptr<UIView> titleView = nullptr)
    {
        auto root = std::make_shared<UIViewController>();
        root->setTitle("Mirelda");
        navigation = UINavigationController::initWithRootViewController(root);
        harness.launchWithRootViewController(navigation);
        auto top = std::make_shared<UIViewController>();
        top->setTitle(title);
        if (titleView) top->navigationItem()->setTitleView(titleView);
        top->navigationItem()->setRightBarButtonItem(
            UIBarButtonItem::initWithTitle("Bearbeiten", UIBarButtonItemStyleBordered, nullptr, nullptr));
        navigation->pushViewController(top, false);
        harness.finishAnimations();
    }

    HeadlessHarness harness;
    std::shared_ptr<UINavigationController> navigation;
};

}  // namespace

TEST_F(LongTitleTest, TheBarSetsALongTitleSmallerThenShowsTheBackButtonAsItsArrowBeforeCuttingAnything)
{
    struct Case {
        CGFloat width;
        bool backTitled;    // the back button shows its title ("Mirelda"), not its arrow alone
        bool titleSmaller;  // the title is set smaller than the bar's 20 points
        bool titleWhole;
    };
    // "Neues Ereignis" is about 170 points wide at 20 points.
    for (const Case& c : std::vector<Case>{{800, true, false, true},
                                           {350, true, true, true},
                                           {300, false, true, true},
                                           {200, false, true, false}}) {
        SCOPED_TRACE(c.width);
        harness.resizeWindow(CGSizeMake(c.width, 480));
        show("Neues Ereignis");
        harness.resizeWindow(CGSizeMake(c.width, 480));
        auto texts = drawnTexts(harness);
        EXPECT_EQ(texts.count("Mirelda"), c.backTitled ? 1u : 0u);
        ASSERT_TRUE(texts.count("Neues Ereignis"));
        const auto& title = texts["Neues Ereignis"];
        EXPECT_EQ(title.box.size.height < 23, c.titleSmaller) << title.box.size.height;
        EXPECT_EQ(title.cut, !c.titleWhole);
        EXPECT_FALSE(texts["Bearbeiten"].cut);
        if (c.backTitled) {
            EXPECT_FALSE(texts["Mirelda"].cut);
        }
        // The bar's items stay apart, in order.
        auto bar = navigation->navigationBar();
        CGRect back = bar->backButtonView()->frame(), middle = bar->titleView()->frame(), right = bar->rightButtonView()->frame();
        EXPECT_LE(CGRectGetMaxX(back), CGRectGetMinX(middle));
        EXPECT_LE(CGRectGetMaxX(middle), CGRectGetMinX(right));
        EXPECT_LE(CGRectGetMaxX(right), c.width);
    }
    // A wider window gives the back button its title and the title its size again.
    harness.resizeWindow(CGSizeMake(800, 480));
    auto texts = drawnTexts(harness);
    EXPECT_EQ(texts.count("Mirelda"), 1u);
    EXPECT_GE(texts["Neues Ereignis"].box.size.height, 23);
}

TEST_F(LongTitleTest, ASwitcherGivesEachSegmentItsTitleAndSetsThemSmallerOnlyWhereTheyStillDoNotFit)
{
    auto switcher = UISegmentedControl::initWithItems({"Nach Datum", "Nach Priorität"});
    switcher->setSegmentedControlStyle(UISegmentedControlStyleBar);
    switcher->setFrame(CGRectMake(0, 0, 180, 30));  // as an interface file made for shorter titles gives it
    harness.resizeWindow(CGSizeMake(800, 480));
    show("", switcher);
    for (CGFloat width : {800.0f, 360.0f, 320.0f}) {
        SCOPED_TRACE(width);
        harness.resizeWindow(CGSizeMake(width, 480));
        auto texts = drawnTexts(harness, 2);
        for (const char* title : {"Nach Datum", "Nach Priorität"}) {
            ASSERT_TRUE(texts.count(title)) << title;
            EXPECT_FALSE(texts[title].cut) << title;
        }
        // Each title lies inside its own segment.
        for (int segment = 0; segment < 2; ++segment) {
            CGRect rect = switcher->convertRectToView(switcher->rectForSegmentAtIndex(segment), nullptr);
            const auto& text = texts[*switcher->titleForSegmentAtIndex(segment)];
            EXPECT_GE(text.box.origin.x, CGRectGetMinX(rect)) << segment;
            EXPECT_LE(CGRectGetMaxX(text.box), CGRectGetMaxX(rect)) << segment;
        }
        EXPECT_FALSE(CGRectIntersectsRect(texts["Nach Datum"].box, texts["Nach Priorität"].box));
    }
    // Equal titles still share the width equally.
    auto even = UISegmentedControl::initWithItems({"Eins", "Zwei"});
    even->setFrame(CGRectMake(0, 0, 200, 44));
    EXPECT_EQ(even->rectForSegmentAtIndex(0).size.width, even->rectForSegmentAtIndex(1).size.width);
}

TEST_F(LongTitleTest, AQuestionsButtonsAreWholeSideBySideWhereTheyFitAndOneAboveAnotherWhereNot)
{
    auto root = std::make_shared<UIViewController>();
    harness.launchWithRootViewController(root);
    auto sheet = UIAlertView::alertWithTitle("Das neue Ereignis vor dem Beenden speichern?",
                                             "Ihre Änderungen gehen verloren, wenn Sie beenden, ohne sie zu speichern.");
    sheet->addButton("Verwerfen", UIAlertButtonStyle::Plain, [] {});
    sheet->addButton("Abbrechen", UIAlertButtonStyle::Cancel, [] {});
    sheet->addButton("Speichern", UIAlertButtonStyle::Default, [] {});
    sheet->showInWindow(harness.window());
    for (auto [width, sideBySide] : std::vector<std::pair<CGFloat, bool>>{{800, true}, {360, false}}) {
        SCOPED_TRACE(width);
        harness.resizeWindow(CGSizeMake(width, 600));
        harness.finishAnimations();
        auto texts = drawnTexts(harness);
        std::vector<CGRect> boxes;
        for (const char* answer : {"Verwerfen", "Abbrechen", "Speichern"}) {
            ASSERT_TRUE(texts.count(answer)) << answer;
            EXPECT_FALSE(texts[answer].cut) << answer;
            boxes.push_back(texts[answer].box);
        }
        for (std::size_t i = 1; i < boxes.size(); ++i) {
            EXPECT_FALSE(CGRectIntersectsRect(boxes[i - 1], boxes[i]));
            EXPECT_EQ(CGRectGetMinY(boxes[i]) == CGRectGetMinY(boxes[0]), sideBySide) << i;
        }
    }
}
