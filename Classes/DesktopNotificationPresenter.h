#pragma once
// Reminders shown by the desktop's notification service (org.freedesktop.Notifications on the
// session bus, through GDBus), with the actions "Mark Completed" and "Open"; a click on the
// notification itself opens too. The calls are asynchronous: their replies and the service's
// ActionInvoked signals come through GLib's default main context, which the window host's loop
// dispatches. A reminder withdrawn is closed (CloseNotification), also one whose Notify has not
// been answered yet, as soon as its id comes; one the service closed itself is forgotten. Where
// no service answers nothing fails: one log line says so, once a run.

#include "ToDoReminders.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

class DesktopNotificationPresenter : public ToDoReminderPresenter,
                                     public std::enable_shared_from_this<DesktopNotificationPresenter> {
public:
    // None where the session has no bus (a log line says so); the actions go to reminders.
    static std::shared_ptr<DesktopNotificationPresenter> presenterForReminders(std::weak_ptr<ToDoReminders> reminders);
    ~DesktopNotificationPresenter() override;

    void showReminder(const ToDoReminder& reminder) override;
    void withdrawReminders(const std::vector<std::string>& uids) override;
    void withdrawAllReminders() override;

    DesktopNotificationPresenter(GDBusConnection* connection, std::weak_ptr<ToDoReminders> reminders);

    // A notification shown or on its way: the event its actions name (empty: a summary) and the
    // events it reminds of that still hold.
    struct Shown {
        std::string uid;
        std::set<std::string> events;
    };

private:
    static void notifyDidReply(void* source, void* result, void* data);
    static void signalReceived(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                               void* parameters, void* data);
    void close(unsigned id);

    GDBusConnection* connection_;
    std::weak_ptr<ToDoReminders> reminders_;
    unsigned actionSubscription_ = 0;
    unsigned closedSubscription_ = 0;
    // By the service's notification id.
    std::map<unsigned, Shown> shown_;
    // Those whose Notify has not been answered yet.
    std::vector<std::shared_ptr<Shown>> pending_;
    bool toldNoService_ = false;
};
