#include "ToDoCell.h"
#include "NSLocalizedString.h"

#include "NSDateAdditions.h"

#include "NSClassRegistry.h"

MIRELDA_REGISTER_SUBCLASS(ToDoCell, UITableViewCell);

void ToDoCell::setToDoEvent(const std::shared_ptr<ToDoEvent>& event)
{
    // copy() draws a new uniqueID, so the event passed in does not match the held copy: passing it
    // again, perhaps edited, copies it afresh.
    if (toDoEvent_ && toDoEvent_->isEqual(event.get())) return;
    toDoEvent_ = event ? event->copy() : nullptr;
    setNeedsLayout();
}

void ToDoCell::layoutSubviews() { UITableViewCell::layoutSubviews(); }

UIAccessibilityDescription ToDoCell::accessibilityDescription() const
{
    UIAccessibilityDescription description = UITableViewCell::accessibilityDescription();
    if (!toDoEvent_) return description;
    std::string said;
    if (toDoEvent_->isCompleted()) {
        said = "completed";
        description.states |= UIAccessibilityStateCheckable | UIAccessibilityStateChecked;
    }
    if (toDoEvent_->dueDate() && isOlderThanToday(*toDoEvent_->dueDate())) said += said.empty() ? NSLocalizedString("overdue") : NSLocalizedString(", overdue");
    if (!said.empty()) description.description = description.description.empty() ? said : said + ", " + description.description;
    return description;
}

std::optional<std::string> ToDoCell::titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>&)
{
    return std::string();
}
