// Renders named screens of the app to PNG files, headless, for the README and for looking at
// what the toolkit draws: `render_screens --out docs/screenshots [--scale 2] [name...]`.
// The app runs on its sample events: its documents folder is a scratch folder for the run, so
// the user's own saved events are neither shown nor touched.

#include "AccountsViewController.h"
#include "EventDetailViewController.h"
#include "HeadlessHarness.h"
#include "MireldaAppDelegate.h"
#include "NSLog.h"
#include "ToDoCellClass.h"
#include "UIApplication.h"
#include "UIColor.h"
#include "UINavigationController.h"
#include "UITableViewController.h"
#include "UIWindow.h"
#include "CategoriesViewController.h"
#include "ToDoListViewController.h"
#include "UISegmentedControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Gives null when the delegate is of another class, so callers check the result before using it.
std::shared_ptr<UINavigationController> navigationOf(HeadlessHarness& harness)
{
    auto delegate = std::dynamic_pointer_cast<MireldaAppDelegate>(harness.application()->delegate());
    return delegate ? delegate->navigationController() : nullptr;
}

// Rows of one cell class as the event list shows them: normal, overdue, completed, completed and
// overdue, and one showing its Delete confirmation, under the class's own section header.
class CellRowsScreen : public UITableViewController {
public:
    // Not owned. It must be set before the table asks for rows or headers, which is why
    // showCellRows fills it in before the push.
    const ToDoCellClass* cellClass = nullptr;
    // The single section's rows in order; it must hold at least one event, because the header is
    // made from the first.
    ToDoEventArray events;

    std::size_t numberOfRowsInSection(UITableView&, std::size_t) override { return events.size(); }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) override
    {
        std::string identifier = cellClass->reuseIdentifier();
        // The cast also yields null when nothing is queued, so one check covers both an empty
        // queue and a cell of another class.
        auto cell = std::dynamic_pointer_cast<ToDoCell>(table.dequeueReusableCellWithIdentifier(identifier));
        if (!cell) cell = cellClass->initWithReuseIdentifier(identifier);
        // Set on new and reused cells alike, since a reused one still carries the event of its
        // former row.
        cell->setToDoEvent(events[indexPath.row()]);
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(UITableView&, std::size_t) override
    {
        return cellClass->titleForHeaderWithFirstSectionEvent(events.front());
    }
};

// Looks the cell class up by name, pushes a table of five sample events in that class, then puts
// the last row into its delete state. Returns false when there is no navigation controller, the
// class name is unknown or the last row has no cell.
bool showCellRows(HeadlessHarness& harness, const char* className, const char* title)
{
    auto navigation = navigationOf(harness);
    const ToDoCellClass* cls = ToDoCellClass::classNamed(className);
    if (!navigation || !cls) return false;
    auto screen = UITableViewController::initWithStyle<CellRowsScreen>(UITableViewStylePlain);
    screen->cellClass = cls;
    screen->setTitle(title);
    // Read once, so that the rows due now share one instant and the overdue ones lie exactly 86400
    // seconds, one day, before it.
    NSDate now = NSDate::date();
    NSDate yesterday = now.dateByAddingTimeInterval(-86400);
    auto add = [&](const std::string& name, NSDate due, bool completed) {
        auto event = ToDoEvent::initWithTitle(name, due);
        event->setCompleted(completed);
        screen->events.push_back(event);
    };
    // The order matters: these become rows 0 to 4, and the delete confirmation below is put on row
    // 4, the last. Adding or moving an event means changing that index too.
    add("Water the plants", now, false);
    add("Renew the passport", yesterday, false);
    add("Book the dentist", now, true);
    add("Return library books", yesterday, true);
    add("Call the plumber about the leak", now, false);
    screen->tableView()->setBackgroundColor(UIColor::groupTableViewBackgroundColor());
    // Pushed after the class and events are in place, because the table reads both through its
    // data methods once it appears.
    navigation->pushViewController(screen, false);
    harness.finishAnimations();
    // The appearing table takes the focus, which lights its first row: these rows show at rest.
    harness.window()->makeFirstResponder(nullptr);
    screen->tableView()->highlightRowForKeyboard(std::nullopt);
    harness.render(1);  // lays the rows out
    // Looked up after the render, as a cell exists once its row is laid out. Without a cell the
    // screen counts as failed instead of giving a picture that lacks its delete state.
    auto last = screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(4, 0));
    if (!last) return false;
    last->setShowingDeleteConfirmation(true, false);
    return true;
}

// The editor presented over the root screen, as the event list presents it.
bool showEditor(HeadlessHarness& harness, const std::shared_ptr<ToDoEvent>& event, bool inStore)
{
    auto delegate = std::dynamic_pointer_cast<MireldaAppDelegate>(harness.application()->delegate());
    auto navigation = navigationOf(harness);
    if (!delegate || !navigation || !delegate->eventStore()) return false;
    // An event shown as an existing one joins the store before the editor opens on it; a new event
    // is handed over without being stored.
    if (inStore) delegate->eventStore()->addEvent(event);
    auto editor = EventDetailViewController::modalViewControllerForEvent(event, delegate->eventStore(), {});
    if (!editor) return false;
    navigation->topViewController()->presentModalViewController(editor, true);
    // The editor is presented with animation, so this runs it to the end before anything else acts
    // on the editor.
    harness.finishAnimations();
    return true;
}

// The event list of "All Events", opened from the root screen, in the display mode.
bool showAllEvents(HeadlessHarness& harness, ToDoListDisplayMode displayMode)
{
    auto navigation = navigationOf(harness);
    auto categories = navigation ? std::dynamic_pointer_cast<CategoriesViewController>(navigation->topViewController()) : nullptr;
    if (!categories) return false;
    categories->didSelectRowAtIndexPath(*categories->tableView(), NSIndexPath(0, 0));
    harness.finishAnimations();
    auto list = std::dynamic_pointer_cast<ToDoListViewController>(navigation->topViewController());
    if (!list) return false;
    // As the switcher's click does: its segment, then the mode.
    if (auto switcher = std::dynamic_pointer_cast<UISegmentedControl>(list->titleView()))
        switcher->setSelectedSegmentIndex(displayMode);
    list->setDisplayMode(displayMode);
    return true;
}

// An event with nothing filled in: the due date is cleared explicitly, so the editor starts
// without one whatever initWithTitle sets.
std::shared_ptr<ToDoEvent> freshEvent()
{
    auto event = ToDoEvent::initWithTitle("");
    event->setDueDate(std::nullopt);
    return event;
}

// Due 2 * 86400 = 172800 seconds before the current time, so it is overdue on whatever day the
// tool runs, and the date in the picture changes with that day.
std::shared_ptr<ToDoEvent> completedOverdueEvent()
{
    auto event = ToDoEvent::initWithTitle("Renew the passport", NSDate::date().dateByAddingTimeInterval(-2 * 86400));
    event->setCategory("Errands");
    event->setCompleted(true);
    return event;
}

// A sync that says what it is told, for the account screens.
class ShownSync : public ToDoSyncStatusSource {
public:
    ToDoSyncStatus status;
    ToDoSyncStatus syncStatus() const override { return status; }
    void syncNow() override {}
    void setSessionPassword(const std::string&) override {}
    void addAccount(const std::string&, const std::optional<std::string>&, const std::optional<std::string>&,
                    std::function<void(const ToDoSyncAccountSetupResult&)>) override {}
    ToDoSyncAccountSetupResult removeAccount() override { return {}; }
};

ToDoSyncStatus syncedAccount()
{
    ToDoSyncStatus status;
    status.account = ToDoSyncAccount{"https://dav.example.org/", std::string("ada"),
                                      std::string("https://dav.example.org/calendars/ada/mirelda/")};
    status.lastSyncDate = NSDate::date().dateByAddingTimeInterval(-125);
    return status;
}

// The root screen with the sync's state line, or the Accounts screen pushed from it.
bool showSync(HeadlessHarness& harness, ToDoSyncStatus status, bool accounts)
{
    static std::shared_ptr<ShownSync> sync;
    sync = std::make_shared<ShownSync>();
    sync->status = std::move(status);
    auto navigation = navigationOf(harness);
    auto categories = navigation ? std::dynamic_pointer_cast<CategoriesViewController>(navigation->topViewController()) : nullptr;
    if (!categories) return false;
    categories->setSyncSource(sync);
    if (accounts) categories->showAccounts();
    harness.finishAnimations();
    harness.window()->makeFirstResponder(nullptr);
    return true;
}

// One entry of the table below. The name is both the command-line argument and the stem of the PNG
// file, so it must be unique and fit for a file name.
struct Screen {
    std::string name;
    std::string description;
    // Brings the launched app to the screen; false when it cannot.
    std::function<bool(HeadlessHarness&)> show;
};

const std::vector<Screen>& screens()
{
    static const std::vector<Screen> all{
        {"categories", "the root screen in its navigation bar", [](HeadlessHarness&) { return true; }},
        {"categories-synced", "the root screen with an account: its sync state below the categories",
         [](HeadlessHarness& harness) { return showSync(harness, syncedAccount(), false); }},
        {"accounts-add", "the Accounts screen without an account: the form to add one",
         [](HeadlessHarness& harness) { return showSync(harness, {}, true); }},
        {"accounts-synced", "the Accounts screen with an account synced two minutes ago",
         [](HeadlessHarness& harness) { return showSync(harness, syncedAccount(), true); }},
        {"accounts-no-secret-store", "the Accounts screen where no secret store keeps the password",
         [](HeadlessHarness& harness) {
             ToDoSyncStatus status = syncedAccount();
             status.lastSyncDate.reset();
             status.lastError = "there is no secret store (Secret Service) on the session bus";
             status.passwordNeededBecause = status.lastError;
             return showSync(harness, status, true);
         }},
        {"list-by-date", "All Events by date, a section per day",
         [](HeadlessHarness& h) { return showAllEvents(h, ToDoListDisplayModeByDate); }},
        {"list-by-priority", "All Events by priority, the events not completed",
         [](HeadlessHarness& h) { return showAllEvents(h, ToDoListDisplayModeByPriority); }},
        {"rows-by-day", "event rows of the day-sectioned list: normal, overdue, completed, deleting",
         [](HeadlessHarness& h) { return showCellRows(h, "ToDoTitleAndPriorityCell", "By day"); }},
        {"editor-new", "the event editor for a new event, the title field focused",
         [](HeadlessHarness& h) { return showEditor(h, freshEvent(), false); }},
        {"editor-completed-overdue", "the event editor for a completed event due two days ago",
         [](HeadlessHarness& h) { return showEditor(h, completedOverdueEvent(), true); }},
        {"editor-due-focused", "the editor with Tab taken to the due date (scrolled there in a short window)",
         [](HeadlessHarness& h) {
             if (!showEditor(h, completedOverdueEvent(), true)) return false;
             for (int i = 0; i < 4; ++i) h.pressKey(UIKey::Tab);
             h.advance(1);
             return true;
         }},
        {"list-context-menu", "All Events by date with the second row's context menu, opened by the Menu key",
         [](HeadlessHarness& h) {
             if (!showAllEvents(h, ToDoListDisplayModeByDate)) return false;
             h.finishAnimations();
             h.pressKey(UIKey::Down);
             h.pressKey(UIKey::Menu);
             h.pressKey(UIKey::Down);
             return true;
         }},
        {"list-find", "All Events by date narrowed by a find for \"the\", typed into the list",
         [](HeadlessHarness& h) {
             if (!showAllEvents(h, ToDoListDisplayModeByDate)) return false;
             h.finishAnimations();
             h.pressKey(UIKey::Character, "t");
             h.typeText("the");
             return true;
         }},
        {"list-deleted", "All Events by date just after its second row was deleted: the notice with Undo",
         [](HeadlessHarness& h) {
             if (!showAllEvents(h, ToDoListDisplayModeByDate)) return false;
             h.finishAnimations();
             h.pressKey(UIKey::Down);
             h.pressKey(UIKey::Delete);
             h.pressKey(UIKey::Return);
             h.advance(1);
             return true;
         }},
        {"rows-by-priority", "event rows of the priority list: normal, overdue, completed, deleting",
         [](HeadlessHarness& h) { return showCellRows(h, "ToDoPriorityCell", "By priority"); }},
        {"editor-calendar", "the editor's due date with its calendar open (Space on the date)",
         [](HeadlessHarness& h) {
             if (!showEditor(h, completedOverdueEvent(), true)) return false;
             for (int i = 0; i < 4; ++i) h.pressKey(UIKey::Tab);
             h.pressKey(UIKey::Space, " ");
             h.advance(1);
             return true;
         }},
        {"quit-question", "the question a quit asks while the editor holds a change",
         [](HeadlessHarness& h) {
             if (!showEditor(h, completedOverdueEvent(), true)) return false;
             h.typeText(" soon");
             UIKey quit;
             quit.characters = "q";
             quit.control = true;
             h.pressKey(quit);
             h.advance(1);
             return true;
         }},
    };
    return all;
}

// Returns 2 so that callers can write "return usage()" and a bad command line differs from the 1
// of a failed screen.
int usage()
{
    std::fprintf(stderr, "usage: render_screens --out DIR [--scale N] [--size WxH] [screen...]\nscreens:\n");
    for (auto& screen : screens()) std::fprintf(stderr, "  %-12s %s\n", screen.name.c_str(), screen.description.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string out;
    double scale = 2;
    CGSize size = CGSizeMake(320, 480);
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--scale" && i + 1 < argc) {
            scale = std::atof(argv[++i]);
        } else if (arg == "--size" && i + 1 < argc) {
            double w = 0, h = 0;
            if (std::sscanf(argv[++i], "%lfx%lf", &w, &h) != 2 || w < 1 || h < 1) return usage();
            size = CGSizeMake(static_cast<CGFloat>(w), static_cast<CGFloat>(h));
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            names.push_back(arg);
        }
    }
    if (out.empty() || scale <= 0) return usage();
    if (names.empty())
        for (auto& screen : screens()) names.push_back(screen.name);

    std::error_code error;
    std::filesystem::create_directories(out, error);
    auto scratch = std::filesystem::temp_directory_path() / ("mirelda-render-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch, error);
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    // Nor the user's sync account.
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);

    int failures = 0;
    for (auto& name : names) {
        auto it = std::find_if(screens().begin(), screens().end(), [&](const Screen& s) { return s.name == name; });
        if (it == screens().end()) {
            std::fprintf(stderr, "render_screens: unknown screen \"%s\"\n", name.c_str());
            ++failures;
            continue;
        }
        // Each screen from a fresh launch, so that one's state cannot leak into the next.
        HeadlessHarness harness(size);
        if (!harness.launchWithMainNib() || !it->show(harness)) {
            std::fprintf(stderr, "render_screens: could not show \"%s\"\n", name.c_str());
            ++failures;
            continue;
        }
        harness.finishAnimations();
        std::string path = out + "/" + name + ".png";
        if (!harness.renderPNG(path, scale)) {
            std::fprintf(stderr, "render_screens: could not write %s\n", path.c_str());
            ++failures;
            continue;
        }
        std::printf("%s\n", path.c_str());
        // Dropped without terminating: nothing of this run is saved anywhere.
    }
    std::filesystem::remove_all(scratch, error);
    return failures ? 1 : 0;
}
