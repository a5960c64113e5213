#include "ToDoCell.h"

#include "NSClassRegistry.h"

MIRELDA_REGISTER_SUBCLASS(ToDoCell, UITableViewCell);

ToDoCell::~ToDoCell() { toDoEvent_.reset(); }

void ToDoCell::setToDoEvent(const std::shared_ptr<ToDoEvent>& event)
{
    if (toDoEvent_ && toDoEvent_->isEqual(event.get())) return;
    toDoEvent_ = event ? event->copy() : nullptr;
    setNeedsLayout();
}

void ToDoCell::layoutSubviews() { UITableViewCell::layoutSubviews(); }
