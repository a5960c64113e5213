#include "NSUndoManager.h"

#include "NSLocalizedString.h"

#include "NSNotificationCenter.h"

#include <utility>

void NSUndoManager::registerAction(std::function<void()> action)
{
    if (disabled_ > 0) return;
    if (!openGroups_.empty()) {
        openGroups_.back().actions.push_back(std::move(action));
        return;
    }
    // Outside any group (and so outside an undo or a redo, which collect into one): a step of its own.
    beginUndoGrouping();
    openGroups_.back().actions.push_back(std::move(action));
    endUndoGrouping();
}

void NSUndoManager::beginUndoGrouping()
{
    openGroups_.emplace_back();
}

void NSUndoManager::endUndoGrouping()
{
    if (openGroups_.empty()) return;
    // The group an undo or a redo collects into is closed by the undo or redo alone.
    if (state_ != State::normal && openGroups_.size() == 1) return;
    Group group = std::move(openGroups_.back());
    openGroups_.pop_back();
    if (!openGroups_.empty()) {
        // A nested group is part of the one around it.
        auto& outer = openGroups_.back();
        for (auto& action : group.actions) outer.actions.push_back(std::move(action));
        if (outer.actionName.empty()) outer.actionName = std::move(group.actionName);
        return;
    }
    if (!group.actions.empty()) {
        undoStack_.push_back(std::move(group));
        trim(undoStack_);
        // Something new was done: what was undone before cannot be redone over it.
        redoStack_.clear();
    }
    NSNotificationCenter::defaultCenter().postNotificationName(NSUndoManagerDidCloseUndoGroupNotification,
                                                               weak_from_this().lock());
}

void NSUndoManager::closeOpenGroups()
{
    while (!openGroups_.empty()) endUndoGrouping();
}

void NSUndoManager::undo()
{
    if (state_ != State::normal) return;
    closeOpenGroups();
    if (undoStack_.empty()) return;
    replay(undoStack_, redoStack_, State::undoing);
    NSNotificationCenter::defaultCenter().postNotificationName(NSUndoManagerDidUndoChangeNotification,
                                                               weak_from_this().lock());
}

void NSUndoManager::redo()
{
    if (state_ != State::normal) return;
    closeOpenGroups();
    if (redoStack_.empty()) return;
    replay(redoStack_, undoStack_, State::redoing);
    NSNotificationCenter::defaultCenter().postNotificationName(NSUndoManagerDidRedoChangeNotification,
                                                               weak_from_this().lock());
}

void NSUndoManager::replay(std::vector<Group>& from, std::vector<Group>& to, State state)
{
    // Keep the manager for the length of the actions: one of them may drop the last other reference.
    auto self = weak_from_this().lock();
    Group group = std::move(from.back());
    from.pop_back();
    state_ = state;
    // What the actions register is the opposite step, under the same name.
    Group collecting;
    collecting.actionName = group.actionName;
    openGroups_.push_back(std::move(collecting));
    struct Restore {
        NSUndoManager& manager;
        std::vector<Group>& to;
        ~Restore()
        {
            // Groups an action left open are part of the step.
            while (manager.openGroups_.size() > 1) manager.endUndoGrouping();
            Group collected = std::move(manager.openGroups_.back());
            manager.openGroups_.pop_back();
            manager.state_ = State::normal;
            if (!collected.actions.empty()) {
                to.push_back(std::move(collected));
                manager.trim(to);
            }
        }
    } restore{*this, to};
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it) (*it)();
}

void NSUndoManager::setActionName(const std::string& name)
{
    if (!openGroups_.empty())
        openGroups_.front().actionName = name;
    else if (!undoStack_.empty())
        undoStack_.back().actionName = name;
}

std::string NSUndoManager::undoActionName() const
{
    return undoStack_.empty() ? std::string() : undoStack_.back().actionName;
}

std::string NSUndoManager::redoActionName() const
{
    return redoStack_.empty() ? std::string() : redoStack_.back().actionName;
}

std::string NSUndoManager::undoMenuItemTitle() const
{
    std::string name = undoActionName();
    return name.empty() ? NSLocalizedString("Undo") : NSLocalizedStringWithArgument("Undo %s", name);
}

std::string NSUndoManager::redoMenuItemTitle() const
{
    std::string name = redoActionName();
    return name.empty() ? NSLocalizedString("Redo") : NSLocalizedStringWithArgument("Redo %s", name);
}

void NSUndoManager::setLevelsOfUndo(std::size_t levels)
{
    levelsOfUndo_ = levels;
    trim(undoStack_);
    trim(redoStack_);
}

void NSUndoManager::trim(std::vector<Group>& stack) const
{
    if (levelsOfUndo_ == 0 || stack.size() <= levelsOfUndo_) return;
    stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(stack.size() - levelsOfUndo_));
}

void NSUndoManager::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
    openGroups_.clear();
}
