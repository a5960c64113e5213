#pragma once
// What a data source whose rows the user may delete adopts beside UITableViewDataSource. Its
// commit is the one operation it must define, so a data source cannot define the commit without
// saying that it deletes rows, nor say so without defining it: only with this protocol does a
// table offer deletion (the delete control, the swipe, the Delete key).

#include "NSIndexPath.h"
#include "UITableViewCell.h"

class UITableView;

class UITableViewEditingDataSource {
public:
    virtual ~UITableViewEditingDataSource() = default;

    // Whether this row may be deleted; every row by default.
    virtual bool canEditRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) { return true; }
    // The user confirmed a deletion (or an insertion) of the row: the data source changes its
    // model first, then tells the table (deleteRowsAtIndexPaths, deleteSections).
    virtual void commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle editingStyle,
                                    const NSIndexPath& indexPath) = 0;
};
