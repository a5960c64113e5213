#pragma once
// Reminders shown by the desktop's notification service (org.freedesktop.Notifications on the
// session bus, through GDBus), with the actions "Mark Completed" and "Open"; a click on the
// notification itself opens too. The calls are asynchronous: their replies and the service's
// ActionInvoked signals come through GLib's default main context, which the window host's loop
// dispatches. Where no service answers nothing fails: one log line says so, once a run.

#include "ToDoReminders.h"

#include <map>
#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

class DesktopNotificationPresenter : public ToDoReminderPresenter,
                                     public std::enable_shared_from_this<DesktopNotificationPresenter> {
public:
    // None where the session has no bus (a log line says so); the actions go to reminders.
    static std::shared_ptr<DesktopNotificationPresenter> presenterForReminders(std::weak_ptr<ToDoReminders> reminders);
    ~DesktopNotificationPresenter() override;

    void showReminder(const ToDoReminder& reminder) override;

    DesktopNotificationPresenter(GDBusConnection* connection, std::weak_ptr<ToDoReminders> reminders);

private:
    static void notifyDidReply(void* source, void* result, void* data);
    static void actionInvoked(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                              void* parameters, void* data);

    GDBusConnection* connection_;
    std::weak_ptr<ToDoReminders> reminders_;
    unsigned signalSubscription_ = 0;
    // The service's notification ids and the events they name (empty: a summary).
    std::map<unsigned, std::string> shown_;
    bool toldNoService_ = false;
};
