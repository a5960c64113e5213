// The application's own question sheet: modal over the whole window, Return for the default
// answer and Escape for the cancel one whatever has the focus, Tab round its buttons only, the
// action run once the sheet has gone and the focus given back, and what a screen reader is told.

#include "HeadlessHarness.h"
#include "KeyTestSupport.h"
#include "ViewTestSupport.h"
#include "UIAccessibility.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using mirelda::test::plainKey;
using mirelda::test::shiftKey;

namespace {

class AlertViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_shared<UIViewController>();
        harness.launchWithRootViewController(root);
        field = mirelda::test::makeView(CGRectMake(20, 20, 100, 30));
        field->acceptsFocus = true;
        root->view()->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        sheet = UIAlertView::alertWithTitle("Save the changes?", "They are lost otherwise.");
        for (const auto& [title, style] : std::vector<std::pair<std::string, UIAlertButtonStyle>>{
                 {"Discard", UIAlertButtonStyle::Plain},
                 {"Cancel", UIAlertButtonStyle::Cancel},
                 {"Save", UIAlertButtonStyle::Default}})
            sheet->addButton(title, style, [this, name = title] {
                // The sheet has gone and the focus is back by the time an answer runs.
                answers.push_back(name + (sheet->isShown() ? " (sheet still up)" : "") +
                                  (field->isFirstResponder() ? "" : " (focus not back)"));
            });
    }

    HeadlessHarness harness;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<mirelda::test::RecordingView> field;
    std::shared_ptr<UIAlertView> sheet;
    std::vector<std::string> answers;
};

TEST_F(AlertViewTest, KeysAnswerAndNothingElseGetsPastIt)
{
    using Answers = std::vector<std::string>;
    sheet->showInWindow(harness.window());
    ASSERT_TRUE(sheet->isShown());
    EXPECT_EQ(UIAlertView::alertInWindow(*harness.window()), sheet);
    EXPECT_TRUE(sheet->buttons()[2]->isFirstResponder()) << "the default answer has the focus";
    // Tab and Shift+Tab go round the answers only.
    harness.pressKey(plainKey(UIKey::Tab));
    EXPECT_TRUE(sheet->buttons()[0]->isFirstResponder());
    harness.pressKey(shiftKey(UIKey::Tab));
    EXPECT_TRUE(sheet->buttons()[2]->isFirstResponder());
    harness.pressKey(shiftKey(UIKey::Tab));
    EXPECT_TRUE(sheet->buttons()[1]->isFirstResponder());
    harness.typeText("x");
    harness.pressKey(plainKey(UIKey::Down));
    EXPECT_TRUE(field->log.empty()) << "a key reached the view under the sheet";

    // Return is the default answer even with another button focused; Space presses the focused one.
    harness.pressKey(plainKey(UIKey::Return));
    EXPECT_EQ(answers, (Answers{"Save"}));
    EXPECT_FALSE(sheet->isShown());

    sheet->showInWindow(harness.window());
    harness.pressKey(plainKey(UIKey::Tab));
    harness.pressKey(plainKey(UIKey::Space));
    EXPECT_EQ(answers, (Answers{"Save", "Discard"}));

    sheet->showInWindow(harness.window());
    harness.pressKey(plainKey(UIKey::Escape));
    EXPECT_EQ(answers, (Answers{"Save", "Discard", "Cancel"}));
}

TEST_F(AlertViewTest, TheMouseAnswersOnTheButtonsOnly)
{
    sheet->showInWindow(harness.window());
    harness.window()->layoutIfNeeded();
    // Beside the panel, over the view under the sheet: nothing.
    harness.tapAt(CGPointMake(70, 35));
    EXPECT_TRUE(sheet->isShown());
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(harness.tap(sheet->buttons()[0]));
    EXPECT_EQ(answers, (std::vector<std::string>{"Discard"}));
    // The panel is centred and inside the window.
    sheet->showInWindow(harness.window());
    harness.window()->layoutIfNeeded();
    CGRect button = HeadlessHarness::frameInWindow(sheet->buttons()[2]);
    EXPECT_GT(button.origin.x, 16);
    EXPECT_LT(CGRectGetMaxX(button), 320 - 16);
    EXPECT_GT(button.origin.y, 100);
    EXPECT_LT(CGRectGetMaxY(button), 380);
}

TEST_F(AlertViewTest, AScreenReaderHearsTheQuestionAndItsAnswers)
{
    sheet->showInWindow(harness.window());
    auto description = sheet->accessibilityDescription();
    EXPECT_EQ(description.role, UIAccessibilityRole::Alert);
    EXPECT_EQ(description.name, "Save the changes?");
    EXPECT_EQ(description.description, "They are lost otherwise.");
    auto children = sheet->accessibilityChildren();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[2]->accessibilityDescription().name, "Save");
    EXPECT_EQ(std::dynamic_pointer_cast<UIView>(harness.window()->firstResponder()), children[2]);
}

}  // namespace
