// What an event row tells a screen reader: its labels' texts, and in words what the completion
// mark and the red title only show.

#include "../Foundation/CalendarTestSupport.h"
#include "TestSupport.h"
#include "ToDoCellClass.h"

#include <gtest/gtest.h>

using namespace mirelda::test;

namespace {

// Builds real cells by class name, gives them events with different dates and completion states,
// and compares the accessibility description they return with the expected words. The clock, the
// locale and the due dates are all fixed in this one zone, so the result does not depend on the
// machine.
const char* kZone = "America/New_York";

struct RowWords {
    const char* what;
    int dueDay;  // December 2026; 0: undated
    bool completed;
    std::string description;
    bool checked;
};

TEST(EventCellAccessibility, RowsSayCompletedAndOverdueInWords)
{
    DateEnvironment environment(kZone, "en_US.UTF-8");
    PinnedClock clock(wallClock(kZone, 2026, 12, 22, 12, 0));
    const RowWords cases[] = {
        {"due later today", 22, false, "", false},
        {"overdue", 21, false, "overdue", false},
        {"overdue and completed", 21, true, "completed, overdue", true},
        {"completed, due tomorrow", 23, true, "completed", true},
        {"undated", 0, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<NSDate> due;
        if (c.dueDay) due = wallClock(kZone, 2026, 12, c.dueDay, 9, 30);
        auto event = ToDoEvent::initWithTitle("Water the plants", due);
        event->setCompleted(c.completed);
        for (const char* cellClass : {"ToDoTitleAndPriorityCell", "ToDoPriorityCell"}) {
            SCOPED_TRACE(cellClass);
            auto cell = ToDoCellClass::classNamed(cellClass)->initWithReuseIdentifier(cellClass);
            ASSERT_TRUE(cell);
            cell->setToDoEvent(event);
            cell->layoutIfNeeded();
            auto description = cell->accessibilityDescription();
            EXPECT_EQ(description.role, UIAccessibilityRole::ListItem);
            EXPECT_EQ(description.name.rfind("Water the plants", 0), 0u) << description.name;
            // The priority list's rows say first where the row stands: a new event's 0.1 is High.
            std::string expected = c.description;
            if (std::string(cellClass) == "ToDoPriorityCell")
                expected = expected.empty() ? "High priority" : "High priority, " + expected;
            EXPECT_EQ(description.description, expected);
            EXPECT_EQ((description.states & UIAccessibilityStateChecked) != 0, c.checked);
        }
    }
}

}  // namespace
