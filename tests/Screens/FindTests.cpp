// Find in an event list by the keys: Ctrl+F or a typed letter opens the field, typing narrows
// the list in both modes whatever the case and accents, sections following; deleting, undoing
// and opening work while narrowed; Escape clears and closes it.

#include "LaunchedAppFixture.h"

#include "UINavigationBar.h"
#include "UITextField.h"
#include "UIWindow.h"

using namespace mirelda::test;

namespace {

class FindTest : public LaunchedAppFixture {
protected:
    void SetUp() override
    {
        launchWithEvents({{"Café crème", "Errands", fixtureDay(0, 9), 2},
                          {"Pay rent", "Home", fixtureDay(0, 11), 1},
                          {"Call the CAFE owner", "Work", fixtureDay(1, 10), 3},
                          {"Water the plants", "Home", fixtureDay(2, 8), 2, true},
                          {"Book the dentist", "Health", fixtureDay(3, 8), 1}});
        openAllEvents();
    }
    using Sections = std::vector<std::vector<std::string>>;
    Sections shown() const { return visibleTitles(*topTable()); }
    std::vector<std::string> headers() const
    {
        std::vector<std::string> titles;
        for (std::size_t s = 0; s < topTable()->numberOfSections(); ++s)
            titles.push_back(list()->titleForHeaderInSection(*topTable(), s).value_or("(none)"));
        return titles;
    }
};

}  // namespace

TEST_F(FindTest, TypingNarrowsTheListWhateverTheCaseAndAccentsInBothModes)
{
    press(controlKey("f"));
    auto field = list()->findField();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->accessibilityDescription().name, "Find");
    CGRect bar = HeadlessHarness::frameInWindow(field);
    CGFloat listTop = HeadlessHarness::frameInWindow(list()->tableView()).origin.y;
    EXPECT_GE(bar.origin.y, CGRectGetMaxY(HeadlessHarness::frameInWindow(navigation->navigationBar()))) << "below the navigation bar";
    EXPECT_GE(bar.origin.y, listTop) << "at the list's top";
    EXPECT_LT(bar.origin.y, listTop + 16) << "at the list's top";

    type("CAFÉ");
    EXPECT_EQ(shown(), (Sections{{"Café crème"}, {"Call the CAFE owner"}}));
    EXPECT_EQ(headers().size(), 2u) << "the days of what is found";
    // A row is not hidden under the field.
    auto first = cellTitled(*topTable(), "Café crème");
    ASSERT_TRUE(first);
    EXPECT_GE(HeadlessHarness::frameInWindow(first).origin.y, CGRectGetMaxY(HeadlessHarness::frameInWindow(field)));

    // The category counts too; the priority mode narrows as well, completed events still out.
    press(controlKey("a"));
    type("home");
    EXPECT_EQ(shown(), (Sections{{"Pay rent"}, {"Water the plants"}}));
    press(controlKey("2"));
    EXPECT_EQ(shown(), (Sections{{"Pay rent"}}));
    press(controlKey("a"));
    type("e");
    EXPECT_EQ(shown(), (Sections{{"Pay rent", "Book the dentist", "Café crème", "Call the CAFE owner"}}));
    press(controlKey("a"));
    type("zzz");
    EXPECT_EQ(shown(), Sections{});

    // Escape clears and closes the field: the whole list again, the keys with the list.
    press(UIKey::Escape);
    EXPECT_FALSE(list()->findField());
    EXPECT_TRUE(topTable()->isFirstResponder());
    EXPECT_EQ(shown().front().size(), 4u);
    EXPECT_EQ(list(), navigation->topViewController()) << "Escape closed the find, not the list";
}

TEST_F(FindTest, ALetterTypedInTheListStartsTheFindAndTheNarrowedListWorks)
{
    ASSERT_TRUE(topTable()->isFirstResponder());
    harness.pressKey(UIKey::Character, "r");
    type("r");
    ASSERT_TRUE(list()->findField());
    EXPECT_EQ(list()->findField()->text(), "r");
    type("e");
    EXPECT_EQ(shown(), (Sections{{"Café crème", "Pay rent"}}));

    // Delete while narrowed (from the row's menu, the field keeping the keys): the row goes, the
    // field keeps its text.
    highlightRowTitled("Pay rent");
    press(UIKey::Menu);
    press(UIKey::End);
    press(UIKey::Return);
    EXPECT_FALSE(eventTitled(*store(), "Pay rent"));
    EXPECT_EQ(shown(), (Sections{{"Café crème"}}));
    EXPECT_EQ(list()->findField()->text(), "re");
    // Undo brings it back into the narrowed list.
    press(controlKey("z"));
    EXPECT_EQ(shown(), (Sections{{"Café crème", "Pay rent"}}));

    // Down and Return from the field open the highlighted event.
    list()->findField()->becomeFirstResponder();
    topTable()->highlightRowForKeyboard(NSIndexPath(0, 0));
    press(UIKey::Down);
    EXPECT_EQ(highlightedTitle(), "Pay rent");
    press(UIKey::Return);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->originalEvent()->title(), "Pay rent");
    press(UIKey::Escape);
    EXPECT_FALSE(editor());
    EXPECT_EQ(shown(), (Sections{{"Café crème", "Pay rent"}})) << "still narrowed after the editor";
}
