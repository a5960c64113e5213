// The notice along a window's bottom: where it sits and how it fits its message, its button by
// mouse and keys, its timeout (which waits while the button has the focus), one notice per
// window, and what a screen reader is told.

#include "HeadlessHarness.h"
#include "KeyTestSupport.h"
#include "ViewTestSupport.h"
#include "PixelTestSupport.h"
#include "UIAccessibility.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UINoticeBar.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using mirelda::test::plainKey;
using mirelda::test::shiftKey;

namespace {

// Takes the focus, and leaves the keys to the window (Tab moves on from it).
class FocusableView : public UIView {
public:
    bool canBecomeFirstResponder() const override { return true; }
};

class RecordingObserver : public UIAccessibilityObserver {
public:
    std::vector<std::pair<UIAccessibilityNotification, const UIView*>> log;
    void accessibilityNotification(UIAccessibilityNotification notification, UIView& view) override
    {
        log.emplace_back(notification, &view);
    }
    bool saw(UIAccessibilityNotification notification, const UIView* view) const
    {
        for (const auto& [n, v] : log)
            if (n == notification && v == view) return true;
        return false;
    }
};

class NoticeBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_shared<UIViewController>();
        harness.launchWithRootViewController(root);
        field = mirelda::test::makeView<FocusableView>(CGRectMake(20, 20, 100, 30));
        root->view()->addSubview(field);
    }

    std::shared_ptr<UINoticeBar> undoNotice(std::vector<std::string>& log)
    {
        auto notice = UINoticeBar::noticeWithMessage("Deleted \"Pay rent\"");
        notice->setButton("Undo", [&log](UINoticeBar& n) {
            log.push_back("undo");
            n.dismiss();
        });
        notice->setDismissHandler([&log](UINoticeBar&) { log.push_back("gone"); });
        return notice;
    }

    HeadlessHarness harness;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<FocusableView> field;
};

TEST_F(NoticeBarTest, SitsAlongTheBottomAboveEverythingAndGrowsForAMessageThatWraps)
{
    auto notice = UINoticeBar::noticeWithMessage("Saved");
    notice->showInWindow(harness.window());
    ASSERT_TRUE(notice->isShown());
    EXPECT_EQ(UINoticeBar::noticeInWindow(*harness.window()), notice);
    EXPECT_EQ(harness.window()->subviews().back(), notice);
    CGRect frame = HeadlessHarness::frameInWindow(notice);
    EXPECT_DOUBLE_EQ(frame.origin.x, UINoticeBar::kMargin);
    EXPECT_DOUBLE_EQ(frame.size.width, 320 - 2 * UINoticeBar::kMargin);
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(frame), 480 - UINoticeBar::kMargin);
    CGFloat oneLine = frame.size.height;

    notice->setMessage("Mirelda could not save your events: the disk is full. It keeps trying and saves them as "
                       "soon as it can.");
    frame = HeadlessHarness::frameInWindow(notice);
    EXPECT_GT(frame.size.height, oneLine + 10);
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(frame), 480 - UINoticeBar::kMargin);

    // A wider window takes the message in fewer lines, still along the bottom.
    CGFloat narrowHeight = frame.size.height;
    harness.resizeWindow(CGSizeMake(900, 600));
    harness.window()->layoutIfNeeded();
    frame = HeadlessHarness::frameInWindow(notice);
    EXPECT_DOUBLE_EQ(frame.size.width, 900 - 2 * UINoticeBar::kMargin);
    EXPECT_LT(frame.size.height, narrowHeight);
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(frame), 600 - UINoticeBar::kMargin);

    // Drawn dark over the white screen.
    auto canvas = harness.render();
    auto pixel = mirelda::test::pixelAt(*canvas, CGRectGetMidX(frame), CGRectGetMaxY(frame) - 4);
    EXPECT_LT(pixel.r, 90);
    EXPECT_LT(pixel.g, 90);
}

TEST_F(NoticeBarTest, TheButtonWorksByMouseAndByKeysAndEscapeClosesTheNotice)
{
    std::vector<std::string> log;
    auto notice = undoNotice(log);
    notice->showInWindow(harness.window());
    harness.advance(1.0 / 60);
    ASSERT_TRUE(notice->button());
    EXPECT_TRUE(harness.tap(notice->button()));
    EXPECT_EQ(log, (std::vector<std::string>{"undo", "gone"}));
    EXPECT_FALSE(notice->isShown());

    // By keys: the button is the window's last Tab stop; Return presses it and the focus goes back.
    log.clear();
    notice->showInWindow(harness.window());
    ASSERT_TRUE(field->becomeFirstResponder());
    harness.pressKey(plainKey(UIKey::Tab));
    EXPECT_TRUE(notice->button()->isFirstResponder());
    harness.pressKey(plainKey(UIKey::Return));
    EXPECT_EQ(log, (std::vector<std::string>{"undo", "gone"}));
    EXPECT_TRUE(field->isFirstResponder());

    // Shift+Tab from the field reaches it too; Escape on it closes the notice without its action.
    log.clear();
    notice->showInWindow(harness.window());
    harness.pressKey(shiftKey(UIKey::Tab));
    EXPECT_TRUE(notice->button()->isFirstResponder());
    harness.pressKey(plainKey(UIKey::Escape));
    EXPECT_EQ(log, (std::vector<std::string>{"gone"}));
    EXPECT_FALSE(notice->isShown());
    EXPECT_TRUE(field->isFirstResponder());

    // A press on the bar beside the button reaches nothing under it.
    notice->showInWindow(harness.window());
    CGRect frame = HeadlessHarness::frameInWindow(notice);
    EXPECT_EQ(harness.window()->hitTest(CGPointMake(frame.origin.x + 10, CGRectGetMidY(frame)), nullptr), notice);
}

TEST_F(NoticeBarTest, ATimeoutTakesItAwayButWaitsWhileTheButtonHasTheFocus)
{
    std::vector<std::string> log;
    auto notice = undoNotice(log);
    notice->setTimeout(5.0);
    notice->showInWindow(harness.window());
    harness.advance(4.9);
    EXPECT_TRUE(notice->isShown());
    harness.advance(0.2);
    EXPECT_FALSE(notice->isShown());
    EXPECT_EQ(log, (std::vector<std::string>{"gone"}));

    // The focus on the button holds it; leaving the button starts the time anew.
    log.clear();
    notice->showInWindow(harness.window());
    harness.advance(4.0);
    ASSERT_TRUE(notice->button()->becomeFirstResponder());
    harness.advance(10.0);
    EXPECT_TRUE(notice->isShown());
    ASSERT_TRUE(field->becomeFirstResponder());
    harness.advance(4.9);
    EXPECT_TRUE(notice->isShown());
    harness.advance(0.2);
    EXPECT_FALSE(notice->isShown());
    EXPECT_EQ(log, (std::vector<std::string>{"gone"}));

    // No timeout: it stays.
    notice->setTimeout(std::nullopt);
    notice->showInWindow(harness.window());
    harness.advance(60);
    EXPECT_TRUE(notice->isShown());
}

TEST_F(NoticeBarTest, ANewNoticeTakesTheOldOnesPlace)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    auto a = undoNotice(first);
    auto b = undoNotice(second);
    a->showInWindow(harness.window());
    b->showInWindow(harness.window());
    EXPECT_FALSE(a->isShown());
    EXPECT_TRUE(b->isShown());
    EXPECT_EQ(first, (std::vector<std::string>{"gone"}));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(UINoticeBar::noticeInWindow(*harness.window()), b);

    // Taking the button away leaves a plain message.
    b->setButton("", nullptr);
    EXPECT_FALSE(b->button());
    EXPECT_TRUE(b->accessibilityChildren().empty());
}

TEST_F(NoticeBarTest, AScreenReaderIsToldOfItsArrivalAndOfEachNewMessage)
{
    RecordingObserver observer;
    UIAccessibility::setObserver(&observer);
    std::vector<std::string> log;
    auto notice = undoNotice(log);
    notice->showInWindow(harness.window());
    using N = UIAccessibilityNotification;
    EXPECT_TRUE(observer.saw(N::ChildrenChanged, harness.window().get()));
    EXPECT_TRUE(observer.saw(N::DescriptionChanged, notice.get()));

    auto description = notice->accessibilityDescription();
    EXPECT_EQ(description.role, UIAccessibilityRole::Notification);
    EXPECT_EQ(description.name, "Deleted \"Pay rent\"");
    ASSERT_EQ(notice->accessibilityChildren().size(), 1u);
    EXPECT_EQ(notice->accessibilityChildren()[0]->accessibilityDescription().name, "Undo");

    observer.log.clear();
    notice->setMessage("Deleted \"Buy milk\"");
    EXPECT_TRUE(observer.saw(N::DescriptionChanged, notice.get()));
    EXPECT_EQ(notice->accessibilityDescription().name, "Deleted \"Buy milk\"");

    observer.log.clear();
    notice->dismiss();
    EXPECT_TRUE(observer.saw(N::ChildrenChanged, harness.window().get()));
    UIAccessibility::setObserver(nullptr);
}

}  // namespace
