// The frame pipeline under animation: an animation step marks dirty only where the moving view
// was and is, frames drawn into the same canvas from those dirty areas look exactly like frames
// drawn whole (navigation slides, modal slides, a turning view), and the typed animatable
// properties (background colour, transform) are drawn at their presentation values.

#include "HeadlessHarness.h"
#include "NavigationTestSupport.h"
#include "TestSupport.h"
#include "UIColor.h"
#include "UINavigationController.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace mirelda::test;

namespace {

constexpr double frame = 1.0 / 60;

PixelRGBA pixelAt(const Canvas& canvas, CGFloat x, CGFloat y)
{
    return canvas.pixel(static_cast<int>(x * canvas.scale()), static_cast<int>(y * canvas.scale()));
}

bool near(PixelRGBA p, PixelRGBA q, int tolerance)
{
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance &&
           std::abs(p.a - q.a) <= tolerance;
}

// A window drawn as the window host draws it: into one canvas that keeps the last frame, each
// frame redrawing only the dirty area, and checked against the same moment drawn whole.
class IncrementalFrames {
public:
    IncrementalFrames(HeadlessHarness& harness, double scale)
        : harness_(harness), canvas_(harness.windowSize(), scale)
    {
        harness_.window()->renderInto(canvas_);
    }

    // Advances one frame, draws it from the dirty area; returns the points that differ from a whole render.
    int stepAndCompare()
    {
        harness_.advance(frame);
        auto window = harness_.window();
        window->renderInto(canvas_);
        Canvas whole(harness_.windowSize(), canvas_.scale());
        Painter painter(whole);
        painter.clearRect(window->bounds(), Color{0, 0, 0, 1});
        window->drawHierarchy(painter);
        int differing = 0;
        for (int y = 0; y < whole.pixelHeight(); ++y)
            for (int x = 0; x < whole.pixelWidth(); ++x)
                if (!near(whole.pixel(x, y), canvas_.pixel(x, y), 2)) ++differing;
        return differing;
    }
    const Canvas& canvas() const { return canvas_; }

private:
    HeadlessHarness& harness_;
    Canvas canvas_;
};

class AnimationFrameTest : public ::testing::Test {
protected:
    std::shared_ptr<CallbackLog> log = std::make_shared<CallbackLog>();
    HeadlessHarness harness;
};

}  // namespace

TEST_F(AnimationFrameTest, OneStepMarksDirtyTheOldAndNewPlacesOfTheMovingViewOnly)
{
    harness.launchWithRootViewController(std::make_shared<UIViewController>());
    auto window = harness.window();
    auto holder = UIView::initWithFrame(CGRectMake(0, 100, 320, 200));
    auto moving = UIView::initWithFrame(CGRectMake(10, 10, 40, 40));
    // A subview that reaches out of its view: the dirty area follows it too.
    auto sticking = UIView::initWithFrame(CGRectMake(30, 30, 30, 30));
    moving->addSubview(sticking);
    holder->addSubview(moving);
    window->addSubview(holder);
    harness.render();

    UIView::animateWithDuration(1, 0, UIViewAnimationCurveLinear, [&] { moving->setFrame(CGRectMake(210, 10, 40, 40)); });
    harness.render();  // what the setter dirtied is drawn; from here on only the steps dirty
    harness.advance(0.5);
    harness.render();
    harness.advance(frame);
    CGRect before = CGRectMake(110, 110, 60, 60);                                  // at 0.5 s, in the window
    CGRect after = CGRectMake(110 + static_cast<CGFloat>(200 * frame), 110, 60, 60);  // one frame later
    CGRect dirty = harness.drawnByLastAdvance();
    EXPECT_TRUE(CGRectContainsRect(dirty, CGRectInset(CGRectUnion(before, after), 0.01f, 0.01f)))
        << "dirty " << dirty.origin.x << "," << dirty.origin.y << " " << dirty.size.width << "x" << dirty.size.height;
    EXPECT_LT(dirty.size.width, 70) << "not the whole path of the animation, only this step's";
    EXPECT_LT(dirty.size.height, 70) << "nor the window";

    // A fading colour stays where it is: its own rectangle only.
    harness.finishAnimations();
    harness.render();
    UIView::animateWithDuration(1, [&] { holder->setBackgroundColor(UIColor::redColor()); });
    harness.render();
    harness.advance(frame);
    EXPECT_EQ(harness.drawnByLastAdvance(), CGRectMake(0, 100, 320, 200));
    harness.finishAnimations();
    harness.render();
    EXPECT_FALSE(window->needsDisplay()) << "a settled animation stops redrawing";
}

TEST_F(AnimationFrameTest, BackgroundColourAndTransformAreDrawnAtTheirPresentationValues)
{
    harness.launchWithRootViewController(std::make_shared<UIViewController>());
    auto window = harness.window();
    window->setBackgroundColor(UIColor::whiteColor());
    auto view = UIView::initWithFrame(CGRectMake(100, 100, 100, 20));
    view->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
    auto faded = UIView::initWithFrame(CGRectMake(0, 0, 50, 50));
    window->addSubview(view);
    window->addSubview(faded);

    UIView::animateWithDuration(1, 0, UIViewAnimationCurveLinear, [&] {
        view->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
        view->setTransform(CGAffineTransformMakeRotation(static_cast<CGFloat>(std::numbers::pi / 2)));
        faded->setBackgroundColor(UIColor::colorWithRed(0, 1, 0, 1));  // from none: fades in
    });
    EXPECT_TRUE(CGAffineTransformIsIdentity(view->presentationTransform())) << "drawn from where it was";
    EXPECT_EQ(view->transform(), CGAffineTransformMakeRotation(static_cast<CGFloat>(std::numbers::pi / 2)));
    harness.advance(0.5);

    Color mid = *view->presentationBackgroundColor();
    EXPECT_NEAR(mid.r, 0.5, 1e-6);
    EXPECT_NEAR(mid.b, 0.5, 1e-6);
    EXPECT_NEAR(faded->presentationBackgroundColor()->a, 0.5, 1e-6);
    EXPECT_NEAR(faded->presentationBackgroundColor()->g, 1, 1e-6) << "the colour itself, only fading in";
    CGAffineTransform t = view->presentationTransform();
    EXPECT_NEAR(std::atan2(t.b, t.a), std::numbers::pi / 4, 1e-5) << "half the turn";
    EXPECT_NEAR(std::hypot(t.a, t.b), 1, 1e-5) << "at full size all the way";

    auto canvas = harness.render(2);
    canvas->writePNG(binaryDir() + "/AnimationFrameTest-turning.png");
    // The bar turned an eighth about its centre (150, 110): its ends rise and fall along the
    // diagonal, and the purple of half-way fills it.
    EXPECT_TRUE(near(pixelAt(*canvas, 150, 110), PixelRGBA{128, 0, 128, 255}, 3));
    EXPECT_TRUE(near(pixelAt(*canvas, 180, 140), PixelRGBA{128, 0, 128, 255}, 3)) << "down and right of the centre";
    EXPECT_TRUE(near(pixelAt(*canvas, 190, 110), PixelRGBA{255, 255, 255, 255}, 3)) << "no longer flat";
    EXPECT_TRUE(near(pixelAt(*canvas, 25, 25), PixelRGBA{128, 255, 128, 255}, 3)) << "green at half strength";

    // Hit testing ignores the turn: the model frame takes the touch.
    EXPECT_EQ(window->hitTest(CGPointMake(190, 110), nullptr), view);
    harness.finishAnimations();
    EXPECT_EQ(view->presentationBackgroundColor()->b, 1);
}

TEST_F(AnimationFrameTest, FramesDrawnFromDirtyAreasMatchWholeFramesThroughSlidesAndTurns)
{
    auto root = RecordingViewController::make("A", log);
    auto navigation = UINavigationController::initWithRootViewController(root);
    harness.launchWithRootViewController(navigation);
    root->view()->setBackgroundColor(UIColor::redColor());
    IncrementalFrames frames(harness, 1);
    auto run = [&](const std::string& what) {
        int worst = 0;
        for (int i = 0; i < 40; ++i) {
            worst = std::max(worst, frames.stepAndCompare());
            if (i == 12) frames.canvas().writePNG(binaryDir() + "/AnimationFrameTest-" + what + ".png");
        }
        EXPECT_EQ(worst, 0) << what << ": a frame drawn from its dirty area left traces";
    };

    auto b = RecordingViewController::make("B", log);
    navigation->pushViewController(b, true);
    b->view()->setBackgroundColor(UIColor::blueColor());
    run("push");
    navigation->popViewControllerAnimated(true);
    run("pop");

    auto modal = UINavigationController::initWithRootViewController(RecordingViewController::make("E", log));
    modal->topViewController()->view()->setBackgroundColor(UIColor::greenColor());
    root->presentModalViewController(modal, true);
    run("present");
    root->dismissModalViewControllerAnimated(true);
    run("dismiss");

    auto turning = UIView::initWithFrame(CGRectMake(60, 200, 200, 40));
    turning->setBackgroundColor(UIColor::blackColor());
    turning->addSubview(UIView::initWithFrame(CGRectMake(180, -10, 40, 60)));
    turning->subviews().front()->setBackgroundColor(UIColor::colorWithRed(1, 1, 0, 1));
    root->view()->addSubview(turning);
    UIView::animateWithDuration(0.5, [&] {
        turning->setTransform(CGAffineTransformConcat(CGAffineTransformMakeRotation(1.2f), CGAffineTransformMakeScale(0.6f, 0.6f)));
    });
    run("turn");
}
