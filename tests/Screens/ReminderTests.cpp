// Reminders through the desktop's notification service, played by the test: a small GDBus service
// on a session bus of the test's own (dbus-daemon), recording each Notify and invoking actions as
// a person clicking them would. The clock is pinned and moved as the harness moves it.

#include "LaunchedAppFixture.h"

#include "NSDate.h"
#include "ToDoEventStore.h"
#include "ToDoReminders.h"

#include <gio/gio.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

using namespace mirelda::test;

namespace {

constexpr char kIntrospection[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "</interface></node>";

struct Shown {
    unsigned id;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
};

// A session bus of its own: a dbus-daemon for the test's life, its address in the environment.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            // Its complaint that it may not raise its file limit is noise here.
            if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, 2);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        address_ = line;
        if (!address_.empty()) environment_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    }
    ~PrivateSessionBus()
    {
        environment_.reset();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
    std::optional<ScopedEnvironment> environment_;
};

// The notification service, on a thread and main context of its own.
class NotificationServer {
public:
    explicit NotificationServer(const std::string& address)
    {
        thread_ = std::thread([this, address] { run(address); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }
    ~NotificationServer()
    {
        if (loop_) g_main_loop_quit(loop_);
        thread_.join();
    }
    bool isServing() const { return serving_; }

    std::vector<Shown> shown()
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    void invoke(unsigned id, const std::string& action)
    {
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "ActionInvoked",
                                      g_variant_new("(us)", id, action.c_str()), nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

private:
    void run(const std::string& address)
    {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection_) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
            static const GDBusInterfaceVTable vtable = {&NotificationServer::call, nullptr, nullptr, {}};
            g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", node->interfaces[0],
                                              &vtable, this, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            GVariant* reply = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                serving_ = result == 1;
                g_variant_unref(reply);
            }
        }
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<NotificationServer*>(data);
        if (std::string(method) != "Notify") return;
        const gchar *app, *icon, *summary, *body;
        guint32 replaces;
        GVariantIter* actions;
        GVariant* hints;
        gint32 timeout;
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                      &timeout);
        Shown shown{0, summary, body, {}};
        const gchar* action;
        while (g_variant_iter_next(actions, "&s", &action)) shown.actions.push_back(action);
        g_variant_iter_free(actions);
        g_variant_unref(hints);
        {
            std::lock_guard lock(self->mutex_);
            shown.id = static_cast<unsigned>(self->shown_.size() + 1);
            self->shown_.push_back(shown);
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", shown.id));
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    bool serving_ = false;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::vector<Shown> shown_;
};

constexpr double kNow = 820000000;  // 2026-12-26 17:46:40 UTC

class ReminderTest : public LaunchedAppFixture {
protected:
    ReminderTest() { NSDate::setNowForTesting(NSDate(kNow)); }
    ~ReminderTest() override { NSDate::setNowForTesting(std::nullopt); }

    // The app's side of the bus turns (GLib's default context, as the window host's loop runs it)
    // until the condition holds or a few seconds pass.
    template <typename Condition> bool pumpUntil(Condition condition)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void pumpAWhile()
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < end)
            if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The clock moved on by seconds, the harness's frames with it.
    void wait(double seconds)
    {
        clock_ += seconds;
        NSDate::setNowForTesting(NSDate(kNow + clock_));
        harness.advance(seconds);
    }
    std::shared_ptr<ToDoEvent> eventTitled(const std::string& title) const
    {
        for (const auto& event : store()->events())
            if (event->title() == title) return event;
        return nullptr;
    }
    static std::string readText(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    PrivateSessionBus bus;
    double clock_ = 0;
};

}  // namespace

TEST_F(ReminderTest, AnEventComingDueIsRemindedOnceWithItsActions)
{
    NotificationServer server(bus.address());
    ASSERT_TRUE(server.isServing());
    launchWithEvents({{"Pay rent", "Home", NSDate(kNow + 60)},
                      {"Filed taxes", "Home", NSDate(kNow - 600), 0, true},
                      {"Call mum", "Home", NSDate(kNow + 3600)}});
    pumpAWhile();
    EXPECT_TRUE(server.shown().empty()) << "nothing was due at launch";
    // One timer, for the next due event; none polls.
    ASSERT_TRUE(delegate->reminders());
    ASSERT_TRUE(delegate->reminders()->timer());

    wait(30);
    pumpAWhile();
    EXPECT_TRUE(server.shown().empty());
    wait(31);
    ASSERT_TRUE(pumpUntil([&] { return server.shown().size() == 1; }));
    Shown rent = server.shown()[0];
    EXPECT_EQ(rent.summary, "Pay rent");
    EXPECT_EQ(rent.body, "Due Dec 26, 2026, 5:47\u202fPM");
    EXPECT_EQ(rent.actions, (std::vector<std::string>{"default", "Open", "complete", "Mark Completed", "open", "Open"}));
    // The next timer waits for "Call mum".
    ASSERT_TRUE(delegate->reminders()->timer());

    // Mark Completed: an edit through the store, one step of undo, saved.
    server.invoke(rent.id, "complete");
    ASSERT_TRUE(pumpUntil([&] { return eventTitled("Pay rent")->isCompleted(); }));
    EXPECT_EQ(harness.application()->undoManager()->undoMenuItemTitle(), "Undo Edit");
    harness.application()->undoManager()->undo();
    EXPECT_FALSE(eventTitled("Pay rent")->isCompleted());
    // Open again, but reminded for that due date already: not repeated.
    wait(5);
    pumpAWhile();
    EXPECT_EQ(server.shown().size(), 1u);

    // A new due date re-arms it.
    auto rentEvent = eventTitled("Pay rent");
    ToDoEventValues later = rentEvent->values();
    later.dueDate = NSDate(kNow + clock_ + 120);
    store()->updateEvent(rentEvent, later, "Edit");
    wait(121);
    ASSERT_TRUE(pumpUntil([&] { return server.shown().size() == 2; }));
    EXPECT_EQ(server.shown()[1].summary, "Pay rent");

    // Open: the editor on the event.
    server.invoke(server.shown()[1].id, "open");
    ASSERT_TRUE(pumpUntil([&] { return editor() != nullptr; }));
    harness.finishAnimations();
    EXPECT_EQ(editor()->originalEvent()->uid(), rentEvent->uid());
}

TEST_F(ReminderTest, EventsDueWhileClosedAreRemindedOnceAtLaunchTogether)
{
    NotificationServer server(bus.address());
    ASSERT_TRUE(server.isServing());
    std::vector<FixtureEvent> events = {{"Water plants", "Home", NSDate(kNow - 7200)},
                                        {"Send invoice", "Work", NSDate(kNow - 3600)},
                                        {"Book dentist", "Home", NSDate(kNow - 60)},
                                        {"Next week", "Home", NSDate(kNow + 7 * 86400)}};
    launchWithEvents(events);
    ASSERT_TRUE(pumpUntil([&] { return server.shown().size() == 1; }));
    Shown summary = server.shown()[0];
    EXPECT_EQ(summary.summary, "3 events came due");
    EXPECT_EQ(summary.body, "Water plants\nSend invoice\nBook dentist");
    EXPECT_EQ(summary.actions, (std::vector<std::string>{"default", "Open", "open", "Open"}));
    // What was reminded is kept beside the saved file, by UID and due date.
    std::string kept = readText(MireldaAppDelegate::remindedEventsURL().path());
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 3) << kept;
    EXPECT_NE(kept.find(eventTitled("Book dentist")->uid() + "\t"), std::string::npos) << kept;

    // The next launch reminds none of them again.
    auto reminders = delegate->reminders();
    ASSERT_TRUE(reminders);
    auto again = std::make_shared<ToDoReminders>(store(), MireldaAppDelegate::remindedEventsURL().path(), nullptr);
    struct Recorder : ToDoReminderPresenter {
        std::vector<ToDoReminder> shown;
        void showReminder(const ToDoReminder& reminder) override { shown.push_back(reminder); }
    };
    auto recorder = std::make_shared<Recorder>();
    again->setPresenter(recorder);
    again->start();
    EXPECT_TRUE(recorder->shown.empty());
}

TEST_F(ReminderTest, WithoutANotificationServiceNothingFailsAndOneLineSaysSo)
{
    testing::internal::CaptureStderr();
    launchWithEvents({{"Pay rent", "Home", NSDate(kNow - 60)}, {"Call mum", "Home", NSDate(kNow + 60)}});
    pumpAWhile();
    wait(61);
    pumpAWhile();
    std::string log = testing::internal::GetCapturedStderr();
    auto first = log.find("Reminders are not shown");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Reminders are not shown", first + 1), std::string::npos) << "one line: " << log;
    EXPECT_FALSE(harness.application()->isTerminating());
}
