#include "ToDoListViewCell.h"

#include "NSDateAdditions.h"

void setUpToDoCell(ToDoCell& cell, const std::string& reuseIdentifier)
{
    cell.setupWithStyle(UITableViewCellStyleSubtitle, reuseIdentifier);
    cell.setOpaque(true);
}

bool isOverdueToDoEvent(const ToDoEvent* event)
{
    return event && event->dueDate() && isOlderThanToday(*event->dueDate());
}
