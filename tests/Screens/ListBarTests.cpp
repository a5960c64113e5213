// The event list's navigation bar: the switcher in the title's place keeps its size as Edit and
// Done come and go.

#include "LaunchedAppFixture.h"

#include "UINavigationBar.h"
#include "UISegmentedControl.h"

using namespace mirelda::test;

namespace {

class ListBarTest : public LaunchedAppFixture {
protected:
    CGRect switcherFrame() const { return HeadlessHarness::frameInWindow(list()->titleView()); }
};

TEST_F(ListBarTest, TheSwitcherKeepsItsSizeAsEditingComesAndGoes)
{
    launchWithEvents({{"Water the plants", "Home", fixtureDay(0), 0.2f}});
    openAllEvents();
    // The narrow window's room between Back and Done is less than the switcher's own width;
    // the wide one has room for it whole, where it stays centred.
    for (CGFloat width : {320.0f, 480.0f}) {
        SCOPED_TRACE(width);
        harness.resizeWindow(CGSizeMake(width, 480));
        harness.advance(0.1);
        CGRect shown = switcherFrame();
        for (int i = 0; i < 4; ++i) {
            press(controlKey("e"));
            SCOPED_TRACE(list()->isEditing() ? "editing" : "not editing");
            EXPECT_EQ(switcherFrame().size.width, shown.size.width);
            EXPECT_EQ(switcherFrame().size.height, shown.size.height);
            // Done is wider than Edit: in the narrow bar it moves the switcher a little.
            EXPECT_NEAR(switcherFrame().origin.x, shown.origin.x, width < 400 ? 8 : 0);
        }
        EXPECT_EQ(switcherFrame(), shown);
    }
}

}  // namespace
