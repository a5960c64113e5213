#include "HeadlessHarness.h"

#include "HeadlessHost.h"
#include "UIAnimationClock.h"
#include "UIAnimator.h"
#include "UIApplication.h"
#include "UIApplicationMain.h"
#include "UIBarButtonItem.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIView.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr double frameSeconds = 1.0 / 60;
}

HeadlessHarness::HeadlessHarness(CGSize windowSize)
    : windowSize_(windowSize), host_(std::make_unique<HeadlessHost>(HeadlessHost::Signals::LeaveAlone)),
      canvas_(std::make_unique<Canvas>(windowSize, 1))
{
    UIAnimationClock::setManualTimeForTesting(1000.0);
    UIScreen::mainScreen().setBounds(CGRectMake(0, 0, windowSize.width, windowSize.height));
    UIScreen::mainScreen().setScale(1);
}

HeadlessHarness::~HeadlessHarness()
{
    // Slides still running end properly (their completions close the transitions). Timers and
    // display links go first: their blocks may refer to what the test has already destroyed.
    // The rest of the run (its loop, animations included) goes with the application.
    if (application_) {
        application_->frameLoop().invalidateTimersAndDisplayLinks();
        finishAnimations();
    }
    if (UIApplication::sharedApplication() == application_) UIApplication::setSharedApplication(nullptr);
    if (application_) application_->setHost(nullptr);
    root_.reset();
    window_.reset();
    application_.reset();
    UIAnimationClock::setManualTimeForTesting(std::nullopt);
    UIScreen::mainScreen().setBounds(CGRectMake(0, 0, 320, 480));
    UIScreen::mainScreen().setScale(1);
}

bool HeadlessHarness::launchWithMainNib(std::optional<std::string> nibName)
{
    application_ = UIApplicationLaunch(std::nullopt, std::nullopt, std::move(nibName));
    if (!application_) return false;
    attachHost();
    if (auto key = application_->keyWindow()) {
        if (key->frame().size != windowSize_) application_->setWindowSize(windowSize_);
    }
    // What the launch put off until the window shows runs now, as it does right after a window
    // host's first frame.
    application_->frameLoop().fireTimers(UIAnimationClock::now());
    return true;
}

void HeadlessHarness::launchWithRootViewController(const std::shared_ptr<UIViewController>& root)
{
    application_ = std::make_shared<UIApplication>();
    // Set before the controller is asked for its view, so that code run while the view loads finds
    // this application as the shared one.
    UIApplication::setSharedApplication(application_);
    attachHost();
    window_ = UIWindow::initWithFrame(CGRectMake(0, 0, windowSize_.width, windowSize_.height));
    // Only the view is handed to the window, so the harness keeps the controller alive itself.
    root_ = root;
    auto view = root->view();
    view->setFrame(window_->bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    window_->addSubview(view);
    window_->makeKeyAndVisible();
    // A navigation controller hears of its window itself; a plain screen is told here.
    if (!root->isAppearing()) {
        UIViewController::sendViewWillAppear(*root, false);
        UIViewController::sendViewDidAppear(*root, false);
    }
    application_->finishLaunching();
}

void HeadlessHarness::attachHost()
{
    // The harness keeps ownership of the host; the application is given only a plain pointer.
    application_->setHost(host_.get());
    // What a window host does on opening: text input only once a view that takes text has the focus.
    application_->updateTextInput();
}

std::shared_ptr<UIWindow> HeadlessHarness::window() const
{
    return application_ ? application_->keyWindow() : nullptr;
}

void HeadlessHarness::resizeWindow(CGSize points)
{
    windowSize_ = points;
    canvas_->resize(points, canvas_->scale());
    if (application_) application_->setWindowSize(points);
}

// Gives the stamp for the next press without moving the clock. After a tap at 1000 with the clock
// still there, the next is stamped 1001; had the clock reached 1005 meanwhile, it would be 1005.
double HeadlessHarness::nextTouchTime()
{
    // Taps a second apart: never read as double taps unless a test makes them so.
    touchTime_ = std::max(touchTime_ + 1.0, UIAnimationClock::now());
    return touchTime_;
}

void HeadlessHarness::tapAt(CGPoint point)
{
    if (!application_) return;
    double t = nextTouchTime();
    application_->sendTouch(UITouchPhaseBegan, point, t);
    // No frame runs between press and release; the 0.05 s exists only in the stamps.
    application_->sendTouch(UITouchPhaseEnded, point, t + 0.05);
}

void HeadlessHarness::rightClickAt(CGPoint point)
{
    if (application_) application_->sendContextClick(point);
}

void HeadlessHarness::hoverAt(std::optional<CGPoint> point)
{
    if (application_) application_->sendPointerMotion(point);
}

void HeadlessHarness::middleClickAt(CGPoint point)
{
    if (application_) application_->sendMiddleClick(point);
}

void HeadlessHarness::tapAt(CGPoint point, int tapCount)
{
    if (!application_) return;
    double t = nextTouchTime();
    // Two taps from 1000 press at 1000 and 1000.1 and release at 1000.05 and 1000.15. The loop
    // leaves t at 1000.2, so the next separate touch comes no earlier than 1001.2.
    for (int i = 0; i < tapCount; ++i, t += 0.1) {
        application_->sendTouch(UITouchPhaseBegan, point, t);
        application_->sendTouch(UITouchPhaseEnded, point, t + 0.05);
    }
    touchTime_ = t;
}

CGRect HeadlessHarness::frameInWindow(const std::shared_ptr<UIView>& view)
{
    if (!view) return CGRectZero;
    // Starts from the bounds, which are in the view's own coordinates; a null target view means
    // the window's.
    return view->convertRectToView(view->bounds(), nullptr);
}

bool HeadlessHarness::tap(const std::shared_ptr<UIView>& view)
{
    auto key = window();
    if (!view || !key || view->window() != key) return false;
    // An ancestor that is hidden or nearly transparent hides the view too. Each alpha is compared
    // on its own, not multiplied along the chain.
    for (auto v = view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    // Aims at the part inside the window: in a 320 point wide window, a view from x 300 to 340 is
    // tapped at 310, where its own centre would be on the edge.
    CGRect frame = CGRectIntersection(frameInWindow(view), key->bounds());
    if (CGRectIsEmpty(frame)) return false;
    CGPoint centre = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
    // The tap must land on the view or inside it, as a finger's would.
    auto hit = key->hitTest(centre, nullptr);
    if (!hit || (hit != view && !hit->isDescendantOfView(view.get()))) return false;
    tapAt(centre);
    return true;
}

bool HeadlessHarness::tapBarButtonItem(const std::shared_ptr<UINavigationController>& navigation,
                                       const std::shared_ptr<UIBarButtonItem>& item)
{
    if (!navigation || !item) return false;
    // When the bar shows no view for the item, tap() gets null and returns false.
    return tap(navigation->navigationBar()->viewForItem(*item));
}

bool HeadlessHarness::tapBackButton(const std::shared_ptr<UINavigationController>& navigation)
{
    if (!navigation) return false;
    return tap(navigation->navigationBar()->backButtonView());
}

void HeadlessHarness::drag(CGPoint from, CGPoint to, int steps, double seconds)
{
    if (!application_) return;
    // At least one step, since the count divides both the path and the time.
    steps = std::max(steps, 1);
    double t = nextTouchTime();
    application_->sendTouch(UITouchPhaseBegan, from, t);
    for (int i = 1; i <= steps; ++i) {
        double f = static_cast<double>(i) / steps;
        CGPoint p = CGPointMake(from.x + static_cast<CGFloat>((to.x - from.x) * f),
                                from.y + static_cast<CGFloat>((to.y - from.y) * f));
        // The clock moves before each move is sent, so timers and animations react during the
        // drag. By default each step is 0.02 s, run as one full frame of 1/60 s and a short one
        // for the rest. With zero seconds no frame runs and all stamps are equal.
        advance(seconds / steps);
        application_->sendTouch(UITouchPhaseMoved, p, t + seconds * f);
    }
    // Stamped like the last move and at the same point: the finger does not rest before it lifts.
    application_->sendTouch(UITouchPhaseEnded, to, t + seconds);
    touchTime_ = t + seconds;
}

void HeadlessHarness::touchDown(CGPoint point)
{
    if (!application_) return;
    manualTouchStart_ = nextTouchTime();
    // The touch's stamp may be ahead of the clock, so both starting points are kept and later
    // stamps add the clock time elapsed. Pressed at stamp 1001 with the clock at 1000, a move
    // after 0.5 s is stamped 1001.5. touchMove() and touchUp() therefore need a touchDown() first.
    manualTouchClock_ = UIAnimationClock::now();
    application_->sendTouch(UITouchPhaseBegan, point, manualTouchStart_);
}

void HeadlessHarness::touchMove(CGPoint point, double seconds)
{
    if (!application_) return;
    advance(seconds);
    application_->sendTouch(UITouchPhaseMoved, point, manualTouchStart_ + UIAnimationClock::now() - manualTouchClock_);
}

void HeadlessHarness::touchUp(CGPoint point, double seconds)
{
    if (!application_) return;
    advance(seconds);
    // Stored, so that the next touch is at least a second after this release, not after the press.
    touchTime_ = manualTouchStart_ + UIAnimationClock::now() - manualTouchClock_;
    application_->sendTouch(UITouchPhaseEnded, point, touchTime_);
}

void HeadlessHarness::typeText(const std::string& utf8)
{
    if (application_) application_->sendText(utf8);
}

void HeadlessHarness::pressKey(UIKey::Code code, const std::string& characters)
{
    if (!application_) return;
    UIKey key;
    key.code = code;
    key.characters = characters;
    application_->sendKey(key);
}

void HeadlessHarness::pressKey(const UIKey& key)
{
    if (application_) application_->sendKey(key);
}

void HeadlessHarness::setMarkedText(const std::string& utf8, std::size_t selectionStart, std::size_t selectionLength)
{
    if (application_) application_->sendMarkedText(utf8, selectionStart, selectionLength);
}

void HeadlessHarness::cancelComposition() { setMarkedText("", 0, 0); }
bool HeadlessHarness::isTextInputActive() const { return host_->isTextInputActive(); }
CGRect HeadlessHarness::textInputRect() const { return host_->textInputRect(); }
std::vector<std::string> HeadlessHarness::textInputCalls() const { return host_->textInputCalls(); }
std::optional<std::string> HeadlessHarness::clipboardText() const { return host_->clipboardText(); }
void HeadlessHarness::setClipboardText(std::optional<std::string> utf8) { host_->setClipboardFromOutside(std::move(utf8)); }
std::optional<std::string> HeadlessHarness::primarySelectionText() const { return host_->primarySelectionText(); }
void HeadlessHarness::setPrimarySelectionText(std::optional<std::string> utf8) { host_->setPrimarySelectionFromOutside(std::move(utf8)); }

void HeadlessHarness::setWindowActive(bool active)
{
    if (application_) application_->setActive(active);
}

void HeadlessHarness::scroll(CGPoint location, CGPoint delta)
{
    if (application_) application_->sendScroll(location, delta, false);
}

void HeadlessHarness::scrollPrecisely(CGPoint location, CGPoint delta)
{
    if (application_) application_->sendScroll(location, delta, true);
}

void HeadlessHarness::advance(double seconds)
{
    if (!(seconds > 0)) return;
    double end = UIAnimationClock::now() + seconds;
    drawnByLastAdvance_ = CGRectZero;
    while (UIAnimationClock::now() + 1e-9 < end) {
        CGRect drawn = runFrame(std::min(UIAnimationClock::now() + frameSeconds, end));
        if (!CGRectIsEmpty(drawn))
            drawnByLastAdvance_ = CGRectIsEmpty(drawnByLastAdvance_) ? drawn : CGRectUnion(drawnByLastAdvance_, drawn);
    }
}

UIFrameLoop& HeadlessHarness::frameLoop() const
{
    return application_ ? application_->frameLoop() : UIFrameLoop::current();
}

CGRect HeadlessHarness::runFrame(double frameTime)
{
    // Timers due before the frame fire at their own dates, earliest first, as a host woken by
    // each would fire them; a bound stops blocks that keep rescheduling themselves for now.
    UIFrameLoop& loop = frameLoop();
    for (int rounds = 0; rounds < 10000; ++rounds) {
        auto next = loop.runLoop().nextTimerFireDate();
        if (!next || *next >= frameTime) break;
        UIAnimationClock::advance(std::max(0.0, *next - UIAnimationClock::now()));
        if (loop.runLoop().fireDueTimers(UIAnimationClock::now()) == 0) break;
    }
    UIAnimationClock::advance(std::max(0.0, frameTime - UIAnimationClock::now()));
    // The window's own frame, drawn into the canvas the harness keeps.
    return loop.runFrame(UIAnimationClock::now(), *canvas_);
}

void HeadlessHarness::finishAnimations()
{
    // Frame by frame, as a host would run them, so that completions see the time they expect;
    // a bound stops endless chains.
    UIAnimator& animator = frameLoop().animator();
    for (int frames = 0; animator.hasRunningAnimations() && frames < 60 * 60; ++frames)
        runFrame(UIAnimationClock::now() + frameSeconds);
    if (animator.hasRunningAnimations()) animator.finishAll();
    // Keys that waited for a slide the bound cut short go where the frames would have sent them.
    if (application_) application_->deliverPendingInput();
}

void HeadlessHarness::sendMemoryWarning()
{
    if (application_) application_->sendMemoryWarning();
}

void HeadlessHarness::terminate()
{
    if (application_) application_->terminate();
}

std::unique_ptr<Canvas> HeadlessHarness::render(double scale)
{
    CGSize size = windowSize_;
    if (auto key = window()) size = key->bounds().size;
    // The kept canvas at this size and scale (a change draws it whole), brought up to the moment
    // as a frame would draw it, and handed out as a copy.
    if (canvas_->pointSize() != size || canvas_->scale() != scale) canvas_->resize(size, scale);
    frameLoop().draw(*canvas_);
    auto copy = std::make_unique<Canvas>(size, scale);
    const unsigned char* from = canvas_->data();
    unsigned char* to = copy->data();
    std::size_t rowBytes = static_cast<std::size_t>(canvas_->pixelWidth()) * 4;
    for (int y = 0; y < canvas_->pixelHeight(); ++y)
        std::memcpy(to + static_cast<std::size_t>(y * copy->stride()), from + static_cast<std::size_t>(y * canvas_->stride()),
                    rowBytes);
    return copy;
}

std::unique_ptr<Canvas> HeadlessHarness::renderFromScratch(double scale, std::vector<Canvas::DrawnText>* texts)
{
    CGSize size = windowSize_;
    if (auto key = window()) size = key->bounds().size;
    auto canvas = std::make_unique<Canvas>(size, scale);
    canvas->clear(Color::white(0));
    canvas->setDrawnTexts(texts);
    if (auto key = window()) key->renderInto(*canvas);
    canvas->setDrawnTexts(nullptr);
    return canvas;
}

bool HeadlessHarness::renderPNG(const std::string& path, double scale)
{
    return render(scale)->writePNG(path);
}
