#pragma once
// The cell of the list ordered by priority: the title, and the full due date below it in white;
// both in half-transparent red when the event is overdue. Its sections have no header. The row's
// place is its priority, which a screen reader hears in words.

#include "ToDoCell.h"

#include <memory>
#include <optional>
#include <string>

class ToDoPriorityCell : public ToDoCell {
public:
    void layoutSubviews() override;
    // Says the priority in words first: "High priority", "Normal priority" or "Low priority".
    UIAccessibilityDescription accessibilityDescription() const override;
    // No header: none.
    static std::optional<std::string> titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>& event);
};
