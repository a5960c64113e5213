// Table screens: the table as the view (made, or from an interface file with its rows and
// outlets), reloaded on the first appearance, the selection cleared when the screen comes back,
// editing passed on to the table and the Edit/Done item.

#include "HeadlessHarness.h"
#include "NSClassRegistry.h"
#include "NSPropertyListSerialization.h"
#include "UIBarButtonItem.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UINib.h"
#include "UITableViewController.h"

#include <gtest/gtest.h>

// Acts as the data source and delegate of a table, so the tests can see when the table asks for
// data and what a selection does. It counts the section questions, which the tests read as the
// number of reloads, and records each selected row before pushing a plain screen. The tests run it
// inside a navigation controller on a headless harness, or as the owner of an interface file. A
// subclass also reloads while its view loads, to check that the first appearance does not ask the
// same source twice.
class TableTestListScreen : public UITableViewController {
public:
    // Set this before the table loads; the count is read when the table asks, and a later change
    // needs a reload to show.
    std::size_t rows = 30;
    int countQuestions = 0;
    std::vector<NSIndexPath> selections;

    std::size_t numberOfSectionsInTableView(UITableView&) override
    {
        ++countQuestions;
        return 1;
    }
    std::size_t numberOfRowsInSection(UITableView&, std::size_t) override { return rows; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPath& ip) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) cell = UITableViewCell::initWithStyle(UITableViewCellStyleDefault, "Cell");
        // The text is set on every call because a reused cell still carries the row it showed
        // before.
        cell->textLabel()->setText("Row " + std::to_string(ip.row()));
        return cell;
    }
    void didSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override
    {
        selections.push_back(ip);
        auto next = std::make_shared<UIViewController>();
        next->setTitle("Next");
        // The push is not animated, so the next screen is in place when the selection call
        // returns. The screen must be inside a navigation controller for this.
        navigationController()->pushViewController(next, false);
    }
};
MIRELDA_REGISTER_SUBCLASS(TableTestListScreen, UITableViewController);

// Loads its table as soon as its view is loaded, as a screen that builds its data there does.
class TableTestSelfLoadingScreen : public TableTestListScreen {
public:
    void viewDidLoad() override
    {
        // The base class goes first so that its own loading work is done before the table is asked
        // to reload.
        TableTestListScreen::viewDidLoad();
        tableView()->reloadData();
    }
};
MIRELDA_REGISTER_SUBCLASS(TableTestSelfLoadingScreen, TableTestListScreen);

namespace {
NSPropertyListValue parse(const std::string& body)
{
    auto value = NSPropertyListSerialization::propertyListWithData(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n");
    // A fatal assertion cannot be used in a function that returns a value, so a bad fixture is
    // reported here and the test goes on with an empty value.
    EXPECT_TRUE(value) << "test fixture is no property list";
    return value.value_or(NSPropertyListValue{});
}
}  // namespace

TEST(TableViewControllerTest, TheScreenReloadsOnItsFirstAppearanceAndClearsTheSelectionWhenItComesBack)
{
    HeadlessHarness harness;
    auto list = UITableViewController::initWithStyle<TableTestListScreen>(UITableViewStylePlain);
    list->setTitle("List");
    auto navigation = UINavigationController::initWithRootViewController(list);
    harness.launchWithRootViewController(navigation);
    auto table = list->tableView();
    ASSERT_TRUE(table);
    // The casts pick the data source and delegate parts of the controller, so that pointers of the
    // same type are compared.
    EXPECT_EQ(table->dataSource().get(), static_cast<UITableViewDataSource*>(list.get()));
    EXPECT_EQ(table->delegate().get(), static_cast<UITableViewDelegate*>(list.get()));
    EXPECT_EQ(list->countQuestions, 1) << "one reload for the first appearance";
    // The count stays at 1 after this and the later checks, so reading the number of rows does not
    // ask the section question again.
    EXPECT_EQ(table->numberOfRowsInSection(0), 30u);

    // Tap row 2: it is selected and the next screen pushed; coming back clears it.
    ASSERT_TRUE(harness.tap(table->cellForRowAtIndexPath(NSIndexPath(0, 2))));
    EXPECT_EQ(list->selections, std::vector<NSIndexPath>{NSIndexPath(0, 2)});
    // The row stays selected while the next screen covers the list; it is the return that clears
    // it.
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(0, 2));
    ASSERT_TRUE(harness.tapBackButton(navigation));
    // The way back has to finish before the selection is read.
    harness.finishAnimations();
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_EQ(list->countQuestions, 1) << "no second reload";

    // Editing reaches the table and the Edit/Done item.
    list->navigationItem()->setRightBarButtonItem(list->editButtonItem());
    // The tap goes through the item in the bar, while the call further down changes editing from
    // code. Both must update the table and the item's title.
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, list->editButtonItem()));
    EXPECT_TRUE(table->isEditing());
    EXPECT_EQ(list->editButtonItem()->title(), "Done");
    list->setEditing(false, false);
    EXPECT_FALSE(table->isEditing());
    EXPECT_EQ(list->editButtonItem()->title(), "Edit");
}

TEST(TableViewControllerTest, ATableItsScreenAlreadyLoadedIsNotAskedAgainOnTheFirstAppearance)
{
    HeadlessHarness harness;
    // A root screen is already showing, so the screens pushed below appear at once and their
    // counts can be read right after the push.
    auto root = UITableViewController::initWithStyle<TableTestListScreen>(UITableViewStylePlain);
    auto navigation = UINavigationController::initWithRootViewController(root);
    harness.launchWithRootViewController(navigation);

    auto loaded = UITableViewController::initWithStyle<TableTestSelfLoadingScreen>(UITableViewStylePlain);
    navigation->pushViewController(loaded, false);
    // The push loads the view, whose viewDidLoad reloads and makes the count 1. A further reload
    // on appearance would make it 2.
    EXPECT_EQ(loaded->countQuestions, 1) << "asked in viewDidLoad only";
    EXPECT_EQ(loaded->tableView()->numberOfRowsInSection(0), 30u);
    EXPECT_TRUE(loaded->tableView()->cellForRowAtIndexPath(NSIndexPath(0, 0))) << "the first rows are drawn all the same";

    // A table given another data source after its load is asked again when its screen appears.
    auto other = UITableViewController::initWithStyle<TableTestSelfLoadingScreen>(UITableViewStylePlain);
    // Asking for the view loads it now, so the table has already been filled from its own screen,
    // with 30 rows, before the source is swapped.
    other->view();
    auto replacement = std::make_shared<TableTestListScreen>();
    replacement->rows = 4;
    other->tableView()->setDataSource(replacement);
    navigation->pushViewController(other, false);
    EXPECT_EQ(replacement->countQuestions, 1);
    // Four rows, not 30, show that the table dropped what it had learned from the first source.
    EXPECT_EQ(other->tableView()->numberOfRowsInSection(0), 4u);
}

TEST(TableViewControllerTest, AnInterfaceFileGivesTheTableItsStyleRowsAndOutlets)
{
    // The view outlet makes the table the owner's view, while the other two run the opposite way,
    // from the table to the owner.
    const std::string file = R"(<dict>
  <key>objects</key>
  <array>
    <dict>
      <key>id</key><string>table</string>
      <key>class</key><string>UITableView</string>
      <key>style</key><string>grouped</string>
      <key>frame</key><array><real>0</real><real>0</real><real>320</real><real>416</real></array>
      <key>rowHeight</key><real>60</real>
      <key>sectionHeaderHeight</key><real>30</real>
      <key>separatorStyle</key><string>none</string>
      <key>backgroundColor</key><string>white</string>
    </dict>
  </array>
  <key>outlets</key>
  <array>
    <dict><key>source</key><string>File's Owner</string><key>outlet</key><string>view</string><key>destination</key><string>table</string></dict>
    <dict><key>source</key><string>table</string><key>outlet</key><string>dataSource</string><key>destination</key><string>File's Owner</string></dict>
    <dict><key>source</key><string>table</string><key>outlet</key><string>delegate</string><key>destination</key><string>File's Owner</string></dict>
  </array>
</dict>)";
    // The owner is created without a table style, so the grouped style checked below comes from
    // the file.
    auto owner = std::make_shared<TableTestListScreen>();
    auto nib = UINib::nibWithPropertyList(parse(file), "List");
    ASSERT_TRUE(nib->instantiateWithOwner(owner)) << nib->lastError();
    auto table = std::dynamic_pointer_cast<UITableView>(owner->view());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->style(), UITableViewStyleGrouped);
    EXPECT_EQ(table->rowHeight(), 60);
    EXPECT_EQ(table->sectionHeaderHeight(), 30);
    EXPECT_EQ(table->separatorStyle(), UITableViewCellSeparatorStyleNone);
    EXPECT_EQ(table->frame(), CGRectMake(0, 0, 320, 416));
    EXPECT_TRUE(table->subviews().empty()) << "made once: no cells yet (the scroll indicators come with the first scroll)";
    EXPECT_EQ(table->dataSource().get(), static_cast<UITableViewDataSource*>(owner.get()));
    EXPECT_EQ(table->delegate().get(), static_cast<UITableViewDelegate*>(owner.get()));

    // A style the table does not have fails the load, naming it.
    std::string bad = file;
    // The style value is the only place this word occurs in the file, and 7 is its length, so
    // nothing else changes.
    bad.replace(bad.find("grouped"), 7, "wide");
    auto broken = UINib::nibWithPropertyList(parse(bad), "Broken");
    EXPECT_FALSE(broken->instantiateWithOwner(std::make_shared<TableTestListScreen>()));
    EXPECT_NE(broken->lastError().find("wide"), std::string::npos) << broken->lastError();
}

TEST(TableViewControllerTest, AnAppearingScreenGivesItsTableTheFocusWithARowHighlighted)
{
    HeadlessHarness harness;
    auto list = UITableViewController::initWithStyle<TableTestListScreen>(UITableViewStylePlain);
    // Three rows are set before launch, so the first load already sees them.
    list->rows = 3;
    auto navigation = UINavigationController::initWithRootViewController(list);
    harness.launchWithRootViewController(navigation);
    auto table = list->tableView();
    EXPECT_TRUE(table->isFirstResponder()) << "at launch";
    // The highlight is the keyboard's position and is separate from the selection; it starts on
    // the first row.
    EXPECT_EQ(table->indexPathForHighlightedRow(), NSIndexPath(0, 0));

    // The keys alone: down a row, Return opens it, Escape comes back to the row left.
    harness.pressKey(UIKey::Down);
    harness.pressKey(UIKey::Return);
    harness.finishAnimations();
    // Down moved the highlight from row 0 to row 1, and Return selected it through the same
    // delegate call as a tap, which pushed the next screen.
    EXPECT_EQ(list->selections, std::vector<NSIndexPath>{NSIndexPath(0, 1)});
    EXPECT_FALSE(table->isFirstResponder()) << "the table left the window with its screen";
    harness.pressKey(UIKey::Escape);
    harness.finishAnimations();
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_TRUE(table->isFirstResponder());
    EXPECT_EQ(table->indexPathForHighlightedRow(), NSIndexPath(0, 1)) << "the highlight stays where it was";

    // An empty table takes the focus with no highlight.
    auto empty = UITableViewController::initWithStyle<TableTestListScreen>(UITableViewStylePlain);
    // With no rows there is nothing to highlight, but the table must still take the focus.
    empty->rows = 0;
    navigation->pushViewController(empty, false);
    EXPECT_TRUE(empty->tableView()->isFirstResponder());
    EXPECT_EQ(empty->tableView()->indexPathForHighlightedRow(), std::nullopt);
}
