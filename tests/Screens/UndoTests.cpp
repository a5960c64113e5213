// App-wide undo by the keys: a deletion, an addition and an editor's Save undone and redone with
// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, across display modes and screens, every value put back; a
// focused text field keeps its own undo; the saved file holds what the last step left.

#include "LaunchedAppFixture.h"

#include "UIButton.h"
#include "ToDoEventSaver.h"
#include "UITextField.h"

#include <set>

using namespace mirelda::test;

namespace {

class UndoTest : public LaunchedAppFixture {
protected:
    void SetUp() override
    {
        launchWithEvents({{"Pay rent", "Home", fixtureDay(0, 9), 2.5f},
                          {"Send the report", "Work", fixtureDay(1, 10), 1},
                          {"Read a book", std::nullopt, fixtureDay(2, 20), 3, true}});
    }
    void undoKey() { press(controlKey("z")); }
    void redoKey() { press(controlKey("z", true)); }
    void redoKeyY() { press(controlKey("y")); }
    std::vector<std::string> rootTitles() const
    {
        auto sections = visibleTitles(*categories()->tableView());
        std::vector<std::string> titles;
        for (const auto& section : sections) titles.insert(titles.end(), section.begin(), section.end());
        return titles;
    }
    std::shared_ptr<UITableViewController> categories() const
    {
        return std::dynamic_pointer_cast<UITableViewController>(navigation->viewControllers().front());
    }
};

}  // namespace

TEST_F(UndoTest, ADeletionComesBackInItsPlaceAndGoesAgainAcrossModesAndScreens)
{
    openAllEvents();
    highlightRowTitled("Pay rent");
    press(UIKey::Delete);
    press(UIKey::Return);
    ASSERT_FALSE(eventTitled(*store(), "Pay rent"));

    undoKey();
    auto rent = eventTitled(*store(), "Pay rent");
    ASSERT_TRUE(rent) << "Ctrl+Z brings the deleted event back";
    EXPECT_EQ(rent->category(), "Home");
    EXPECT_EQ(rent->dueDate(), fixtureDay(0, 9));
    EXPECT_FLOAT_EQ(rent->priority(), 2.5f);
    EXPECT_EQ(visibleTitles(*topTable()),
              (std::vector<std::vector<std::string>>{{"Pay rent"}, {"Send the report"}, {"Read a book"}}));
    EXPECT_EQ(highlightedTitle(), "Pay rent") << "the restored row has the highlight";

    redoKey();
    EXPECT_FALSE(eventTitled(*store(), "Pay rent"));
    undoKey();
    EXPECT_TRUE(eventTitled(*store(), "Pay rent"));

    // Redone in the other mode, then undone on the root screen, whose categories follow.
    press(controlKey("2"));
    redoKeyY();
    EXPECT_EQ(visibleTitles(*topTable()), (std::vector<std::vector<std::string>>{{"Send the report"}}));
    press(UIKey::Escape);
    ASSERT_EQ(navigation->topViewController(), categories());
    EXPECT_EQ(rootTitles(), (std::vector<std::string>{"All Events", "Work"}));
    undoKey();
    EXPECT_EQ(rootTitles(), (std::vector<std::string>{"All Events", "Home", "Work"}));

    auto saved = quitAndReadSavedEvents();
    ASSERT_TRUE(saved.count("Pay rent"));
    EXPECT_EQ(saved["Pay rent"]->category(), "Home");
    EXPECT_FLOAT_EQ(saved["Pay rent"]->priority(), 2.5f);
    EXPECT_EQ(saved.size(), 3u);
}

TEST_F(UndoTest, AnAdditionAndAnEditorsSaveAreUndoneAndRedoneWithEveryField)
{
    openAllEvents();
    press(controlKey("e"));
    press(controlKey("n"));
    ASSERT_TRUE(editor());
    type("Buy milk");
    press(UIKey::Tab);
    type("Errands");
    press(controlKey("s"));
    press(controlKey("e"));
    ASSERT_TRUE(eventTitled(*store(), "Buy milk"));
    undoKey();
    EXPECT_FALSE(eventTitled(*store(), "Buy milk")) << "undoing an addition removes the event";
    redoKeyY();
    auto milk = eventTitled(*store(), "Buy milk");
    ASSERT_TRUE(milk);
    EXPECT_EQ(milk->category(), "Errands");

    // Title, category and completion changed in one Save: one step.
    highlightRowTitled("Pay rent");
    press(UIKey::Return);
    ASSERT_TRUE(editor());
    press(UIKey::End);
    type(" now");
    press(UIKey::Tab);
    press(controlKey("a"));
    type("Flat");
    press(UIKey::Tab);
    ASSERT_TRUE(editor()->completeStateButton()->isFirstResponder());
    press(UIKey::Space);
    press(controlKey("s"));
    ASSERT_FALSE(editor());
    auto rent = eventTitled(*store(), "Pay rent now");
    ASSERT_TRUE(rent);
    EXPECT_EQ(rent->category(), "Flat");
    EXPECT_TRUE(rent->isCompleted());

    undoKey();
    EXPECT_EQ(rent->title(), "Pay rent");
    EXPECT_EQ(rent->category(), "Home");
    EXPECT_FALSE(rent->isCompleted());
    EXPECT_EQ(rent->dueDate(), fixtureDay(0, 9));
    EXPECT_FLOAT_EQ(rent->priority(), 2.5f);
    EXPECT_TRUE(cellTitled(*topTable(), "Pay rent")) << "the list follows";
    redoKey();
    EXPECT_EQ(rent->title(), "Pay rent now");
    EXPECT_TRUE(rent->isCompleted());
    undoKey();

    auto saved = quitAndReadSavedEvents();
    ASSERT_TRUE(saved.count("Pay rent"));
    EXPECT_EQ(saved["Pay rent"]->category(), "Home");
    EXPECT_FALSE(saved["Pay rent"]->isCompleted());
    ASSERT_TRUE(saved.count("Buy milk"));
    EXPECT_EQ(saved["Buy milk"]->category(), "Errands");
}

TEST_F(UndoTest, TheEditorLeavesTheAppsUndoAloneAndAFocusedFieldUndoesItsOwnText)
{
    openAllEvents();
    highlightRowTitled("Send the report");
    press(UIKey::Delete);
    press(UIKey::Return);
    highlightRowTitled("Pay rent");
    press(UIKey::Return);
    ASSERT_TRUE(editor());
    auto field = editor()->titleField();
    ASSERT_TRUE(field->isFirstResponder());
    press(UIKey::End);
    type(" soon");
    undoKey();
    EXPECT_EQ(field->text(), "Pay rent") << "the field's typing is undone";
    press(UIKey::Tab);
    press(UIKey::Tab);
    ASSERT_FALSE(editor()->titleField()->isFirstResponder());
    undoKey();
    EXPECT_FALSE(eventTitled(*store(), "Send the report")) << "not under the editor";
    press(UIKey::Escape);
    undoKey();
    EXPECT_TRUE(eventTitled(*store(), "Send the report"));
}

TEST_F(UndoTest, EachUndoAndRedoIsSavedAsAnyChangeIs)
{
    auto saver = delegate->eventSaver();
    ASSERT_TRUE(saver);
    auto savedTitles = [&] {
        harness.advance(1.5);
        saver->waitUntilIdle();
        std::set<std::string> titles;
        if (auto saved = ToDoEventStore::eventStoreFromPlist(MireldaAppDelegate::savedEventsURL()))
            for (const auto& event : saved->events()) titles.insert(event->title());
        return titles;
    };
    openAllEvents();
    highlightRowTitled("Pay rent");
    press(UIKey::Delete);
    press(UIKey::Return);
    EXPECT_EQ(savedTitles(), (std::set<std::string>{"Send the report", "Read a book"}));
    undoKey();
    EXPECT_EQ(savedTitles(), (std::set<std::string>{"Pay rent", "Send the report", "Read a book"}));
    redoKeyY();
    EXPECT_EQ(savedTitles(), (std::set<std::string>{"Send the report", "Read a book"}));
}
