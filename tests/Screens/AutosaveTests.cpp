// The whole app saving as the user goes: an event added by the keys is in the file a second
// later, even when the process is then killed outright; a failing disk shows a notice in the
// window until a save succeeds; quitting with unsaved changes in the editor asks (each answer, by
// keys and by mouse), and an ending nobody could be asked about keeps them as a draft that the
// next start opens.

#include "ScreenTestSupport.h"
#include "KeyTestSupport.h"

#include "MireldaAppDelegate.h"
#include "NSFileSystem.h"
#include "ToDoEventSaver.h"
#include "UIApplication.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UITextField.h"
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

// Refuses to create files, as a full disk does, while full.
class FillableDisk : public NSFileSystem {
public:
    std::atomic<bool> full{true};
    int openat(int dirfd, const char* path, int flags, mode_t mode) override
    {
        if (full && (flags & O_CREAT)) {
            errno = ENOSPC;
            return -1;
        }
        return NSFileSystem::openat(dirfd, path, flags, mode);
    }
};

TEST_F(AutosaveTest, AFailingDiskShowsANoticeUntilASaveSucceeds)
{
    auto disk = std::make_shared<FillableDisk>();
    NSFileSystem::setDefaultFileSystem(disk);
    HeadlessHarness harness;
    ASSERT_TRUE(harness.launchWithMainNib());
    auto delegate = std::dynamic_pointer_cast<MireldaAppDelegate>(harness.application()->delegate());
    ASSERT_TRUE(delegate && delegate->eventSaver());
    auto saver = delegate->eventSaver();
    auto settle = [&](double seconds) {
        harness.advance(seconds);
        saver->waitUntilIdle();
    };

    delegate->eventStore()->addEvent(makeEvent({"Buy milk", std::nullopt, fixtureDay(1)}));
    settle(0.5);
    auto notice = UINoticeBar::noticeInWindow(*harness.window());
    ASSERT_TRUE(notice) << "no notice of the failed save";
    EXPECT_EQ(notice->message(), "Mirelda could not save your events: the disk is full. It keeps trying.");
    EXPECT_EQ(notice->accessibilityDescription().role, UIAccessibilityRole::Notification);
    ASSERT_TRUE(notice->button());
    EXPECT_EQ(notice->button()->currentTitle(), "Try Again");

    // Still full: the retries fail and the notice stays, one of it.
    settle(1.1);
    settle(2.1);
    EXPECT_EQ(UINoticeBar::noticeInWindow(*harness.window()), notice);
    EXPECT_TRUE(notice->isShown());

    // Room again: Try Again saves at once, and the notice goes.
    disk->full = false;
    EXPECT_TRUE(harness.tap(notice->button()));
    settle(0.1);
    settle(0.1);
    EXPECT_FALSE(notice->isShown());
    EXPECT_FALSE(UINoticeBar::noticeInWindow(*harness.window()));
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Buy milk", "Call the plumber"}));

    // A failure again brings a notice again; the retry of its own, at its time, clears it.
    disk->full = true;
    delegate->eventStore()->removeEvent(eventTitled(*delegate->eventStore(), "Buy milk"));
    settle(0.5);
    ASSERT_TRUE(UINoticeBar::noticeInWindow(*harness.window()));
    disk->full = false;
    settle(1.1);
    settle(0.1);
    EXPECT_FALSE(UINoticeBar::noticeInWindow(*harness.window()));
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Call the plumber"}));
    harness.terminate();
    NSFileSystem::setDefaultFileSystem(nullptr);
    EXPECT_EQ(harness.application()->exitStatus(), 0);
}

}  // namespace

// ---- nothing dropped at quit ----------------------------------------------------------------------

namespace {

class QuitTest : public AutosaveTest {
protected:
    void launch()
    {
        delegate.reset();  // it holds the single-instance lock
        harness.reset();
        harness = std::make_unique<HeadlessHarness>();
        ASSERT_TRUE(harness->launchWithMainNib());
        delegate = std::dynamic_pointer_cast<MireldaAppDelegate>(harness->application()->delegate());
        ASSERT_TRUE(delegate);
    }
    void press(const UIKey& key)
    {
        harness->pressKey(key);
        harness->finishAnimations();
    }
    // All Events, the first row opened, " today" typed at the end of its title.
    void editTheFirstEvent()
    {
        press(plainKey(UIKey::Return));
        press(plainKey(UIKey::Return));
        ASSERT_TRUE(delegate->presentedEditor());
        press(plainKey(UIKey::End));
        harness->typeText(" today");
        ASSERT_TRUE(delegate->presentedEditor()->hasChanges());
    }
    std::shared_ptr<UIAlertView> sheet() const { return UIAlertView::alertInWindow(*harness->window()); }
    std::shared_ptr<UIButton> sheetButton(const std::string& title) const
    {
        for (const auto& button : sheet()->buttons())
            if (button->currentTitle() == title) return button;
        return nullptr;
    }

    std::unique_ptr<HeadlessHarness> harness;
    std::shared_ptr<MireldaAppDelegate> delegate;
};

TEST_F(QuitTest, QuittingWithUnsavedChangesAsksByKeys)
{
    launch();
    editTheFirstEvent();
    press(controlKey("q"));
    ASSERT_TRUE(sheet()) << "no question";
    EXPECT_FALSE(harness->application()->isTerminating());
    auto description = sheet()->accessibilityDescription();
    EXPECT_EQ(description.role, UIAccessibilityRole::Alert);
    EXPECT_EQ(description.name, "Save the changes to \u201cCall the plumber\u201d before quitting?");
    EXPECT_FALSE(description.description.empty());
    EXPECT_TRUE(sheetButton("Save")->isFirstResponder()) << "the default answer has the focus";

    // Tab goes round the three answers only; typing reaches nothing under the sheet.
    press(plainKey(UIKey::Tab));
    EXPECT_TRUE(sheetButton("Discard")->isFirstResponder());
    press(plainKey(UIKey::Tab));
    EXPECT_TRUE(sheetButton("Cancel")->isFirstResponder());
    harness->typeText("xyz");
    press(controlKey("s"));
    EXPECT_TRUE(sheet());

    // Escape cancels: the editor is as it was, its field focused again.
    press(plainKey(UIKey::Escape));
    EXPECT_FALSE(sheet());
    EXPECT_FALSE(harness->application()->isTerminating());
    ASSERT_TRUE(delegate->presentedEditor());
    EXPECT_TRUE(delegate->presentedEditor()->titleField()->isFirstResponder());
    EXPECT_EQ(delegate->presentedEditor()->titleField()->text(), "Call the plumber today");

    // Return saves, whichever answer has the focus, and then quits.
    press(controlKey("q"));
    press(plainKey(UIKey::Tab));
    press(plainKey(UIKey::Return));
    EXPECT_TRUE(harness->application()->isTerminating());
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Call the plumber today"}));
    EXPECT_FALSE(fileExists(MireldaAppDelegate::draftURL().path()));
}

TEST_F(QuitTest, EachAnswerByTheMouse)
{
    struct Case {
        const char* answer;
        bool quits;
        const char* onDisk;
    };
    const Case cases[] = {{"Cancel", false, "Call the plumber"},
                          {"Discard", true, "Call the plumber"},
                          {"Save", true, "Call the plumber today"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        launch();
        editTheFirstEvent();
        harness->application()->requestTermination();  // the window's close button
        ASSERT_TRUE(sheet());
        ASSERT_TRUE(harness->tap(sheetButton(c.answer)));
        harness->finishAnimations();
        EXPECT_FALSE(sheet());
        EXPECT_EQ(harness->application()->isTerminating(), c.quits);
        if (!c.quits) {
            // A click beside the panel does nothing either.
            harness->application()->requestTermination();
            ASSERT_TRUE(sheet());
            harness->tapAt(CGPointMake(10, 10));
            EXPECT_TRUE(sheet());
            press(plainKey(UIKey::Escape));
            harness->terminate();
            std::filesystem::remove(MireldaAppDelegate::draftURL().path());
        }
        EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{c.onDisk}));
        EXPECT_FALSE(fileExists(MireldaAppDelegate::draftURL().path())) << "an answered question keeps no draft";
        harness.reset();
    }
}

TEST_F(QuitTest, NothingToAskQuitsAtOnce)
{
    launch();
    press(plainKey(UIKey::Return));
    press(plainKey(UIKey::Return));  // the editor, unchanged
    ASSERT_TRUE(delegate->presentedEditor());
    press(controlKey("q"));
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(harness->application()->isTerminating());
    EXPECT_FALSE(fileExists(MireldaAppDelegate::draftURL().path()));
}

TEST_F(QuitTest, ASignalKeepsTheEditAsADraftThatTheNextStartOpens)
{
    launch();
    editTheFirstEvent();
    harness->terminate();  // SIGTERM, SIGHUP, SIGINT or the display lost: nobody to ask
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Call the plumber"}));
    ASSERT_TRUE(fileExists(MireldaAppDelegate::draftURL().path()));
    harness.reset();

    launch();
    auto editor = delegate->presentedEditor();
    ASSERT_TRUE(editor) << "the draft is not open";
    EXPECT_EQ(editor->title(), "Event Details") << "the event it was made from";
    EXPECT_TRUE(editor->hasChanges()) << "Save enabled";
    EXPECT_EQ(editor->titleField()->text(), "Call the plumber today");
    press(controlKey("s"));
    EXPECT_FALSE(delegate->presentedEditor());
    EXPECT_FALSE(fileExists(MireldaAppDelegate::draftURL().path()));
    harness->terminate();
    EXPECT_EQ(titlesOnDisk(), (std::vector<std::string>{"Call the plumber today"}));
}

TEST_F(QuitTest, ADraftFindsItsEventByItsUIDAndBecomesANewEventWhenItIsGone)
{
    struct Case {
        const char* name;
        bool eventStays;  // renamed meanwhile, its UID kept; else gone
        const char* editorTitle;
        std::vector<std::string> saved;
    };
    const Case cases[] = {
        {"renamed meanwhile", true, "Event Details", {"Call the plumber today"}},
        {"gone meanwhile", false, "New Event", {"Call the plumber today", "Water the plants"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(makeStore({{"Call the plumber", "Home", fixtureDay(0, 9), 2}})
                        ->writeToURL(MireldaAppDelegate::savedEventsURL()));
        launch();
        editTheFirstEvent();
        harness->terminate();
        // Meanwhile another copy of the file came (a sync, a backup put back).
        auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(MireldaAppDelegate::savedEventsURL());
        ASSERT_TRUE(events && events->size() == 1);
        auto store = std::make_shared<ToDoEventStore>();
        ToDoEventSet set;
        if (c.eventStays) {
            (*events)[0]->setTitle("Call the plumber again");
            set.insert((*events)[0]);
        } else {
            set.insert(makeEvent({"Water the plants", std::nullopt, fixtureDay(3)}));
        }
        store->setEvents(set);
        ASSERT_TRUE(store->writeToURL(MireldaAppDelegate::savedEventsURL()));

        launch();
        auto editor = delegate->presentedEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->title(), c.editorTitle);
        EXPECT_TRUE(editor->hasChanges());
        EXPECT_EQ(editor->titleField()->text(), "Call the plumber today");
        press(controlKey("s"));
        harness->terminate();
        EXPECT_EQ(titlesOnDisk(), c.saved);
        EXPECT_FALSE(fileExists(MireldaAppDelegate::draftURL().path()));
    }
}

}  // namespace
