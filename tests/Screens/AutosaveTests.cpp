// The whole app saving as the user goes: an event added by the keys is in the file a second
// later, even when the process is then killed outright.

#include "ScreenTestSupport.h"
#include "KeyTestSupport.h"

#include "MireldaAppDelegate.h"
#include "NSFileSystem.h"
#include "ToDoEventSaver.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UINoticeBar.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <atomic>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace mirelda::test;

namespace {

class AutosaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dataHome.path() + "/mirelda");
        auto store = makeStore({{"Call the plumber", "Home", fixtureDay(0, 9), 2}});
        ASSERT_TRUE(store->writeToURL(MireldaAppDelegate::savedEventsURL()));
    }

    std::vector<std::string> titlesOnDisk() const
    {
        std::vector<std::string> titles;
        if (auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(MireldaAppDelegate::savedEventsURL()))
            for (const auto& e : *events) titles.push_back(e->title());
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    TemporaryDirectory dataHome;
    ScopedEnvironment xdg{"XDG_DATA_HOME", dataHome.path()};
    ScopedEnvironment zone{"TZ", "UTC"};
};

// In a child process: launches the app, adds "Buy milk" by the keys as a user would, says so on
// the pipe, and then runs its loop (frames on a clock kept to real time) until it is killed.
[[noreturn]] void addAnEventAndRun(int ready)
{
    HeadlessHarness harness;
    if (!harness.launchWithMainNib()) _exit(2);
    auto press = [&](const UIKey& key) {
        harness.pressKey(key);
        harness.finishAnimations();
    };
    press(plainKey(UIKey::Return));  // All Events
    press(controlKey("e"));
    press(controlKey("n"));
    harness.typeText("Buy milk");
    press(controlKey("s"));
    if (write(ready, "changed\n", 8) != 8) _exit(3);
    for (;;) {
        harness.advance(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_F(AutosaveTest, AChangeIsInTheFileWhenTheProcessIsKilledASecondLater)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        addAnEventAndRun(pipeFds[1]);
    }
    close(pipeFds[1]);
    pollfd readable{pipeFds[0], POLLIN, 0};
    bool changed = poll(&readable, 1, 60000) == 1;
    char line[16] = {};
    changed = changed && read(pipeFds[0], line, sizeof line) > 0 && std::string(line).rfind("changed", 0) == 0;
    close(pipeFds[0]);
    if (changed) std::this_thread::sleep_for(std::chrono::seconds(1));  // the change's second
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(changed) << "the child did not make its change";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself: " << status;
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Buy milk", "Call the plumber"}));
}

}  // namespace
