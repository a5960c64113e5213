#pragma once
// What a table asks of the object that supplies its rows. Every question but the row count and
// the cell has a default answer; the table knows which optional ones a data source answers:
// a title of none means the section has no header, and respondsToMoveRowAtIndexPath() says
// whether rows can be moved (the reorder control needs it). A data source whose rows can be
// deleted adopts UITableViewEditingDataSource too.

#include "NSIndexPath.h"
#include "UITableViewCell.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class UITableView;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;

    virtual std::size_t numberOfSectionsInTableView(UITableView& tableView) { return 1; }
    virtual std::size_t numberOfRowsInSection(UITableView& tableView, std::size_t section) = 0;
    // The table holds the cell it is given while the row is visible, then keeps it for reuse.
    virtual std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) = 0;
    // None: the section has no header (and takes no room for one).
    virtual std::optional<std::string> titleForHeaderInSection(UITableView& tableView, std::size_t section)
    {
        return std::nullopt;
    }
    // Reorder controls show in editing mode only for rows that answer true, and only when the
    // data source moves rows (respondsToMoveRowAtIndexPath()): a grip that moves nothing is none.
    virtual bool canMoveRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) { return false; }
    // The user dragged a row from one place to another. A data source that implements it answers
    // true to respondsToMoveRowAtIndexPath().
    virtual void moveRowAtIndexPath(UITableView& tableView, const NSIndexPath& sourceIndexPath,
                                    const NSIndexPath& destinationIndexPath)
    {
    }
    virtual bool respondsToMoveRowAtIndexPath() const { return false; }
};
