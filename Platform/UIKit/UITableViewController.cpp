/*
 * Ties a table to its screen. loadView and setTableView both end in adoptTable, which fills in a
 * data source and delegate still unset and copies the editing state. The appearance methods work
 * on whatever table is the view at that moment, and a weak reference to the last one seen tells a
 * first appearance from a return. viewDidAppear and setEditing check isViewLoaded first, because
 * asking for the table would load it.
 */
#include "UITableViewController.h"

#include "NSClassRegistry.h"
#include "NSLog.h"
#include "UINibProperties.h"
#include "UIWindow.h"
#include "UIScreen.h"

MIRELDA_REGISTER_SUBCLASS(UITableViewController, UIViewController);
MIRELDA_REGISTER_PROPERTIES(UITableViewController, rows)
{
    // The style of the table the screen makes when its interface file gives it none.
    rows.property("style",
                  UINibDecode::named<UITableViewStyle>(
                      "UITableViewStyle", {{"plain", UITableViewStylePlain}, {"grouped", UITableViewStyleGrouped}}),
                  &UITableViewController::setTableStyle);
}

UITableViewController::UITableViewController() = default;
UITableViewController::~UITableViewController() = default;

void UITableViewController::adoptTable(const std::shared_ptr<UITableView>& table)
{
    auto self = std::dynamic_pointer_cast<UITableViewController>(shared_from_this());
    // An interface file may have connected them already (to this screen or to another object).
    if (!table->dataSource()) table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    if (!table->delegate()) table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    // setEditing skips a view that is not loaded, so a table that arrives later catches up with
    // the screen's state here, without animation.
    table->setEditing(isEditing(), false);
}

void UITableViewController::loadView()
{
    if (nibName()) {
        UIViewController::loadView();
        if (auto table = std::dynamic_pointer_cast<UITableView>(UIViewController::view())) {
            adoptTable(table);
            return;
        }
        // Falls through to the table made in code, which setView then puts in place of the view
        // the interface file gave.
        NSLog("The interface file \"" + *nibName() + "\" of a table screen gives no table as its view; a table stands in");
    }
    auto table = UITableView::initWithFrame(UIScreen::mainScreen().applicationFrame(), tableStyle_);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(table);
    adoptTable(table);
}

std::shared_ptr<UITableView> UITableViewController::tableView()
{
    return std::dynamic_pointer_cast<UITableView>(view());
}

void UITableViewController::setTableView(std::shared_ptr<UITableView> tableView)
{
    // Null is ignored: the present table stays as the view.
    if (!tableView) return;
    setView(tableView);
    adoptTable(tableView);
}

void UITableViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    auto table = tableView();
    if (!table) return;
    // A table swapped in since the last appearance differs from the remembered one, so it is
    // loaded like a first one and keeps its selection this time.
    if (reloadedTable_.lock() != table) {
        reloadedTable_ = table;
        // A screen that reloaded its table itself (in viewDidLoad, say) is not asked again: with
        // a long list every section's counts and title would be asked twice on the way in.
        if (!table->hasLoadedData()) table->reloadData();
    } else if (clearsSelectionOnViewWillAppear_) {
        if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, animated);
    }
}

void UITableViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    auto table = isViewLoaded() ? tableView() : nullptr;
    if (!table || !table->window()) return;
    table->becomeFirstResponder();
    if (!table->indexPathForHighlightedRow()) {
        // Empty sections are passed over: with 0, 0 and 3 rows the highlight goes to row 0 of
        // section 2. With no rows at all nothing is highlighted.
        for (std::size_t section = 0; section < table->numberOfSections(); ++section) {
            if (table->numberOfRowsInSection(section) == 0) continue;
            table->highlightRowForKeyboard(NSIndexPath(section, 0));
            break;
        }
    }
}

void UITableViewController::setEditing(bool editing, bool animated)
{
    UIViewController::setEditing(editing, animated);
    if (isViewLoaded())
        if (auto table = tableView()) table->setEditing(editing, animated);
}
