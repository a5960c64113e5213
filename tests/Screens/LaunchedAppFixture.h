#pragma once
// The whole app launched from its main interface file in a headless harness, on a saved file the
// fixture writes: keys pressed and settled in a line, the screens on top, the saved file read back
// after Ctrl+Q.

#include "KeyTestSupport.h"
#include "ScreenTestSupport.h"

#include "EventDetailViewController.h"
#include "MireldaAppDelegate.h"
#include "UIApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace mirelda::test {

class LaunchedAppFixture : public ::testing::Test {
protected:
    // Writes the events as the saved file and launches the app on it.
    void launchWithEvents(const std::vector<FixtureEvent>& fixtures)
    {
        std::filesystem::create_directories(dataHome.path() + "/mirelda");
        ASSERT_TRUE(makeStore(fixtures)->writeToURL(MireldaAppDelegate::savedEventsURL()));
        ASSERT_TRUE(harness.launchWithMainNib());
        delegate = std::dynamic_pointer_cast<MireldaAppDelegate>(harness.application()->delegate());
        ASSERT_TRUE(delegate);
        navigation = delegate->navigationController();
    }

    std::shared_ptr<ToDoEventStore> store() const { return delegate->eventStore(); }

    void press(const UIKey& key)
    {
        harness.pressKey(key);
        harness.finishAnimations();
    }
    void press(UIKey::Code code) { press(plainKey(code)); }
    void type(const std::string& text)
    {
        harness.typeText(text);
        harness.finishAnimations();
    }

    std::shared_ptr<ToDoListViewController> list() const
    {
        return std::dynamic_pointer_cast<ToDoListViewController>(navigation->topViewController());
    }
    std::shared_ptr<UITableView> topTable() const
    {
        auto screen = std::dynamic_pointer_cast<UITableViewController>(navigation->topViewController());
        return screen ? screen->tableView() : nullptr;
    }
    std::shared_ptr<EventDetailViewController> editor() const
    {
        auto modal = std::dynamic_pointer_cast<UINavigationController>(navigation->modalViewController());
        return modal ? std::dynamic_pointer_cast<EventDetailViewController>(modal->topViewController()) : nullptr;
    }
    std::string highlightedTitle() const
    {
        auto table = topTable();
        auto row = table ? table->indexPathForHighlightedRow() : std::nullopt;
        auto cell = row ? table->cellForRowAtIndexPath(*row) : nullptr;
        return cell ? shownTitle(*cell) : "(none)";
    }
    // Highlights the row showing the title in the top table.
    void highlightRowTitled(const std::string& title)
    {
        auto table = topTable();
        ASSERT_TRUE(table);
        for (const auto& indexPath : table->indexPathsForVisibleRows())
            if (auto cell = table->cellForRowAtIndexPath(indexPath); cell && shownTitle(*cell) == title) {
                table->highlightRowForKeyboard(indexPath);
                return;
            }
        FAIL() << "no row " << title;
    }
    // Return on the root's "All Events".
    void openAllEvents()
    {
        topTable()->highlightRowForKeyboard(NSIndexPath(0, 0));
        press(UIKey::Return);
        ASSERT_TRUE(list());
    }

    // Ctrl+Q, then the saved file's events by title.
    std::map<std::string, std::shared_ptr<ToDoEvent>> quitAndReadSavedEvents()
    {
        press(controlKey("q"));
        EXPECT_TRUE(harness.application()->isTerminating());
        std::map<std::string, std::shared_ptr<ToDoEvent>> byTitle;
        auto saved = ToDoEventStore::eventStoreFromPlist(MireldaAppDelegate::savedEventsURL());
        EXPECT_TRUE(saved);
        if (saved)
            for (const auto& event : saved->events()) byTitle[event->title()] = event;
        return byTitle;
    }

    TemporaryDirectory dataHome;
    ScopedEnvironment xdg{"XDG_DATA_HOME", dataHome.path()};
    // Nor is the user's sync account used.
    ScopedEnvironment xdgConfig{"XDG_CONFIG_HOME", dataHome.path() + "/config"};
    ScopedEnvironment zone{"TZ", "UTC"};
    HeadlessHarness harness;
    std::shared_ptr<MireldaAppDelegate> delegate;
    std::shared_ptr<UINavigationController> navigation;
};

}  // namespace mirelda::test
