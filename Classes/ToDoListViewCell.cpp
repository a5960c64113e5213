#include "ToDoListViewCell.h"
#include "NSLocalizedString.h"

#include "NSDateAdditions.h"
#include "UIColor.h"

void setUpToDoCell(ToDoCell& cell, const std::string& reuseIdentifier)
{
    cell.setupWithStyle(UITableViewCellStyleSubtitle, reuseIdentifier);
    cell.setOpaque(true);
}

bool isOverdueToDoEvent(const ToDoEvent* event)
{
    return event && event->dueDate() && isOlderThanToday(*event->dueDate());
}

std::shared_ptr<UIColor> overdueToDoTextColor() { return UIColor::colorWithRed(0.7, 0.0, 0.0, 1.0); }

std::shared_ptr<UIColor> completedToDoTextColor() { return UIColor::colorWithWhite(0.3, 1.0); }

std::shared_ptr<UIColor> toDoDetailTextColor() { return UIColor::colorWithWhite(0.3, 1.0); }

std::string detailTextMarkingOverdue(const ToDoEvent* event, const std::string& detail, OverdueMark mark)
{
    if (!isOverdueToDoEvent(event) || (event && event->isCompleted())) return detail;
    std::string said = mark == OverdueMark::Word ? NSLocalizedString("Overdue") : "\u26a0";
    if (detail.empty()) return said;
    return std::string(said) + (mark == OverdueMark::Word ? " \u00b7 " : " ") + detail;
}
