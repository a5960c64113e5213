#pragma once
// A screen whose view is a table (made in the style it was given, or taken from its interface
// file), with the screen as the table's data source and delegate. It reloads the table the first
// time it appears, clears the selection each time it appears again, and passes setEditing on to
// the table (and to editButtonItem's Edit/Done). When it has appeared, its table has the focus.

#include "UITableView.h"
#include "UIViewController.h"

#include <memory>

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    UITableViewController();
    ~UITableViewController() override;

    // A screen whose table has the style (no interface file unless the subclass names one).
    template <typename T = UITableViewController>
    static std::shared_ptr<T> initWithStyle(UITableViewStyle style)
    {
        auto controller = std::make_shared<T>();
        controller->setTableStyle(style);
        return controller;
    }
    UITableViewStyle tableStyle() const { return tableStyle_; }
    void setTableStyle(UITableViewStyle style) { tableStyle_ = style; }

    // The view, as a table (loading it on first use).
    std::shared_ptr<UITableView> tableView();
    void setTableView(std::shared_ptr<UITableView> tableView);

    // True by default: viewWillAppear unselects the selected row (animated as the appearance is).
    bool clearsSelectionOnViewWillAppear() const { return clearsSelectionOnViewWillAppear_; }
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelectionOnViewWillAppear_ = clears; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // The table takes the focus, and its first row the keyboard's highlight when no row has it,
    // so that the keys work on the screen that has just come.
    void viewDidAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    // The data source's required answers, empty until a subclass gives its own.
    std::size_t numberOfRowsInSection(UITableView& tableView, std::size_t section) override { return 0; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override
    {
        return nullptr;
    }

private:
    void adoptTable(const std::shared_ptr<UITableView>& table);

    UITableViewStyle tableStyle_ = UITableViewStylePlain;
    bool clearsSelectionOnViewWillAppear_ = true;
    std::weak_ptr<UITableView> reloadedTable_;
};
