// View animation on the manual clock: presentation values between the ends, eased; model
// values at once; completions once, with finished telling whether the animation was cut short.

#include "ViewTestSupport.h"

using mirelda::test::near;
using mirelda::test::pixelAt;

using mirelda::test::makeView;
using mirelda::test::RecordingView;

// Changes views inside animation blocks, moves the clock by hand and compares the model values,
// which jump to the end, with the presentation values, which travel there. The animations run in
// one shared animator, which the tests also ask for running work and deadlines, tell to finish, or
// give a step function of their own. Completions record whether the animation finished or was cut
// short. The animator and the switch that disables animations outlive a single test, so a test
// that changes the switch has to set it back.
class ViewAnimationTest : public mirelda::test::WindowFixture {};

TEST_F(ViewAnimationTest, FrameAnimatesWithEaseInOutAndCompletesOnce)
{
    auto view = makeView(CGRectMake(0, 0, 100, 100));
    window->addSubview(view);
    std::vector<bool> completions;
    UIView::animateWithDuration(1.0, [&] { view->setFrame(CGRectMake(200, 0, 100, 100)); },
                                [&](bool finished) { completions.push_back(finished); });

    EXPECT_EQ(view->frame().origin.x, 200) << "the model value changes at once";
    EXPECT_EQ(view->presentationFrame().origin.x, 0);
    EXPECT_TRUE(UIAnimator::shared().hasRunningAnimations());

    advance(0.25);
    double quarter = view->presentationFrame().origin.x;
    EXPECT_GT(quarter, 0);
    EXPECT_LT(quarter, 50) << "eased in: slower than linear at the start";
    advance(0.25);
    EXPECT_NEAR(view->presentationFrame().origin.x, 100, 0.5);
    EXPECT_TRUE(window->needsDisplay()) << "every frame of an animation redraws";
    EXPECT_TRUE(completions.empty());

    // Hit testing goes by the model: the view is already where it is going.
    EXPECT_EQ(window->hitTest(CGPointMake(250, 50), nullptr), view);

    advance(0.6);
    EXPECT_EQ(view->presentationFrame(), CGRectMake(200, 0, 100, 100));
    EXPECT_EQ(completions, std::vector<bool>{true});
    advance(1);
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_FALSE(UIAnimator::shared().hasRunningAnimations()) << "idle: the host may sleep";
}

TEST_F(ViewAnimationTest, AlphaIsDrawnAtItsPresentationValue)
{
    auto view = UIView::initWithFrame(CGRectMake(0, 0, 100, 100));
    view->setBackgroundColor(UIColor::blackColor());
    window->addSubview(view);
    UIView::animateWithDuration(0.4, [&] { view->setAlpha(0); });
    Canvas canvas(CGSizeMake(320, 480), 1);
    advance(0.2);
    window->renderInto(canvas);
    // Black at half opacity over the white window gives mid grey; the tolerance of 8 leaves room
    // for rounding and blending.
    EXPECT_TRUE(near(pixelAt(canvas, 50, 50), 128, 128, 128, 8)) << "half way through the fade";
    advance(0.3);
    window->renderInto(canvas);
    EXPECT_TRUE(near(pixelAt(canvas, 50, 50), 255, 255, 255));
}

TEST_F(ViewAnimationTest, ANewAnimationStartsFromWhereTheOldOneIsAndInterruptsIt)
{
    auto view = makeView(CGRectMake(0, 0, 10, 10));
    window->addSubview(view);
    std::vector<std::string> log;
    UIView::animateWithDuration(1, [&] { view->setFrame(CGRectMake(100, 0, 10, 10)); },
                                [&](bool finished) { log.push_back(finished ? "first finished" : "first cut"); });
    advance(0.5);
    double mid = view->presentationFrame().origin.x;
    UIView::animateWithDuration(1, [&] { view->setFrame(CGRectMake(0, 0, 10, 10)); },
                                [&](bool finished) { log.push_back(finished ? "second finished" : "second cut"); });
    // The model already stood at 100 when the second block began, so starting from the model would
    // jump there from the middle.
    EXPECT_NEAR(view->presentationFrame().origin.x, mid, 0.01) << "no jump";
    advance(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"first cut"}));
    // Together with the step before, this takes the second animation to 1.01 seconds, just past
    // its end.
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"first cut", "second finished"}));

    // Setting the frame outside any block ends the animation where the model is.
    UIView::animateWithDuration(1, [&] { view->setFrame(CGRectMake(50, 0, 10, 10)); });
    advance(0.3);
    view->setFrame(CGRectMake(70, 0, 10, 10));
    // The old animation was heading for 50, so 70 shows that it no longer has a say in where the
    // view appears.
    EXPECT_EQ(view->presentationFrame().origin.x, 70);
}

TEST_F(ViewAnimationTest, FinishAllEndsChainsAndDisabledAnimationsApplyAtOnce)
{
    auto view = makeView(CGRectMake(0, 0, 10, 10));
    window->addSubview(view);
    int steps = 0;
    // A completion that starts the next animation, as a two-part transition does.
    UIView::animateWithDuration(1, [&] { view->setFrame(CGRectMake(100, 0, 10, 10)); }, [&](bool) {
        ++steps;
        UIView::animateWithDuration(1, [&] { view->setAlpha(0.5); }, [&](bool finished) { steps += finished ? 10 : 100; });
    });
    UIAnimator::shared().finishAll();
    // The first completion adds 1 and the nested one 10 if it finished, or 100 if it was cut. The
    // sum of 11 therefore shows that finishing also covers an animation started by a completion.
    EXPECT_EQ(steps, 11);
    EXPECT_EQ(view->presentationFrame().origin.x, 100);
    EXPECT_EQ(view->presentationAlpha(), 0.5);
    EXPECT_FALSE(UIAnimator::shared().hasRunningAnimations());

    UIView::setAnimationsEnabled(false);
    bool done = false;
    UIView::animateWithDuration(1, [&] { view->setFrame(CGRectMake(0, 0, 10, 10)); }, [&](bool f) { done = f; });
    EXPECT_EQ(view->presentationFrame().origin.x, 0);
    EXPECT_FALSE(done) << "the completion comes at the next tick, not inside the call";
    // Moving by zero still runs a tick, which is enough to deliver a waiting completion.
    advance(0);
    EXPECT_TRUE(done);
    // The switch applies to all views, so leaving it off would make animations in later tests
    // apply at once.
    UIView::setAnimationsEnabled(true);

    // A block that changes nothing still completes.
    bool empty = false;
    UIView::animateWithDuration(1, [] {}, [&](bool f) { empty = f; });
    advance(0);
    EXPECT_TRUE(empty);
}

TEST_F(ViewAnimationTest, CustomAnimationsStepThroughTheCurve)
{
    std::vector<double> progress;
    bool completed = false;
    UIAnimator::shared().addCustomAnimation(1, UIViewAnimationCurveLinear, [&](double p) { progress.push_back(p); },
                                            [&](bool f) { completed = f; });
    advance(0.5);
    advance(0.6);
    // Each advance gives one step, and on a linear curve progress equals the share of time passed.
    // The second step comes at 1.1 seconds but is held to 1.0, so the function sees the exact end.
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));
    EXPECT_TRUE(completed);
}

TEST_F(ViewAnimationTest, BeginAndCommitAnimateWithTheSettingsMadeBetween)
{
    auto view = makeView(CGRectMake(0, 0, 10, 10));
    window->addSubview(view);
    bool stopped = false;
    UIView::beginAnimations("slide");
    UIView::setAnimationDuration(2);
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    // Takes the place of the completion that the block form gets as an argument.
    UIView::setAnimationDidStopHandler([&](bool finished) { stopped = finished; });
    view->setFrame(CGRectMake(100, 0, 10, 10));
    UIView::commitAnimations();
    UIView::commitAnimations();  // unbalanced: ignored

    advance(1);
    // Half the distance after one second shows that the duration of 2 set above was used.
    EXPECT_NEAR(view->presentationFrame().origin.x, 50, 0.01);
    EXPECT_FALSE(stopped);
    // Brings the total to 2.01 seconds, just past the end, so the handler must have run.
    advance(1.01);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(view->presentationFrame().origin.x, 100);
}
