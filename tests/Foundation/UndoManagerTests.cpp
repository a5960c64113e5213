// The undo manager: groups as steps, undo and redo of each other, names, limits, targets that
// went away, and the notifications around a step.

#include "NSNotificationCenter.h"
#include "NSUndoManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A value that records its changes undoably, as a model object does.
class Counter : public NSObject {
public:
    explicit Counter(std::shared_ptr<NSUndoManager> undo) : undo_(std::move(undo)) {}
    int value = 0;
    void setValue(int newValue)
    {
        int old = value;
        undo_->registerUndoWithTarget<Counter>(std::static_pointer_cast<Counter>(shared_from_this()),
                                               [old](Counter& counter) { counter.setValue(old); });
        value = newValue;
    }

private:
    std::shared_ptr<NSUndoManager> undo_;
};

class UndoManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<NSUndoManager> undo = std::make_shared<NSUndoManager>();
    std::shared_ptr<Counter> counter = std::make_shared<Counter>(undo);
};

}  // namespace

TEST_F(UndoManagerTest, EachUngroupedChangeIsAStepUndoneAndRedoneInTurn)
{
    EXPECT_FALSE(undo->canUndo());
    counter->setValue(1);
    counter->setValue(2);
    ASSERT_TRUE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());

    undo->undo();
    EXPECT_EQ(counter->value, 1);
    EXPECT_TRUE(undo->canRedo());
    undo->undo();
    EXPECT_EQ(counter->value, 0);
    EXPECT_FALSE(undo->canUndo());
    undo->undo();  // nothing left: nothing happens
    EXPECT_EQ(counter->value, 0);

    undo->redo();
    EXPECT_EQ(counter->value, 1);
    undo->redo();
    EXPECT_EQ(counter->value, 2);
    EXPECT_FALSE(undo->canRedo());
    // A redone change is undone again.
    undo->undo();
    EXPECT_EQ(counter->value, 1);
}

TEST_F(UndoManagerTest, AGroupIsOneStepUndoneLastChangeFirst)
{
    std::vector<int> seen;
    undo->beginUndoGrouping();
    counter->setValue(5);
    undo->beginUndoGrouping();  // a nested group belongs to the outer one
    counter->setValue(7);
    undo->endUndoGrouping();
    undo->registerUndoWithTarget<Counter>(counter, [&seen](Counter& c) { seen.push_back(c.value); });
    undo->setActionName("Count");
    EXPECT_EQ(undo->groupingLevel(), 1u);
    undo->endUndoGrouping();
    EXPECT_EQ(undo->groupingLevel(), 0u);

    EXPECT_EQ(undo->undoMenuItemTitle(), "Undo Count");
    undo->undo();
    EXPECT_EQ(counter->value, 0);
    EXPECT_EQ(seen, std::vector<int>{7});  // the last registration ran first, on the last value
    EXPECT_FALSE(undo->canUndo());
    // The opposite step keeps the name and is one step too.
    EXPECT_EQ(undo->redoMenuItemTitle(), "Redo Count");
    undo->redo();
    EXPECT_EQ(counter->value, 7);
    EXPECT_EQ(undo->undoMenuItemTitle(), "Undo Count");
}

TEST_F(UndoManagerTest, ANewChangeAfterAnUndoClearsTheRedoSteps)
{
    counter->setValue(1);
    undo->undo();
    ASSERT_TRUE(undo->canRedo());
    counter->setValue(3);
    EXPECT_FALSE(undo->canRedo());
    EXPECT_EQ(undo->redoMenuItemTitle(), "Redo");
    undo->undo();
    EXPECT_EQ(counter->value, 0);
}

TEST_F(UndoManagerTest, AGroupLeftOpenIsClosedByUndoAndAnEmptyGroupIsNoStep)
{
    undo->beginUndoGrouping();
    undo->endUndoGrouping();
    EXPECT_FALSE(undo->canUndo());

    undo->beginUndoGrouping();
    counter->setValue(4);
    undo->undo();
    EXPECT_EQ(counter->value, 0);
    EXPECT_EQ(undo->groupingLevel(), 0u);
    undo->endUndoGrouping();  // too many ends do nothing
    EXPECT_TRUE(undo->canRedo());
}

TEST_F(UndoManagerTest, DisabledRegistrationLevelsAndRemovalDropSteps)
{
    undo->disableUndoRegistration();
    undo->disableUndoRegistration();
    counter->setValue(1);
    undo->enableUndoRegistration();
    counter->setValue(2);
    EXPECT_FALSE(undo->canUndo());
    undo->enableUndoRegistration();
    EXPECT_TRUE(undo->isUndoRegistrationEnabled());

    undo->setLevelsOfUndo(2);
    for (int v = 3; v <= 6; ++v) counter->setValue(v);
    undo->undo();
    undo->undo();
    EXPECT_EQ(counter->value, 4);
    EXPECT_FALSE(undo->canUndo());  // the oldest steps went

    undo->removeAllActions();
    EXPECT_FALSE(undo->canRedo());
}

TEST_F(UndoManagerTest, AnActionOfATargetThatWentAwayIsSkipped)
{
    auto other = std::make_shared<Counter>(undo);
    undo->beginUndoGrouping();
    counter->setValue(1);
    other->setValue(9);
    undo->endUndoGrouping();
    other.reset();
    undo->undo();
    EXPECT_EQ(counter->value, 0);
}

TEST_F(UndoManagerTest, PostsAroundEachStepAndTellsWhatItIsDoing)
{
    std::vector<std::string> log;
    auto listener = std::make_shared<NSObject>();
    for (const char* name : {NSUndoManagerDidCloseUndoGroupNotification, NSUndoManagerDidUndoChangeNotification,
                             NSUndoManagerDidRedoChangeNotification})
        NSNotificationCenter::defaultCenter().addObserver(
            listener, [&log](const NSNotification& n) { log.push_back(n.name); }, std::string(name), undo);
    bool undoing = false, redoing = false;
    undo->registerUndoWithTarget<Counter>(counter, [&](Counter&) {
        undoing = undo->isUndoing();
        undo->registerUndoWithTarget<Counter>(counter, [&](Counter&) { redoing = undo->isRedoing(); });
    });
    undo->undo();
    undo->redo();
    EXPECT_TRUE(undoing);
    EXPECT_TRUE(redoing);
    EXPECT_FALSE(undo->isUndoing());
    EXPECT_EQ(log, (std::vector<std::string>{NSUndoManagerDidCloseUndoGroupNotification,
                                             NSUndoManagerDidUndoChangeNotification,
                                             NSUndoManagerDidRedoChangeNotification}));
    NSNotificationCenter::defaultCenter().removeObserver(listener.get());
}
