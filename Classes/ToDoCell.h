#pragma once
// The table cell that shows one event: the base of the list's two cell classes. The cell keeps
// its own copy of the event it is given and fills its labels in the next layout pass; the
// subclasses (ToDoTitleAndPriorityCell, ToDoPriorityCell) choose what the labels say and where they go.

#include "ToDoEvent.h"
#include "UITableViewCell.h"

#include <memory>
#include <optional>
#include <string>

class ToDoCell : public UITableViewCell {
public:

    // The cell's own copy of the event it shows, or none.
    std::shared_ptr<ToDoEvent> toDoEvent() const { return toDoEvent_; }
    // The very event the cell holds (an equal one: same uniqueID) changes nothing. Anything else,
    // none included, replaces the held copy with a copy of the event (none for none) and asks
    // for a layout pass, in which the labels change.
    void setToDoEvent(const std::shared_ptr<ToDoEvent>& event);

    // The subtitle cell's own layout; the subclasses fill the labels first.
    void layoutSubviews() override;

    // A row to assistive tools says in words what the mark and the colour show: "completed"
    // (also its checked state) and "overdue".
    UIAccessibilityDescription accessibilityDescription() const override;

    // Class-level: the header of a section, given its first event (ToDoCellClass asks it of a
    // class found by name). For the base class the empty string.
    static std::optional<std::string> titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>& event);

private:
    std::shared_ptr<ToDoEvent> toDoEvent_;
};
