#pragma once
// What a table tells (and asks) the object that acts on its rows. Every call has a default.

#include "NSIndexPath.h"
#include "UITableViewCell.h"

#include <optional>

class UITableView;

class UITableViewDelegate {
public:
    virtual ~UITableViewDelegate() = default;

    // The row about to be selected; another index path selects that one instead, none selects nothing.
    virtual std::optional<NSIndexPath> willSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath)
    {
        return indexPath;
    }
    // A click or tap was released inside the row (or Return or Space chose the highlighted one).
    virtual void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {}
    // The blue button of a row whose accessory is the detail disclosure button was tapped.
    virtual void accessoryButtonTappedForRowWithIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {}
    // The control a row shows in editing mode; delete unless told otherwise.
    virtual UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath)
    {
        return UITableViewCellEditingStyleDelete;
    }
    // A swipe outside editing mode shows a row's Delete confirmation, and hides it again.
    virtual void willBeginEditingRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {}
    virtual void didEndEditingRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {}
};
