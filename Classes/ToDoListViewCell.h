#pragma once
// The group Common that every event cell class shares: making a cell of a class set up as the
// list's cells are, and whether an event shows as overdue. The classes themselves have header
// pairs of their own: ToDoPriorityCell (the list by priority), ToDoTitleAndPriorityCell (the
// list by day), and ToDoCellClass (a cell class found by name, as a display mode names it).

#include "ToDoCell.h"

#include <memory>
#include <string>

class ToDoEvent;

// What making a cell does to a fresh instance: the subtitle style, the reuse identifier, opaque.
void setUpToDoCell(ToDoCell& cell, const std::string& reuseIdentifier);

// A new cell of the class, set up so.
template <typename Cell = ToDoCell>
std::shared_ptr<Cell> initWithReuseIdentifier(const std::string& reuseIdentifier)
{
    auto cell = std::make_shared<Cell>();
    setUpToDoCell(*cell, reuseIdentifier);
    return cell;
}

// Due before today (completed or not); none is never overdue.
bool isOverdueToDoEvent(const ToDoEvent* event);
