// The window's own size: it opens at a desktop size, and its minimum keeps every item of every
// screen's bar whole (no title or switcher cut to an ellipsis, no button over another) in every
// shipped language. The bar measures its items in points, the same at every scale.

#include "LaunchedAppFixture.h"

#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIWindow.h"

#include <algorithm>
#include <fstream>

using namespace mirelda::test;

namespace {

std::vector<std::string> shippedLanguages()
{
    std::vector<std::string> languages{"en"};
    std::ifstream in(std::string(MIRELDA_SOURCE_DIR) + "/po/LINGUAS");
    std::string word;
    while (in >> word)
        if (!word.starts_with("#")) languages.push_back(word);
    return languages;
}

class WindowSizeTest : public LaunchedAppFixture, public ::testing::WithParamInterface<std::string> {
protected:
    ScopedEnvironment language{"LANGUAGE", GetParam() == "en" ? std::optional<std::string>() : GetParam()};
    ScopedEnvironment messages{"LC_ALL", std::string("C.UTF-8")};

    // What is wrong with the bar: an item narrower than it needs, one over another or off the bar.
    void expectBarWhole(UINavigationBar& bar, const std::string& screen)
    {
        SCOPED_TRACE(screen);
        harness.render();
        std::vector<std::shared_ptr<UIView>> items;
        for (auto view : {bar.backButtonView(), bar.leftButtonView(), bar.titleView(), bar.rightButtonView()})
            if (view && !view->isHidden()) items.push_back(view);
        ASSERT_FALSE(items.empty());
        // From the left as they stand (right to left, the bar's frames are mirrored).
        auto left = [&bar](const std::shared_ptr<UIView>& item) {
            return CGRectGetMinX(item->convertRectToView(item->bounds(), &bar));
        };
        std::sort(items.begin(), items.end(), [&](const auto& a, const auto& b) { return left(a) < left(b); });
        CGFloat previousEnd = 0;
        for (const auto& item : items) {
            CGRect frame = item->convertRectToView(item->bounds(), &bar);
            CGSize needed = item->sizeThatFits(CGSizeMake(0, CGRectGetHeight(bar.bounds())));
            std::string described = item->accessibilityDescription().name + " at " + std::to_string(CGRectGetMinX(frame)) +
                                    ".." + std::to_string(CGRectGetMaxX(frame)) + " in a bar " +
                                    std::to_string(CGRectGetWidth(bar.bounds())) + " wide";
            EXPECT_GE(CGRectGetWidth(frame) + 0.5, needed.width) << described << " is cut: it needs " << needed.width;
            EXPECT_GE(CGRectGetMinX(frame) + 0.5, previousEnd) << described << " is over the one before it";
            previousEnd = CGRectGetMaxX(frame);
        }
        EXPECT_LE(previousEnd, CGRectGetWidth(bar.bounds()) + 0.5)
            << items.back()->accessibilityDescription().name << " leaves the bar " << CGRectGetWidth(bar.bounds()) << " wide";
    }
};

TEST_P(WindowSizeTest, AtItsMinimumEveryScreensBarIsWhole)
{
    launchWithEvents({{"Pay rent", "Home", fixtureDay(1, 9), 2}});
    auto window = harness.window();
    CGSize opens = window->preferredSize(), minimum = window->minimumSize();
    // A desktop window, not a phone's 320 x 480; and one that can be made much smaller.
    EXPECT_GE(opens.width, 640);
    EXPECT_GE(opens.height, 480);
    ASSERT_GT(minimum.width, 0);
    ASSERT_GT(minimum.height, 0);
    EXPECT_LE(minimum.width, 0.6 * opens.width);
    EXPECT_FALSE(window->frameAutosaveName().empty()) << "the window's size and place are not remembered";

    harness.resizeWindow(minimum);
    expectBarWhole(*navigation->navigationBar(), "categories");
    openAllEvents();
    expectBarWhole(*navigation->navigationBar(), "list by date");
    press(controlKey("2"));
    expectBarWhole(*navigation->navigationBar(), "list by priority");
    press(controlKey("e"));
    expectBarWhole(*navigation->navigationBar(), "list editing");
    press(controlKey("n"));
    auto modal = std::dynamic_pointer_cast<UINavigationController>(navigation->modalViewController());
    ASSERT_TRUE(modal);
    expectBarWhole(*modal->navigationBar(), "new event");
    type("Water the plants");
    expectBarWhole(*modal->navigationBar(), "new event with a title");
    press(UIKey::Escape);
    press(UIKey::Escape);
    press(UIKey::Escape);
    ASSERT_FALSE(list());
    // A category's list: its back button and whatever names the category.
    ASSERT_NO_FATAL_FAILURE(highlightRowTitled("Home"));
    press(UIKey::Return);
    ASSERT_TRUE(list());
    expectBarWhole(*navigation->navigationBar(), "a category's list");
}

// Launched in a window of any size (a host that knows the size before the launch), the screens
// fill the window exactly: none laid out wider than it, with a bar item beyond its right edge.
TEST(LaunchedWindowSize, TheScreensFillAWindowOfTheSizeItHadAtLaunch)
{
    TemporaryDirectory dataHome;
    ScopedEnvironment xdg{"XDG_DATA_HOME", dataHome.path()};
    for (CGSize size : {CGSizeMake(360, 360), CGSizeMake(800, 600), CGSizeMake(320, 480)}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        HeadlessHarness harness(size);
        ASSERT_TRUE(harness.launchWithMainNib());
        harness.render();
        auto delegate = std::dynamic_pointer_cast<MireldaAppDelegate>(harness.application()->delegate());
        ASSERT_TRUE(delegate);
        auto view = delegate->navigationController()->view();
        EXPECT_EQ(view->frame(), harness.window()->bounds());
        EXPECT_EQ(CGRectGetWidth(delegate->navigationController()->navigationBar()->bounds()), size.width);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowSizeTest, ::testing::ValuesIn(shippedLanguages()),
                         [](const auto& language) { return language.param; });
}  // namespace
