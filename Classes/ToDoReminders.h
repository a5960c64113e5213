#pragma once
// Reminders: an open event whose due date comes raises a desktop notification with its title and
// due time, and the actions "Mark Completed" and "Open". Events that came due while Mirelda was
// closed are reminded once at start: one notification each, or a summary ("3 events came due")
// when there are several.
//
// Each event is reminded once for a due date: what was reminded (uid and due date) is kept in a
// small file (one "uid<TAB>seconds" line each), so a restart does not remind it again; a changed
// due date reminds again when it comes. Timing is one NSTimer at the next due date among the
// store's open events, set again after the store changes: an idle app is not woken otherwise.
// (The timer counts the system's uptime: a machine suspended past a due date reminds at the
// timer's end, not at resume.)
//
// A reminder shown is withdrawn once it no longer holds: its event completed, deleted or given
// another due date (a summary once none of its events holds), and every one at stop(), when
// its actions would find nobody to answer them.
//
// The notifications go through a ToDoReminderPresenter (the desktop's notification service over
// D-Bus in the app, a recorder in tests); the actions come back through markCompleted and open.

#include "NSDate.h"
#include "NSObject.h"
#include "NSTimer.h"
#include "ToDoEvent.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ToDoEventStore;

struct ToDoReminder {
    std::string summary;
    std::string body;
    // The event it names (empty for a summary of several).
    std::string uid;
    // The events it reminds of: the one, or those of the summary.
    std::vector<std::string> events;
};

class ToDoReminderPresenter {
public:
    virtual ~ToDoReminderPresenter() = default;
    virtual void showReminder(const ToDoReminder& reminder) = 0;
    // These events' reminders no longer hold: a reminder goes once none of its events holds.
    virtual void withdrawReminders(const std::vector<std::string>& uids) = 0;
    // Every reminder shown goes.
    virtual void withdrawAllReminders() = 0;
};

class ToDoReminders : public NSObject {
public:
    // stateFile: where what was reminded is kept. Does nothing until start().
    ToDoReminders(std::shared_ptr<ToDoEventStore> store, std::string stateFile,
                  std::shared_ptr<ToDoReminderPresenter> presenter);
    ~ToDoReminders() override;

    void setPresenter(std::shared_ptr<ToDoReminderPresenter> presenter) { presenter_ = std::move(presenter); }
    // Reminds what came due while closed (unless told not to: the sample events of a first
    // launch, whose past is nobody's; they count as reminded), then waits for the next due date.
    void start(bool remindWhatCameDueBefore = true);
    // Withdraws what is shown and stops watching.
    void stop();
    // Looks at the store now: reminds what is due and not yet reminded, and sets the timer.
    void check();

    // check() at the next turn of the loop, once for any number of calls before it.
    void checkSoon();

    // The actions. Mark Completed is the editor's save of a completed event: one step of undo.
    void markCompleted(const std::string& uid);
    // "Open": the application shows the event (the app delegate sets it).
    void setOpenHandler(std::function<void(const std::shared_ptr<ToDoEvent>&)> handler) { openHandler_ = std::move(handler); }
    void open(const std::string& uid);

    // The timer waiting for the next due date, if one is.
    const std::shared_ptr<NSTimer>& timer() const { return timer_; }
    std::shared_ptr<ToDoEvent> eventWithUID(const std::string& uid) const;

private:
    void loadState();
    void saveState() const;

    std::shared_ptr<ToDoEventStore> store_;
    std::string stateFile_;
    std::shared_ptr<ToDoReminderPresenter> presenter_;
    std::function<void(const std::shared_ptr<ToDoEvent>&)> openHandler_;
    // uid -> the due date (seconds since the reference date) it was reminded for.
    std::map<std::string, double> reminded_;
    // Those shown in this run and not withdrawn, with the due date they were shown for.
    std::map<std::string, double> showing_;
    std::shared_ptr<NSTimer> timer_;
    bool started_ = false;
    bool checkPending_ = false;
};
