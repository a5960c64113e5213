#pragma once
// Undo and redo as the platform records them: actions registered while a change is made, in
// groups (one group is one thing the user did), undone group by group in reverse order.
//
// - A group is opened with beginUndoGrouping and closed with endUndoGrouping; groups nest, and
//   only the outermost one becomes a step of undo. A registration made with no group open is a
//   group of its own.
// - undo runs the last group's actions, last registered first. What they register meanwhile
//   goes, as one group, onto the redo stack; redo does the same the other way round. A new
//   registration that is neither an undo nor a redo clears the redo stack.
// - An action whose target has gone away is skipped.
// - The action name of a group (setActionName, while it is open or once it is the last one) names
//   it in a menu: undoMenuItemTitle gives "Undo Delete".
//
// Posts, with the manager as sender: NSUndoManagerDidCloseUndoGroupNotification when an
// outermost group closes, NSUndoManagerDidUndoChangeNotification after undo and
// NSUndoManagerDidRedoChangeNotification after redo. Main thread only.

#include "NSObject.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr char NSUndoManagerDidCloseUndoGroupNotification[] = "NSUndoManagerDidCloseUndoGroupNotification";
inline constexpr char NSUndoManagerDidUndoChangeNotification[] = "NSUndoManagerDidUndoChangeNotification";
inline constexpr char NSUndoManagerDidRedoChangeNotification[] = "NSUndoManagerDidRedoChangeNotification";

class NSUndoManager : public NSObject {
public:
    NSUndoManager() = default;

    // handler(target) undoes a change to target. The target is not held.
    template <typename T>
    void registerUndoWithTarget(const std::shared_ptr<T>& target, std::function<void(T&)> handler)
    {
        std::weak_ptr<T> weak = target;
        registerAction([weak, handler = std::move(handler)] {
            if (auto strong = weak.lock()) handler(*strong);
        });
    }

    void beginUndoGrouping();
    // Closes the group begun last; does nothing when none is open.
    void endUndoGrouping();
    std::size_t groupingLevel() const { return openGroups_.size(); }

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    // Both close a group left open first. Nothing to undo (or redo) does nothing.
    void undo();
    void redo();
    bool isUndoing() const { return state_ == State::undoing; }
    bool isRedoing() const { return state_ == State::redoing; }

    // Names the open group, or the last one when none is open.
    void setActionName(const std::string& name);
    std::string undoActionName() const;
    std::string redoActionName() const;
    // "Undo" or "Redo", followed by the action's name when it has one.
    std::string undoMenuItemTitle() const;
    std::string redoMenuItemTitle() const;

    // While disabled (counted: as often enabled as disabled), registrations are dropped.
    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration()
    {
        if (disabled_ > 0) --disabled_;
    }
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    // The number of groups kept; the oldest go first. 0, the default, keeps every one.
    std::size_t levelsOfUndo() const { return levelsOfUndo_; }
    void setLevelsOfUndo(std::size_t levels);

    void removeAllActions();

private:
    struct Group {
        std::vector<std::function<void()>> actions;
        std::string actionName;
    };
    enum class State { normal, undoing, redoing };

    void registerAction(std::function<void()> action);
    void closeOpenGroups();
    void trim(std::vector<Group>& stack) const;
    // Runs the top group of from, collecting what it registers as one group of to.
    void replay(std::vector<Group>& from, std::vector<Group>& to, State state);

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    std::vector<Group> openGroups_;
    State state_ = State::normal;
    std::size_t disabled_ = 0;
    std::size_t levelsOfUndo_ = 0;
};
