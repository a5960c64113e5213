// The priority seen and set in the whole app: the editor's High / Normal / Low by click and by
// keys, saved to the file, undone and redone; a value no level names exactly kept until a level
// is picked; new events keep theirs; the priority list's rows say the level in words.

#include "LaunchedAppFixture.h"

#include "UISegmentedControl.h"

using namespace mirelda::test;

namespace {

class PriorityTest : public LaunchedAppFixture {
protected:
    void SetUp() override
    {
        launchWithEvents({{"Pay rent", "Home", fixtureDay(0, 9), 2.5f},
                          {"Send the report", "Work", fixtureDay(1, 10), 1},
                          {"Water the plants", "Home", fixtureDay(2, 8), 2}});
        openAllEvents();
    }
    void clickSegment(int segment)
    {
        auto control = editor()->priorityControl();
        CGRect frame = HeadlessHarness::frameInWindow(control);
        CGRect rect = control->rectForSegmentAtIndex(segment);
        harness.tapAt(CGPointMake(frame.origin.x + CGRectGetMidX(rect), frame.origin.y + CGRectGetMidY(rect)));
        harness.finishAnimations();
    }
    void openEvent(const std::string& title)
    {
        highlightRowTitled(title);
        press(UIKey::Return);
        ASSERT_TRUE(editor());
    }
};

}  // namespace

TEST_F(PriorityTest, ALevelPickedWithTheMouseIsSavedUndoneAndRedone)
{
    openEvent("Pay rent");
    auto control = editor()->priorityControl();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->accessibilityDescription().name, "Priority");
    EXPECT_EQ(control->selectedSegmentIndex(), 2) << "2.5 is nearest Low";
    clickSegment(0);
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    press(controlKey("s"));
    auto rent = eventTitled(*store(), "Pay rent");
    EXPECT_EQ(rent->priority(), 1.0f);
    press(controlKey("2"));
    EXPECT_EQ(visibleTitles(*topTable()),
              (std::vector<std::vector<std::string>>{{"Pay rent", "Send the report", "Water the plants"}}))
        << "High ties with the report's 1 and sorts by date";

    press(controlKey("z"));
    EXPECT_EQ(rent->priority(), 2.5f) << "the exact value comes back";
    EXPECT_EQ(visibleTitles(*topTable()),
              (std::vector<std::vector<std::string>>{{"Send the report", "Water the plants", "Pay rent"}}));
    press(controlKey("y"));
    EXPECT_EQ(rent->priority(), 1.0f);

    auto saved = quitAndReadSavedEvents();
    EXPECT_EQ(saved["Pay rent"]->priority(), 1.0f);
}

TEST_F(PriorityTest, AValueNoLevelNamesIsKeptUntilALevelIsPickedAndNewEventsKeepTheirs)
{
    // Another field saved: 2.5 stays 2.5, though the control showed Low.
    openEvent("Pay rent");
    press(UIKey::End);
    type(" early");
    press(controlKey("s"));
    EXPECT_EQ(eventTitled(*store(), "Pay rent early")->priority(), 2.5f);

    // By the keys: Tab to the control, Left from Normal to High.
    openEvent("Water the plants");
    for (int tabs = 0; tabs < 8 && !editor()->priorityControl()->isFirstResponder(); ++tabs) press(UIKey::Tab);
    ASSERT_TRUE(editor()->priorityControl()->isFirstResponder());
    EXPECT_EQ(editor()->priorityControl()->selectedSegmentIndex(), 1);
    press(UIKey::Left);
    press(controlKey("s"));
    EXPECT_EQ(eventTitled(*store(), "Water the plants")->priority(), 1.0f);

    // A new event shows High for its 0.1 and keeps 0.1.
    press(controlKey("e"));
    press(controlKey("n"));
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->priorityControl()->selectedSegmentIndex(), 0);
    type("Buy milk");
    press(controlKey("s"));
    press(controlKey("e"));

    auto saved = quitAndReadSavedEvents();
    EXPECT_EQ(saved["Pay rent early"]->priority(), 2.5f);
    EXPECT_EQ(saved["Water the plants"]->priority(), 1.0f);
    EXPECT_FLOAT_EQ(saved["Buy milk"]->priority(), 0.1f);
}

TEST_F(PriorityTest, ThePriorityListsRowsSayTheLevelInWords)
{
    press(controlKey("2"));
    std::vector<std::string> said;
    for (const auto& indexPath : topTable()->indexPathsForVisibleRows()) {
        auto cell = topTable()->cellForRowAtIndexPath(indexPath);
        cell->layoutIfNeeded();
        auto description = cell->accessibilityDescription();
        said.push_back(description.name.substr(0, description.name.find(',')) + ": " + description.description);
    }
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[0].rfind("Send the report", 0), 0u);
    EXPECT_NE(said[0].find("High priority"), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("Normal priority"), std::string::npos) << said[1];
    EXPECT_NE(said[2].find("Low priority"), std::string::npos) << said[2];
}
