// A person's changes to the store as steps of undo: each undone and redone through the store's
// own additions and removals (so listeners hear them as changes), with every value put back.

#include "NSNotificationCenter.h"
#include "ToDoEventStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const NSDate kDue = NSDate::dateWithTimeIntervalSince1970(1798362000);  // 2026-12-27 09:00 UTC

ToDoEventValues valuesOf(const ToDoEvent& event)
{
    return event.values();
}

bool operator==(const ToDoEventValues& a, const ToDoEventValues& b)
{
    return a.title == b.title && a.category == b.category && a.dueDate == b.dueDate && a.completed == b.completed &&
           a.priority == b.priority;
}

class StoreUndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store->setUndoManager(undo);
        rent = ToDoEvent::initWithTitle("Pay rent", kDue);
        rent->setCategory("Home");
        rent->setPriority(2.5f);
        store->addEvent(rent);
        NSNotificationCenter::defaultCenter().addObserver(
            listener,
            [this](const NSNotification& n) {
                const auto& info = *n.userInfo;
                std::string entry = info.count(ToDoEventStoreChangeRemovalKey) ? "-" : "+";
                const auto& key = entry == "-" ? ToDoEventStoreChangeRemovalKey : ToDoEventStoreChangeInsertionKey;
                entry += std::any_cast<const ToDoEventArray&>(info.at(key)).front()->title();
                changes.push_back(entry);
            },
            std::string(ToDoEventStoreDidChangeNotification), store);
    }
    void TearDown() override { NSNotificationCenter::defaultCenter().removeObserver(listener.get()); }

    std::shared_ptr<ToDoEventStore> store = std::make_shared<ToDoEventStore>();
    std::shared_ptr<NSUndoManager> undo = std::make_shared<NSUndoManager>();
    std::shared_ptr<NSObject> listener = std::make_shared<NSObject>();
    std::shared_ptr<ToDoEvent> rent;
    std::vector<std::string> changes;
};

}  // namespace

TEST_F(StoreUndoTest, ADeletionComesBackWithAllItsValuesAndGoesAgainOnRedo)
{
    auto before = valuesOf(*rent);
    store->deleteEvent(rent, "Delete");
    EXPECT_EQ(store->events().count(rent), 0u);
    EXPECT_EQ(undo->undoMenuItemTitle(), "Undo Delete");

    undo->undo();
    ASSERT_EQ(store->events().count(rent), 1u);
    EXPECT_TRUE(valuesOf(**store->events().find(rent)) == before);
    EXPECT_EQ((*store->events().find(rent))->uniqueID(), rent->uniqueID());
    undo->redo();
    EXPECT_EQ(store->events().count(rent), 0u);
    EXPECT_EQ(changes, (std::vector<std::string>{"-Pay rent", "+Pay rent", "-Pay rent"}));
}

TEST_F(StoreUndoTest, AnAdditionIsUndoneByItsDeletion)
{
    auto milk = ToDoEvent::initWithTitle("Buy milk", kDue);
    store->insertEvent(milk, "New Event");
    EXPECT_EQ(store->events().size(), 2u);
    undo->undo();
    EXPECT_EQ(store->events().size(), 1u);
    undo->redo();
    EXPECT_EQ(store->events().count(milk), 1u);
}

TEST_F(StoreUndoTest, AnUpdateIsRemovalChangeInsertionAndItsUndoPutsEveryValueBack)
{
    auto before = valuesOf(*rent);
    ToDoEventValues after{"Pay the rent", std::string("Flat"), kDue.dateByAddingTimeInterval(3600), true, 1.0f};
    store->updateEvent(rent, after, "Edit");
    EXPECT_TRUE(valuesOf(*rent) == after);
    EXPECT_EQ(store->events().count(rent), 1u);
    EXPECT_EQ(changes, (std::vector<std::string>{"-Pay rent", "+Pay the rent"}));

    undo->undo();
    EXPECT_TRUE(valuesOf(*rent) == before);
    EXPECT_EQ(store->events().count(rent), 1u);
    undo->redo();
    EXPECT_TRUE(valuesOf(*rent) == after);
    undo->undo();
    EXPECT_EQ(changes, (std::vector<std::string>{"-Pay rent", "+Pay the rent", "-Pay the rent", "+Pay rent",
                                                 "-Pay rent", "+Pay the rent", "-Pay the rent", "+Pay rent"}));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StoreUndoTest, AnUpdateOfANewEventIsUndoneByDeletingIt)
{
    auto fresh = ToDoEvent::initWithTitle(std::string());
    ToDoEventValues values{"Call Ann", std::nullopt, kDue, false, 0.1f};
    store->updateEvent(fresh, values, "New Event");
    EXPECT_EQ(store->events().count(fresh), 1u);
    undo->undo();
    EXPECT_EQ(store->events().count(fresh), 0u);
    undo->redo();
    ASSERT_EQ(store->events().count(fresh), 1u);
    EXPECT_EQ(fresh->title(), "Call Ann");
}

TEST_F(StoreUndoTest, WithoutAnUndoManagerTheChangesStillHappen)
{
    store->setUndoManager(nullptr);
    store->deleteEvent(rent, "Delete");
    EXPECT_TRUE(store->events().empty());
    EXPECT_FALSE(undo->canUndo());
}
