// The seams between a view that takes text and the host: the host's text input follows the first
// responder, compositions and commits reach it, and the harness's host keeps a clipboard.

#include "HeadlessHarness.h"
#include "UIApplication.h"
#include "UIApplicationHost.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

using namespace mirelda::test;

namespace {

// Drives a headless host and checks that its text input switches on and off with the first
// responder, and that composed and committed text lands in the focused view's log. Each test
// builds its own fixture, which launches the harness and puts three sibling views on the screen:
// one takes text, one takes focus but no text, and one is left unable to take focus. The tests act
// through the harness or the responder calls, then read back the harness's state or the views'
// logs.
class TextTakingView : public RecordingView {
public:
    bool acceptsTextInput() const override { return true; }
    // The range is logged as start+length after the text, so a cleared composition, with empty
    // text and a zero range, reads "marked  0+0" with two spaces.
    void setMarkedText(const std::string& utf8, std::size_t start, std::size_t length) override
    {
        log.push_back("marked " + utf8 + " " + std::to_string(start) + "+" + std::to_string(length));
    }
    // Converting to a null view gives window points: 4,2 inside a field placed at 10,20 comes out
    // as 14,22.
    CGRect textInputRect() const override { return convertRectToView(CGRectMake(4, 2, 2, 20), nullptr); }
};

struct SeamFixture {
    HeadlessHarness harness;
    std::shared_ptr<TextTakingView> field = makeView<TextTakingView>(CGRectMake(10, 20, 100, 24));
    std::shared_ptr<RecordingView> other = makeView<RecordingView>(CGRectMake(10, 100, 100, 24));
    std::shared_ptr<RecordingView> plain = makeView<RecordingView>(CGRectMake(10, 200, 100, 24));
    SeamFixture()
    {
        field->acceptsFocus = true;
        other->acceptsFocus = true;
        auto screen = std::make_shared<UIViewController>();
        harness.launchWithRootViewController(screen);
        screen->view()->addSubview(field);
        screen->view()->addSubview(other);
        screen->view()->addSubview(plain);
    }
};

TEST(TextInputSeams, TheHostsTextInputIsOnOnlyWhileAViewThatTakesTextHasTheFocus)
{
    SeamFixture f;
    EXPECT_FALSE(f.harness.isTextInputActive()) << "on at launch with nothing focused";
    ASSERT_TRUE(f.field->becomeFirstResponder());
    EXPECT_TRUE(f.harness.isTextInputActive());
    // The candidate window at the caret, in window points.
    EXPECT_EQ(f.harness.textInputRect(), CGRectMake(14, 22, 2, 20));

    // Focus to a view that takes keys but no text: plain keys again.
    ASSERT_TRUE(f.other->becomeFirstResponder());
    EXPECT_FALSE(f.harness.isTextInputActive());
    ASSERT_TRUE(f.field->becomeFirstResponder());
    ASSERT_TRUE(f.field->resignFirstResponder());
    EXPECT_FALSE(f.harness.isTextInputActive());
    ASSERT_TRUE(f.field->becomeFirstResponder());
    f.field->removeFromSuperview();
    EXPECT_FALSE(f.harness.isTextInputActive()) << "the focused view left the window";
    // One start and one stop for each spell of focus: the first ends when focus moves to the other
    // view, the second by resigning, the third by removal. Comparing the whole list also catches a
    // repeated or missing call.
    EXPECT_EQ(f.harness.textInputCalls(),
              (std::vector<std::string>{"start 14,22,2,20", "stop", "start 14,22,2,20", "stop", "start 14,22,2,20", "stop"}));
}

TEST(TextInputSeams, CompositionsAndCommitsGoToTheFirstResponderOnly)
{
    SeamFixture f;
    f.harness.setMarkedText("ni", 2);
    f.harness.typeText("x");
    EXPECT_TRUE(f.field->log.empty()) << "nothing is focused";
    ASSERT_TRUE(f.field->becomeFirstResponder());
    f.harness.setMarkedText("\xE4\xBD\xA0", 0, 3);
    f.harness.cancelComposition();
    f.harness.typeText("\xE4\xBD\xA0");
    // The range counts bytes: the single character takes three in UTF-8. Cancelling reaches the
    // view as an empty marking, and the commit follows as plain text.
    EXPECT_EQ(f.field->log, (std::vector<std::string>{"marked \xE4\xBD\xA0 0+3", "marked  0+0", "text \xE4\xBD\xA0"}));
    EXPECT_TRUE(f.other->log.empty());
}

TEST(TextInputSeams, APressOnAViewThatTakesNoFocusEndsTheFocus)
{
    SeamFixture f;
    ASSERT_TRUE(f.field->becomeFirstResponder());
    f.harness.tapAt(CGPointMake(20, 30));  // on the focused view itself
    EXPECT_TRUE(f.field->isFirstResponder());
    // The plain view covers y 200 to 224, well clear of the field at 20 to 44, so this press can
    // only land outside the focused view.
    f.harness.tapAt(CGPointMake(20, 210));  // a view that cannot become first responder
    EXPECT_FALSE(f.field->isFirstResponder());
    EXPECT_FALSE(f.harness.isTextInputActive());
}

TEST(TextInputSeams, TheHarnessHostKeepsItsOwnClipboards)
{
    SeamFixture f;
    EXPECT_EQ(f.harness.clipboardText(), std::nullopt);
    f.harness.setClipboardText("from elsewhere");
    EXPECT_EQ(f.harness.application()->host()->clipboardText(), "from elsewhere");
    // This goes the other way from the step above: written through the application's host, read
    // back from the harness. The two strings differ, so a selection that overwrote the clipboard
    // would show.
    f.harness.application()->host()->setClipboardText("copied");
    f.harness.application()->host()->setPrimarySelectionText("selected");
    EXPECT_EQ(f.harness.clipboardText(), "copied");
    EXPECT_EQ(f.harness.primarySelectionText(), "selected");
}

}  // namespace
