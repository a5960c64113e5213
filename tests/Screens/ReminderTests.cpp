// Reminders through the desktop's notification service, played by the test: a small GDBus service
// on a session bus of the test's own (dbus-daemon), recording each Notify and invoking actions as
// a person clicking them would. The clock is pinned and moved as the harness moves it.

#include "LaunchedAppFixture.h"
#include "NotificationTestServer.h"

#include "NSDate.h"
#include "ToDoEventStore.h"
#include "ToDoReminders.h"

#include <gio/gio.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace mirelda::test;

namespace {

constexpr double kNow = 820000000;  // 2026-12-26 17:46:40 UTC

// A presenter that only records.
struct Recorder : ToDoReminderPresenter {
    std::vector<ToDoReminder> shown;
    std::vector<std::string> withdrawn;
    void showReminder(const ToDoReminder& reminder) override { shown.push_back(reminder); }
    void withdrawReminders(const std::vector<std::string>& uids) override
    {
        withdrawn.insert(withdrawn.end(), uids.begin(), uids.end());
    }
    void withdrawAllReminders() override { withdrawn.push_back("*"); }
};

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
    ShownNotification rent = server.shown()[0];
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
    ShownNotification summary = server.shown()[0];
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
    auto recorder = std::make_shared<Recorder>();
    again->setPresenter(recorder);
    again->start();
    EXPECT_TRUE(recorder->shown.empty());
}

TEST_F(ReminderTest, AReminderIsWithdrawnWhenItsEventIsCompletedDeletedOrMovedOnAndTheRestAtQuit)
{
    NotificationServer server(bus.address());
    ASSERT_TRUE(server.isServing());
    launchWithEvents({{"Completed by hand", "Home", NSDate(kNow + 5)},
                      {"Completed from the notification", "Home", NSDate(kNow + 15)},
                      {"Deleted", "Home", NSDate(kNow + 25)},
                      {"Moved to tomorrow", "Home", NSDate(kNow + 35)},
                      {"Moved to an hour ago", "Home", NSDate(kNow + 45)},
                      {"Left alone", "Home", NSDate(kNow + 55)},
                      {"Due later", "Home", NSDate(kNow + 3600)}});
    std::map<std::string, unsigned> ids;
    for (int step = 1; step <= 6; ++step) {
        wait(10);
        ASSERT_TRUE(pumpUntil([&] { return server.shown().size() == static_cast<std::size_t>(step); }));
    }
    for (const auto& shown : server.shown()) ids[shown.summary] = shown.id;
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_TRUE(server.closed().empty());

    auto change = [&](const std::string& title, auto edit) {
        auto event = eventTitled(title);
        ToDoEventValues values = event->values();
        edit(values);
        store()->updateEvent(event, values, "Edit");
    };
    change("Completed by hand", [](ToDoEventValues& values) { values.completed = true; });
    server.invoke(ids["Completed from the notification"], "complete");
    ASSERT_TRUE(pumpUntil([&] { return eventTitled("Completed from the notification")->isCompleted(); }));
    store()->deleteEvent(eventTitled("Deleted"), "Delete");
    change("Moved to tomorrow", [&](ToDoEventValues& values) { values.dueDate = NSDate(kNow + clock_ + 86400); });
    change("Moved to an hour ago", [&](ToDoEventValues& values) { values.dueDate = NSDate(kNow + clock_ - 3600); });
    // A change of the title alone leaves the reminder as it is.
    change("Left alone", [](ToDoEventValues& values) { values.title = "Left alone, renamed"; });
    harness.advance(0.1);
    std::vector<unsigned> expected = {ids["Completed by hand"], ids["Completed from the notification"], ids["Deleted"],
                                      ids["Moved to tomorrow"], ids["Moved to an hour ago"]};
    ASSERT_TRUE(pumpUntil([&] { return server.closed().size() >= expected.size(); }));
    pumpAWhile();
    auto closed = server.closed();
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, expected);
    // The one moved into the past is due at its new time: reminded again at once.
    ASSERT_TRUE(pumpUntil([&] { return server.shown().size() == 7; }));
    EXPECT_EQ(server.shown()[6].summary, "Moved to an hour ago");

    // At quit the others go: nobody would answer their buttons.
    press(controlKey("q"));
    ASSERT_TRUE(harness.application()->isTerminating());
    ASSERT_TRUE(pumpUntil([&] { return server.closed().size() == expected.size() + 2; }));
    closed = server.closed();
    std::vector<unsigned> atQuit(closed.begin() + static_cast<long>(expected.size()), closed.end());
    std::sort(atQuit.begin(), atQuit.end());
    EXPECT_EQ(atQuit, (std::vector<unsigned>{ids["Left alone"], server.shown()[6].id}));
}

TEST_F(ReminderTest, ASummaryIsWithdrawnOnlyOnceNoneOfItsEventsHolds)
{
    NotificationServer server(bus.address());
    ASSERT_TRUE(server.isServing());
    launchWithEvents({{"Water plants", "Home", NSDate(kNow - 7200)},
                      {"Send invoice", "Work", NSDate(kNow - 3600)},
                      {"Book dentist", "Home", NSDate(kNow - 60)}});
    ASSERT_TRUE(pumpUntil([&] { return server.shown().size() == 1; }));
    auto complete = [&](const std::string& title) {
        auto event = eventTitled(title);
        ToDoEventValues values = event->values();
        values.completed = true;
        store()->updateEvent(event, values, "Edit");
        harness.advance(0.1);
        pumpAWhile();
    };
    complete("Water plants");
    store()->deleteEvent(eventTitled("Send invoice"), "Delete");
    harness.advance(0.1);
    pumpAWhile();
    EXPECT_TRUE(server.closed().empty()) << "\"Book dentist\" still holds";
    complete("Book dentist");
    ASSERT_TRUE(pumpUntil([&] { return !server.closed().empty(); }));
    EXPECT_EQ(server.closed(), (std::vector<unsigned>{server.shown()[0].id}));
}

TEST_F(ReminderTest, AFirstLaunchOnTheSampleEventsRemindsNothingOfTheirPast)
{
    NotificationServer server(bus.address());
    ASSERT_TRUE(server.isServing());
    // No saved file: the samples, two of them open and past at this clock.
    ASSERT_TRUE(harness.launchWithMainNib());
    delegate = std::dynamic_pointer_cast<MireldaAppDelegate>(harness.application()->delegate());
    ASSERT_TRUE(delegate && delegate->reminders());
    std::size_t pastAndOpen = 0;
    for (const auto& event : store()->events())
        if (!event->isCompleted() && event->dueDate() && *event->dueDate() < NSDate(kNow)) ++pastAndOpen;
    ASSERT_GE(pastAndOpen, 2u) << "the samples no longer have a past to test with";
    pumpAWhile();
    EXPECT_TRUE(server.shown().empty());

    // They count as reminded, also for the next launch, whose store is the samples saved.
    auto again = std::make_shared<ToDoReminders>(store(), MireldaAppDelegate::remindedEventsURL().path(), nullptr);
    auto recorder = std::make_shared<Recorder>();
    again->setPresenter(recorder);
    again->start();
    EXPECT_TRUE(recorder->shown.empty());

    // What comes due from now on is reminded.
    store()->addEvent(ToDoEvent::initWithTitle("Call the plumber", NSDate(kNow + 30)));
    wait(31);
    ASSERT_TRUE(pumpUntil([&] { return server.shown().size() == 1; }));
    EXPECT_EQ(server.shown()[0].summary, "Call the plumber");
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
