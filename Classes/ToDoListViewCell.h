#pragma once
// The group Common that every event cell class shares: making a cell of a class set up as the
// list's cells are, and whether an event shows as overdue. The classes themselves have header
// pairs of their own: ToDoPriorityCell (the list by priority), ToDoTitleAndPriorityCell (the
// list by day), and ToDoCellClass (a cell class found by name, as a display mode names it).

#include "ToDoCell.h"

#include <memory>
#include <string>

class ToDoEvent;
class UIColor;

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

// The rows' shades, each at 4.5:1 or more on the list's tint: the overdue red (a pure red
// reaches only 2.6:1 there), the dimmed title of a completed event, the priority rows' dates
// (white where a highlight carries it).
std::shared_ptr<UIColor> overdueToDoTextColor();
std::shared_ptr<UIColor> completedToDoTextColor();
std::shared_ptr<UIColor> toDoDetailTextColor();

// The detail text of an overdue event not completed with its status said so that it does not
// rest on colour alone: in a word where the row has room, or as a warning sign before a time.
enum class OverdueMark { Word, Sign };
std::string detailTextMarkingOverdue(const ToDoEvent* event, const std::string& detail, OverdueMark mark);
