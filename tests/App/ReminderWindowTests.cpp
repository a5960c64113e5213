// Reminders in the real app under Xvfb, with the accessibility bridge off: the notification
// service's replies and actions are dispatched by the window's own loop, so Mark Completed and
// Open reach the app whether or not anything else runs GLib's main context.

#include "NotificationTestServer.h"
#include "TestSupport.h"
#include "XvfbSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace mirelda::test;

namespace {

constexpr double kTimeout = 20;

template <typename Condition> bool waitUntil(Condition condition, double seconds = kTimeout)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class ReminderWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfbAvailable()) FAIL() << "Xvfb is not installed (/usr/bin/Xvfb): tools/setup.sh installs it";
        display_ = std::make_unique<XvfbServer>();
        ASSERT_TRUE(display_->isRunning()) << "Xvfb did not start";
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
    }

    std::string savedEventsPath() const { return scratch_.file("data") + "/mirelda/SavedEvents.plist"; }
    std::string log() const { return readFile(scratch_.file("log")); }

    // A Python snippet run with the saved-events path as its argument; its output, none when it failed.
    std::optional<std::string> python(const std::string& script) const
    {
        std::string path = scratch_.file("script.py");
        writeFile(path, script);
        auto result = runCommand({"/usr/bin/python3", path, savedEventsPath()});
        if (result.exitCode != 0) return std::nullopt;
        return result.output;
    }

    std::unique_ptr<ChildProcess> startApp()
    {
        ChildProcess::Options options;
        options.environment = display_->environment();
        options.environment["XDG_DATA_HOME"] = scratch_.file("data");
        options.environment["HOME"] = scratch_.path();
        options.environment["TZ"] = "UTC";
        options.environment["MIRELDA_ACCESSIBILITY"] = "0";
        options.environment["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
        options.logPath = scratch_.file("log");
        return std::make_unique<ChildProcess>(std::vector<std::string>{binaryDir() + "/mirelda"}, options);
    }

    TemporaryDirectory scratch_;
    std::unique_ptr<XvfbServer> display_;
    PrivateSessionBus bus_;
};

}  // namespace

TEST_F(ReminderWindowTest, TheActionsReachTheAppWithoutTheAccessibilityBridge)
{
    NotificationServer server(bus_.address());
    ASSERT_TRUE(server.isServing());
    ASSERT_TRUE(python(R"(
import datetime, os, plistlib, sys
utc = datetime.timezone.utc
events = [
    {"title": "Pay rent", "category": "Home", "dueDate": datetime.datetime(2020, 1, 5, 9, 0, tzinfo=utc),
     "priority": 2.0, "isCompleted": False},
    {"title": "File taxes", "category": "Work", "dueDate": datetime.datetime(2999, 1, 7, 10, 0, tzinfo=utc),
     "priority": 3.0, "isCompleted": False},
]
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
with open(sys.argv[1], "wb") as f:
    plistlib.dump(events, f)
)"));
    auto app = startApp();
    auto window = display_->waitForWindowOfClass("mirelda", kTimeout);
    ASSERT_TRUE(window) << "no window; log:\n" << log();
    // Due while the app was closed: reminded at the start, alone, with its buttons.
    ASSERT_TRUE(waitUntil([&] { return server.shown().size() == 1; })) << log();
    ShownNotification rent = server.shown()[0];
    EXPECT_EQ(rent.summary, "Pay rent");
    EXPECT_EQ(rent.actions, (std::vector<std::string>{"default", "Open", "complete", "Mark Completed", "open", "Open"}));

    // Open: the editor on the event, the window titled by it.
    server.invoke(rent.id, "open");
    EXPECT_TRUE(waitUntil([&] { return display_->windowTitle(*window) == "Event Details"; }))
        << "the window's title: " << display_->windowTitle(*window).value_or("(none)") << "; log:\n" << log();

    // Mark Completed: the event completed and saved; its notification withdrawn.
    server.invoke(rent.id, "complete");
    auto completed = [&] {
        return python(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    events = {e["title"]: e for e in plistlib.load(f)}
print(events["Pay rent"]["isCompleted"], events["File taxes"]["isCompleted"])
)") == std::optional<std::string>("True False\n");
    };
    EXPECT_TRUE(waitUntil(completed)) << "log:\n" << log();
    EXPECT_TRUE(waitUntil([&] { return server.closed() == std::vector<unsigned>{rent.id}; }));
    app->signal(SIGTERM);
    auto status = app->waitForExit(kTimeout);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "log:\n" << log();
}
