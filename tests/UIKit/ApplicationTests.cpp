// The application: launching from the main interface file named by Info.plist, the delegate's
// callbacks (termination exactly once, memory warnings before the screens), and the headless
// host's run that ends on a signal with status 0.

#include "HeadlessHarness.h"
#include "HeadlessHost.h"
#include "NSBundle.h"
#include "NSClassRegistry.h"
#include "NSTimer.h"
#include "UIAnimationClock.h"
#include "NavigationTestSupport.h"
#include "TestSupport.h"
#include "UIApplication.h"
#include "UIApplicationMain.h"
#include "UILabel.h"
#include "UITouch.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirelda::test;

// The delegate that the test interface file creates by class name. Its window and navigation
// controller come in through the registered outlet setters, so both must be connected before the
// launch callback, which uses them unchecked. The counters and the log let a test see which
// callbacks ran, how often and in what order.
class ApplicationTestDelegate : public NSObject, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> navigationController;
    // Held by shared pointer so that a test can give the same list to the root screen; the order
    // of calls across the two objects then shows in one sequence.
    std::shared_ptr<CallbackLog> log = std::make_shared<CallbackLog>();
    int launches = 0;
    int terminations = 0;

    void setWindow(std::shared_ptr<UIWindow> w) { window = std::move(w); }
    void setNavigationController(std::shared_ptr<UINavigationController> n) { navigationController = std::move(n); }

    void applicationDidFinishLaunching(UIApplication&) override
    {
        ++launches;
        log->push_back("delegate applicationDidFinishLaunching");
        // The navigation view goes into the window here, and the launch test relies on it: the
        // root screen counts as appearing only once it is on screen.
        window->addSubview(navigationController->view());
        window->makeKeyAndVisible();
    }
    void applicationWillTerminate(UIApplication&) override { ++terminations; }
    void applicationDidReceiveMemoryWarning(UIApplication&) override
    {
        log->push_back("delegate applicationDidReceiveMemoryWarning");
    }
};

// A root screen the interface file can create by name, which is why its constructor takes no
// arguments and sets the name itself.
class ApplicationTestRoot : public RecordingViewController {
public:
    ApplicationTestRoot() { name = "root"; }
    void didReceiveMemoryWarning() override
    {
        // A screen built from the file has no log until a test assigns one, hence the check. The
        // entry is written before the base class handles the warning.
        if (log) log->push_back("root didReceiveMemoryWarning");
        RecordingViewController::didReceiveMemoryWarning();
    }
};

// A delegate with no outlets, for launches where the interface file supplies no window, controller
// or delegate and the class is given by name instead.
class ApplicationTestPlainDelegate : public NSObject, public UIApplicationDelegate {
public:
    int launches = 0;
    void applicationDidFinishLaunching(UIApplication&) override { ++launches; }
};

// Adds nothing to its base: only its type matters, since a successful cast to it proves that the
// launch used the principal class name it was given.
class ApplicationTestSubclass : public UIApplication {};

// The class names in the interface file and those passed to UIApplicationLaunch are plain strings,
// so they must match the names registered here.
MIRELDA_REGISTER_CLASS(ApplicationTestPlainDelegate);
MIRELDA_REGISTER_SUBCLASS(ApplicationTestSubclass, UIApplication);
MIRELDA_REGISTER_CLASS(ApplicationTestDelegate);
// Ties an outlet name to its type and setter: the file's entry with source "delegate", outlet
// "window" and destination "window" ends in a call to setWindow.
MIRELDA_REGISTER_OUTLET(ApplicationTestDelegate, window, UIWindow, setWindow);
MIRELDA_REGISTER_OUTLET(ApplicationTestDelegate, navigationController, UINavigationController, setNavigationController);
MIRELDA_REGISTER_SUBCLASS(ApplicationTestRoot, UIViewController);

namespace {

// Leaves the plist element open; whoever appends a body must also close it.
const std::string plistHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";

// The shape of the app's own main interface file, with this test's classes.
std::string mainFile(const std::string& delegateOutlet = "delegate")
{
    // Objects refer to one another by id, in the outlets and in the controller's
    // rootViewController key. The "File's Owner" entry connects the delegate to the application.
    // Only that entry's outlet name varies, so a caller can misspell it and leave the rest of the
    // file valid.
    return plistHeader + R"(<dict>
  <key>objects</key>
  <array>
    <dict><key>id</key><string>delegate</string><key>class</key><string>ApplicationTestDelegate</string></dict>
    <dict><key>id</key><string>window</string><key>class</key><string>UIWindow</string>
      <key>frame</key><array><real>0</real><real>0</real><real>320</real><real>480</real></array></dict>
    <dict><key>id</key><string>root</string><key>class</key><string>ApplicationTestRoot</string>
      <key>title</key><string>Lists</string></dict>
    <dict><key>id</key><string>navigation</string><key>class</key><string>UINavigationController</string>
      <key>rootViewController</key><string>root</string></dict>
  </array>
  <key>outlets</key>
  <array>
    <dict><key>source</key><string>File's Owner</string><key>outlet</key><string>)" + delegateOutlet +
           R"(</string><key>destination</key><string>delegate</string></dict>
    <dict><key>source</key><string>delegate</string><key>outlet</key><string>window</string><key>destination</key><string>window</string></dict>
    <dict><key>source</key><string>delegate</string><key>outlet</key><string>navigationController</string><key>destination</key><string>navigation</string></dict>
  </array>
</dict></plist>
)";
}

class ApplicationTest : public ::testing::Test {
protected:
    // The main bundle is shared by the whole process, so each test points it at its own directory
    // and TearDown removes the override before that directory object is destroyed.
    void SetUp() override { NSBundle::mainBundle().setResourceDirectoryForTesting(resources.path()); }
    void TearDown() override { NSBundle::mainBundle().setResourceDirectoryForTesting(std::nullopt); }

    // Takes only the key and value pairs; the header and the enclosing dictionary are added here.
    void writeInfo(const std::string& dictBody)
    {
        writeFile(resources.file("Info.plist"), plistHeader + "<dict>" + dictBody + "</dict></plist>\n");
    }

    // Gives null when the application has no delegate or one of another class. The application
    // itself must not be null.
    static std::shared_ptr<ApplicationTestDelegate> delegateOf(const std::shared_ptr<UIApplication>& application)
    {
        return std::dynamic_pointer_cast<ApplicationTestDelegate>(application->delegate());
    }

    TemporaryDirectory resources;
};

TEST_F(ApplicationTest, LaunchLoadsTheFileInfoPlistNamesAndTheRootScreenAppears)
{
    writeInfo("<key>NSMainNibFile</key><string>Shell</string>");
    // Info.plist gives the bare name "Shell"; the file on disk carries the .nib.plist ending.
    writeFile(resources.file("Shell.nib.plist"), mainFile());
    EXPECT_EQ(UIApplicationMainNibName(), "Shell");

    HeadlessHarness harness;
    ASSERT_TRUE(harness.launchWithMainNib());
    auto application = harness.application();
    EXPECT_EQ(UIApplication::sharedApplication(), application);
    auto delegate = delegateOf(application);
    ASSERT_TRUE(delegate) << "the file's delegate is the application's";
    EXPECT_EQ(delegate->launches, 1);
    ASSERT_TRUE(delegate->window);
    EXPECT_EQ(application->keyWindow(), delegate->window);
    auto root = std::dynamic_pointer_cast<ApplicationTestRoot>(delegate->navigationController->topViewController());
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isAppearing()) << "added to the window at launch, the root screen appeared";

    auto canvas = harness.render(2);
    // The canvas is drawn at scale 2 and pixel() counts pixels, so (20, 60) is the point (10, 30)
    // in the window.
    PixelRGBA bar = canvas->pixel(20, 60);
    EXPECT_GT(bar.b, bar.r) << "the navigation bar's blue-grey at the top";
    // Follows the title from the file's "Lists" on the root object to the label in the navigation
    // bar.
    EXPECT_EQ(std::dynamic_pointer_cast<UILabel>(delegate->navigationController->navigationBar()->titleView())->text(),
              "Lists");
}

TEST_F(ApplicationTest, MainInterfaceFileIsMainWindowWhenInfoPlistNamesNone)
{
    // Three ways of naming no file: an empty dictionary, one with an unrelated key, and the right
    // key with an empty string, which counts as no name.
    for (const std::string info : {"", "<key>CFBundleName</key><string>Mirelda</string>",
                                   "<key>NSMainNibFile</key><string></string>"}) {
        writeInfo(info);
        EXPECT_EQ(UIApplicationMainNibName(), "MainWindow") << info;
    }
    // An Info.plist that cannot be parsed falls back to the default name as well.
    writeFile(resources.file("Info.plist"), "not a property list");
    EXPECT_EQ(UIApplicationMainNibName(), "MainWindow");
}

TEST_F(ApplicationTest, MainInterfaceFileThatDoesNotLoadFailsTheLaunch)
{
    // With no Info.plist written, the default MainWindow is loaded. The misspelled outlet
    // "delegat" must fail the whole launch, not start an application without its delegate, and no
    // shared application may remain.
    writeFile(resources.file("MainWindow.nib.plist"), mainFile("delegat"));
    HeadlessHarness harness;
    EXPECT_FALSE(harness.launchWithMainNib());
    EXPECT_EQ(UIApplication::sharedApplication(), nullptr);
}

// Every class the toolkit's sources register is registered in a program that links it whole;
// one listed but missing (as a plain link drops them) fails the launch, named in the log.
TEST_F(ApplicationTest, ALaunchNamesTheClassesItsLinkDropped)
{
    EXPECT_EQ(NSClassRegistry::missingExpectedClasses(), std::vector<std::string>{});
    writeFile(resources.file("MainWindow.nib.plist"), mainFile());
    NSClassRegistry::expectClasses("a plainly linked library", {"UIView", "DroppedByTheLinker"});
    {
        testing::internal::CaptureStderr();
        HeadlessHarness harness;
        EXPECT_FALSE(harness.launchWithMainNib());
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("DroppedByTheLinker (a plainly linked library)"), std::string::npos) << log;
        EXPECT_EQ(log.find("UIView"), std::string::npos) << "only the missing ones are named";
    }
    NSClassRegistry::expectClasses("a plainly linked library", {});
    HeadlessHarness harness;
    EXPECT_TRUE(harness.launchWithMainNib());
}

TEST_F(ApplicationTest, PrincipalAndDelegateClassesGivenByName)
{
    // The file loads but holds no objects, so the delegate can only come from the class name
    // passed to the launch.
    writeFile(resources.file("MainWindow.nib.plist"), plistHeader + "<dict><key>objects</key><array/></dict></plist>\n");
    auto application = UIApplicationLaunch("ApplicationTestSubclass", "ApplicationTestPlainDelegate");
    ASSERT_TRUE(application);
    EXPECT_TRUE(std::dynamic_pointer_cast<ApplicationTestSubclass>(application));
    auto delegate = std::dynamic_pointer_cast<ApplicationTestPlainDelegate>(application->delegate());
    ASSERT_TRUE(delegate) << "made by name when the file gives none";
    EXPECT_EQ(delegate->launches, 1);
    // This launch bypasses the harness, so the shared application is cleared by hand; otherwise
    // the checks in the loop below would find it still set.
    UIApplication::setSharedApplication(nullptr);

    // Each pair breaks one rule: an unknown principal class, a registered class that is not an
    // application, and an unknown delegate behind a valid principal.
    for (auto [principal, delegateName] : {std::pair<std::string, std::string>{"NoSuchApplication", "ApplicationTestPlainDelegate"},
                                           {"UIViewController", "ApplicationTestPlainDelegate"},
                                           {"ApplicationTestSubclass", "NoSuchDelegate"}}) {
        EXPECT_FALSE(UIApplicationLaunch(principal, delegateName)) << principal << " " << delegateName;
        EXPECT_FALSE(UIApplication::sharedApplication());
    }
}

TEST_F(ApplicationTest, TerminateCallsApplicationWillTerminateExactlyOnce)
{
    writeFile(resources.file("MainWindow.nib.plist"), mainFile());
    HeadlessHarness harness;
    ASSERT_TRUE(harness.launchWithMainNib());
    auto delegate = delegateOf(harness.application());
    EXPECT_FALSE(harness.application()->isTerminating());
    // Termination is asked for twice through the harness and once on the application directly; the
    // delegate must hear of it once however the requests arrive.
    harness.terminate();
    harness.terminate();
    harness.application()->terminate();
    EXPECT_EQ(delegate->terminations, 1);
    EXPECT_TRUE(harness.application()->isTerminating());
}

TEST_F(ApplicationTest, MemoryWarningReachesTheDelegateFirstThenTheScreens)
{
    writeFile(resources.file("MainWindow.nib.plist"), mainFile());
    HeadlessHarness harness;
    ASSERT_TRUE(harness.launchWithMainNib());
    auto delegate = delegateOf(harness.application());
    auto root = std::dynamic_pointer_cast<ApplicationTestRoot>(delegate->navigationController->topViewController());
    // Sharing the delegate's log and then clearing it drops the launch entry, so the comparison
    // below sees just the two warning entries in order.
    root->log = delegate->log;
    delegate->log->clear();
    harness.sendMemoryWarning();
    EXPECT_EQ(*delegate->log, (CallbackLog{"delegate applicationDidReceiveMemoryWarning", "root didReceiveMemoryWarning"}));
    EXPECT_TRUE(root->isViewLoaded()) << "the visible screen keeps its view";
}

namespace {
// The app launched from the main interface file and run by the headless host in a child
// process: once launched, the child runs `prepare`, tells the parent and runs the host's loop;
// its exit status is 0 when `succeeded` says so of the run's status and the delegate, 3 when
// the launch failed and 4 otherwise. The parent sends `signal` after `delay` microseconds and
// waits up to ten seconds for the end. The child's exit status; none when it ended by a signal
// or had to be killed.
std::optional<int> runHeadlessChild(int signal, useconds_t delay,
                                    const std::function<void(UIApplication&, ApplicationTestDelegate&)>& prepare,
                                    const std::function<bool(int status, ApplicationTestDelegate&)>& succeeded)
{
    int ready[2];
    if (pipe(ready) != 0) return std::nullopt;
    pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        close(ready[0]);
        HeadlessHost host;
        auto application = UIApplicationLaunch(std::nullopt, std::nullopt);
        if (!application) _exit(3);
        auto delegate = std::dynamic_pointer_cast<ApplicationTestDelegate>(application->delegate());
        prepare(*application, *delegate);
        (void)!write(ready[1], "r", 1);
        int status = UIApplicationRun(*application, host);
        _exit(succeeded(status, *delegate) ? 0 : 4);
    }
    close(ready[1]);
    char byte;
    bool launched = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (launched) {
        usleep(delay);
        kill(child, signal);
    }
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 1000 && !ended; ++waited) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) usleep(10000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return std::nullopt;
    }
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}
}  // namespace

// The headless host as the app's loop: it sleeps until a terminating signal, then terminates
// the application once and returns 0.
TEST_F(ApplicationTest, HeadlessRunEndsOnEachTerminatingSignalWithStatusZero)
{
    writeFile(resources.file("MainWindow.nib.plist"), mainFile());
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        auto status = runHeadlessChild(
            signal, 20000, [](UIApplication&, ApplicationTestDelegate&) {},
            [](int runStatus, ApplicationTestDelegate& delegate) { return runStatus == 0 && delegate.terminations == 1; });
        EXPECT_EQ(status, 0) << "signal " << signal << " (none: killed, or did not end)";
    }
}

// On the real clock: the headless host wakes for a timer's fire date with nothing else going on,
// and SIGUSR1 is a memory warning that does not end the run. The child's timer ends the run once
// the warning has come (a host that never wakes for the timer would never end).
TEST_F(ApplicationTest, HeadlessRunWakesForTimersAndTakesSigUsr1AsAMemoryWarning)
{
    writeFile(resources.file("MainWindow.nib.plist"), mainFile());
    int checks = 0;
    std::shared_ptr<NSTimer> poll;
    auto status = runHeadlessChild(
        SIGUSR1, 50000,
        [&](UIApplication& application, ApplicationTestDelegate& delegate) {
            delegate.log->clear();
            auto started = UIAnimationClock::now();
            poll = NSTimer::scheduledTimerWithTimeInterval(0.01, true, [&, started](NSTimer&) {
                ++checks;
                if (!delegate.log->empty() || UIAnimationClock::now() - started > 20) application.terminate();
            });
        },
        [&](int runStatus, ApplicationTestDelegate& delegate) {
            bool warned = std::count(delegate.log->begin(), delegate.log->end(),
                                     "delegate applicationDidReceiveMemoryWarning") == 1;
            return runStatus == 0 && warned && checks > 1 && delegate.terminations == 1;
        });
    EXPECT_EQ(status, 0) << "no warning, no timer, or not one termination (none: killed, or the timer never fired)";
}

// What the harness's input reaches: a view that takes the keyboard focus and tracks a finger.
class HarnessInputView : public UIView {
public:
    std::string text;
    std::vector<UIKey::Code> keys;
    int moves = 0;
    bool ended = false;
    CGPoint lastLocation{};

    // Lets the view take the focus, which the test needs before typed text and keys can reach it.
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& utf8) override { text += utf8; }
    void keyDown(const UIKey& key) override { keys.push_back(key.code); }
    void touchesBegan(const UITouchSet&, const UIEvent&) override {}
    void touchesMoved(const UITouchSet& touches, const UIEvent&) override
    {
        ++moves;
        // Reads the first touch of the set, enough for the harness's one-finger drag, and converts
        // it to this view's coordinates.
        lastLocation = (*touches.begin())->locationInView(this);
    }
    void touchesEnded(const UITouchSet&, const UIEvent&) override { ended = true; }
};

TEST(HarnessTest, DeliversTextKeysAndDragsToTheViews)
{
    HeadlessHarness harness;
    auto screen = std::make_shared<UIViewController>();
    harness.launchWithRootViewController(screen);
    auto input = std::make_shared<HarnessInputView>();
    input->setFrame(CGRectMake(10, 10, 300, 300));
    screen->view()->addSubview(input);
    ASSERT_TRUE(input->becomeFirstResponder());

    harness.typeText("Milk & eggs");
    harness.pressKey(UIKey::Return);
    // Return arrives through keyDown alone, so the text gains no line break.
    EXPECT_EQ(input->text, "Milk & eggs");
    EXPECT_EQ(input->keys, std::vector<UIKey::Code>{UIKey::Return});

    harness.drag(CGPointMake(50, 50), CGPointMake(250, 60), 5);
    EXPECT_EQ(input->moves, 5);
    EXPECT_TRUE(input->ended);
    // The drag ends at (250, 60) and the view's origin is (10, 10), which gives (240, 50).
    EXPECT_EQ(input->lastLocation, CGPointMake(240, 50)) << "in the view's own coordinates";
}

}  // namespace
