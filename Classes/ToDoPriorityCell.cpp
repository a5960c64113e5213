#include "ToDoPriorityCell.h"
#include "NSLocalizedString.h"

#include "NSClassRegistry.h"
#include "NSDateAdditions.h"
#include "ToDoListViewCell.h"
#include "UIColor.h"

MIRELDA_REGISTER_SUBCLASS(ToDoPriorityCell, ToDoCell);

std::optional<std::string> ToDoPriorityCell::titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>&)
{
    return std::nullopt;
}

UIAccessibilityDescription ToDoPriorityCell::accessibilityDescription() const
{
    UIAccessibilityDescription description = ToDoCell::accessibilityDescription();
    auto event = toDoEvent();
    if (!event) return description;
    std::string said = NSLocalizedStringWithArgument(
        "%s priority", NSLocalizedString(ToDoEvent::nameOfPriorityLevel(ToDoEvent::priorityLevelForPriority(event->priority()))));
    description.description = description.description.empty() ? said : said + ", " + description.description;
    return description;
}

void ToDoPriorityCell::layoutSubviews()
{
    auto event = toDoEvent();
    auto title = textLabel();
    auto detail = detailTextLabel();
    auto titleColor = UIColor::blackColor();
    auto detailColor = toDoDetailTextColor();
    // Overdue, completed or not.
    if (isOverdueToDoEvent(event.get())) titleColor = detailColor = overdueToDoTextColor();
    title->setText(event ? event->title() : std::string());
    title->setTextColor(titleColor);
    std::optional<std::string> due;
    if (event && event->dueDate()) due = eventDateAndTimeLocalizedString(*event->dueDate());
    detail->setText(detailTextMarkingOverdue(event.get(), due.value_or(std::string()), OverdueMark::Word));
    detail->setTextColor(detailColor);
    ToDoCell::layoutSubviews();
}
