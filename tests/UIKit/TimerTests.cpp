// Time on the main loop, on the harness's manual clock: timers fire in fire-date order, repeat,
// never early, and may invalidate themselves; display links run once a frame until they are
// paused, invalidated or dropped; and the loop asks for no wake-up when nothing is due.

#include "CADisplayLink.h"
#include "HeadlessHarness.h"
#include "NSRunLoop.h"
#include "NSTimer.h"
#include "UIAnimationClock.h"
#include "UIApplication.h"
#include "UIView.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Notes which timers fired and when, on a clock the tests move by hand, and compares that with the
// schedule they set up. The fixture launches an application, remembers the starting time and hands
// out timer blocks that append to a shared list of firings. Tests schedule timers or display
// links, move time through the harness or turn the loop directly, and then look at the firings,
// the next wake-up time and whether the objects are still valid or alive.
struct Firing {
    std::string name;
    double at;  // seconds after the test's start
    // The times are compared exactly, with no tolerance, which works because record() rounds them
    // first.
    bool operator==(const Firing&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Firing& f) { return out << f.name << "@" << f.at; }

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.launchWithRootViewController(std::make_shared<UIViewController>());
        // The tests measure from here, after the launch, so they don't depend on where the clock
        // stood before.
        start = UIAnimationClock::now();
    }
    double elapsed() const { return UIAnimationClock::now() - start; }
    // The block keeps its own copy of the name but reaches the fixture through this, so it must
    // not run once the test has ended.
    std::function<void(NSTimer&)> record(const std::string& name)
    {
        return [this, name](NSTimer& timer) {
            if (!timer.repeats()) {
                EXPECT_GE(UIAnimationClock::now(), timer.fireDate()) << name << " fired early";
            }
            // To the microsecond, so that the expected dates can be written as decimals.
            firings.push_back({name, std::round(elapsed() * 1e6) / 1e6});
        };
    }

    HeadlessHarness harness;
    double start = 0;
    std::vector<Firing> firings;
};

}  // namespace

TEST_F(TimerTest, TimersFireAtTheirDatesInOrderAndNeverEarly)
{
    // Scheduled out of order, with dates between the harness's frames and two on the same date.
    auto late = NSTimer::scheduledTimerWithTimeInterval(0.5, false, record("late"));
    auto early = NSTimer::scheduledTimerWithTimeInterval(0.0125, false, record("early"));
    auto tieA = NSTimer::scheduledTimerWithTimeInterval(0.25, false, record("tieA"));
    auto tieB = NSTimer::scheduledTimerWithTimeInterval(0.25, false, record("tieB"));
    EXPECT_EQ(harness.application()->frameLoop().nextWakeTime(), start + 0.0125) << "the host wakes for the earliest";

    harness.advance(0.2499);
    EXPECT_EQ(firings, (std::vector<Firing>{{"early", 0.0125}})) << "not a moment early";
    harness.advance(0.0001);
    harness.advance(1);
    EXPECT_EQ(firings, (std::vector<Firing>{{"early", 0.0125}, {"tieA", 0.25}, {"tieB", 0.25}, {"late", 0.5}}));
    for (const auto& timer : {late, early, tieA, tieB}) EXPECT_FALSE(timer->isValid()) << "a one-shot timer ends";
    EXPECT_EQ(NSRunLoop::mainRunLoop().timerCount(), 0u) << "and the loop lets it go";
    EXPECT_FALSE(harness.application()->frameLoop().nextWakeTime()) << "nothing due: the host sleeps until input";
}

TEST_F(TimerTest, RepeatingTimerKeepsItsScheduleUntilItInvalidatesItself)
{
    int count = 0;
    std::vector<double> dates;
    std::weak_ptr<NSTimer> weak;
    {
        auto timer = NSTimer::scheduledTimerWithTimeInterval(0.3, true, [&](NSTimer& t) {
            dates.push_back(elapsed());
            if (++count == 3) t.invalidate();
        });
        // The only strong pointer in the test ends with this scope, so what keeps the timer alive
        // afterwards is the loop.
        weak = timer;
        EXPECT_EQ(timer->timeInterval(), 0.3);
    }
    ASSERT_FALSE(weak.expired()) << "the run loop holds a scheduled timer";
    // Two seconds leave room for six firings, at 0.3 to 1.8, so stopping at three is the work of
    // invalidate().
    harness.advance(2);
    ASSERT_EQ(dates.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(dates[static_cast<std::size_t>(i)], 0.3 * (i + 1), 1e-9);
    EXPECT_TRUE(weak.expired()) << "invalidated inside its block, the timer is dropped";
}

TEST_F(TimerTest, ALateLoopFiresARepeatingTimerOnceAndKeepsItsPhase)
{
    std::vector<double> dates;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.1, true, [&](NSTimer&) { dates.push_back(elapsed()); });
    // A host that was busy for a third of a second and then turns its loop once.
    UIAnimationClock::advance(0.35);
    harness.application()->frameLoop().tick(UIAnimationClock::now());
    EXPECT_EQ(dates.size(), 1u) << "missed firings are not made up";
    EXPECT_NEAR(timer->fireDate() - start, 0.4, 1e-9) << "the next date stays on the timer's own schedule";
    timer->invalidate();
}

TEST_F(TimerTest, FireDateMovesAndInvalidationStopsOtherTimers)
{
    auto moved = NSTimer::scheduledTimerWithTimeInterval(0.1, false, record("moved"));
    auto victim = NSTimer::scheduledTimerWithTimeInterval(0.2, false, record("victim"));
    auto killer = NSTimer::scheduledTimerWithTimeInterval(0.15, false, [&](NSTimer&) { victim->invalidate(); });
    moved->setFireDate(start + 0.5);
    EXPECT_EQ(harness.application()->frameLoop().nextWakeTime(), start + 0.15);
    harness.advance(1);
    EXPECT_EQ(firings, (std::vector<Firing>{{"moved", 0.5}}));
    EXPECT_FALSE(victim->isValid());
}

TEST_F(TimerTest, TimersScheduledFromABlockForNowWaitForTheNextTurn)
{
    int chained = 0;
    std::function<void(NSTimer&)> again = [&](NSTimer&) {
        if (++chained < 1000) NSTimer::scheduledTimerWithTimeInterval(0, false, again);
    };
    NSTimer::scheduledTimerWithTimeInterval(0, false, again);
    NSRunLoop::mainRunLoop().fireDueTimers(UIAnimationClock::now());
    EXPECT_EQ(chained, 1) << "one pass fires only what was due when it began";
    NSRunLoop::mainRunLoop().invalidateAllTimers();
}

TEST_F(TimerTest, DisplayLinkRunsOncePerFrameUntilPausedInvalidatedOrDropped)
{
    std::vector<double> durations;
    int frames = 0;
    auto link = CADisplayLink::displayLinkWithHandler([&](CADisplayLink& l) {
        ++frames;
        durations.push_back(l.duration());
        EXPECT_EQ(l.timestamp(), UIAnimationClock::now());
    });
    EXPECT_EQ(harness.application()->frameLoop().nextWakeTime(), UIAnimationClock::now()) << "a running link asks for frames";
    harness.advance(0.1);
    EXPECT_EQ(frames, 6) << "one call a frame at 60 frames a second";
    EXPECT_EQ(durations.front(), 0) << "no previous frame on the first";
    EXPECT_NEAR(durations.back(), 1.0 / 60, 1e-9);

    link->setPaused(true);
    EXPECT_FALSE(harness.application()->frameLoop().nextWakeTime()) << "paused, it lets the host sleep";
    harness.advance(0.1);
    EXPECT_EQ(frames, 6);
    link->setPaused(false);
    harness.advance(1.0 / 60);
    EXPECT_EQ(frames, 7);
    EXPECT_EQ(durations.back(), 0) << "the time spent paused is not a frame's duration";

    link.reset();
    harness.advance(0.1);
    EXPECT_EQ(frames, 7) << "the loop holds links weakly: dropped, it stops";
    EXPECT_FALSE(harness.application()->frameLoop().nextWakeTime());
}

TEST_F(TimerTest, DisplayLinkInvalidatedByItsOwnHandlerOrAnother)
{
    int selfStopping = 0, other = 0;
    std::shared_ptr<CADisplayLink> second;
    auto first = CADisplayLink::displayLinkWithHandler([&](CADisplayLink& l) {
        if (++selfStopping == 3) l.invalidate();
        if (selfStopping == 2) second->invalidate();
    });
    second = CADisplayLink::displayLinkWithHandler([&](CADisplayLink&) { ++other; });
    harness.advance(0.5);
    EXPECT_EQ(selfStopping, 3);
    EXPECT_EQ(other, 1) << "invalidated by the first link's handler before its second frame";
    EXPECT_FALSE(first->isValid());
    EXPECT_FALSE(harness.application()->frameLoop().nextWakeTime());
}

TEST_F(TimerTest, TimerBlockCanChangeTheViewsAndTheNextFrameShowsIt)
{
    auto window = harness.window();
    harness.render();
    ASSERT_FALSE(window->needsDisplay());
    auto view = UIView::initWithFrame(CGRectMake(10, 10, 20, 20));
    window->addSubview(view);
    harness.render();
    NSTimer::scheduledTimerWithTimeInterval(0.5, false, [&](NSTimer&) { view->setFrame(CGRectMake(100, 10, 20, 20)); });
    harness.advance(0.49);
    EXPECT_TRUE(CGRectIsEmpty(harness.drawnByLastAdvance()));
    harness.advance(0.02);
    EXPECT_TRUE(CGRectContainsRect(harness.drawnByLastAdvance(), CGRectMake(10, 10, 110, 20)));
}
