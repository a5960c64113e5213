#pragma once
// Drives an application in-process without a display, for app tests and screenshots: launch it,
// tap, drag, type, press keys, let animations run on a manual clock, send a memory warning,
// terminate, and render any moment to a canvas or a PNG at scale 1 or 2.

#include "CGGeometry.h"
#include "Canvas.h"
#include "UIKey.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HeadlessHost;
class UIApplication;
class UIFrameLoop;
class UIBarButtonItem;
class UINavigationController;
class UIView;
class UIViewController;
class UIWindow;

class HeadlessHarness {
public:
    // Sets the animation clock to manual time and starts with no timers or display links; the
    // window is windowSize points.
    explicit HeadlessHarness(CGSize windowSize = CGSizeMake(320, 480));
    // Drops the timers and display links, runs the animations still going to their ends, drops
    // the application and its windows and returns to the real clock.
    ~HeadlessHarness();
    HeadlessHarness(const HeadlessHarness&) = delete;
    HeadlessHarness& operator=(const HeadlessHarness&) = delete;

    // Launches as UIApplicationMain does, without the run loop: the interface file (Info.plist's
    // when none is named) with the application as owner, then applicationDidFinishLaunching,
    // then the timers due by then (a window host fires them right after its first frame).
    // False when the file does not load.
    bool launchWithMainNib(std::optional<std::string> nibName = std::nullopt);
    // An application without delegate whose key window shows the controller's view, which
    // appears (viewWillAppear, viewDidAppear) as a screen added to the window at launch does.
    void launchWithRootViewController(const std::shared_ptr<UIViewController>& root);

    std::shared_ptr<UIApplication> application() const { return application_; }
    std::shared_ptr<UIWindow> window() const;
    CGSize windowSize() const { return windowSize_; }
    // The key window's resize, as a host reports it.
    void resizeWindow(CGSize points);

    // --- Input, in window points ---
    void tapAt(CGPoint point);
    // A right click at a point of the window.
    void rightClickAt(CGPoint point);
    // A middle click there (X11's paste of the primary selection).
    void middleClickAt(CGPoint point);
    // The pointer moving there without a press; none: leaving the window.
    void hoverAt(std::optional<CGPoint> point);
    // Taps in quick succession, as a double or triple click is.
    void tapAt(CGPoint point, int tapCount);
    // Taps the centre of the view's visible part; false (and no tap) when the view is not in the
    // key window, is hidden, or another view would take the tap.
    bool tap(const std::shared_ptr<UIView>& view);
    // The button the navigation bar shows for the item; false when it shows none.
    bool tapBarButtonItem(const std::shared_ptr<UINavigationController>& navigation,
                          const std::shared_ptr<UIBarButtonItem>& item);
    bool tapBackButton(const std::shared_ptr<UINavigationController>& navigation);
    // Press at from, moves in steps, release at to, over the given time.
    void drag(CGPoint from, CGPoint to, int steps = 10, double seconds = 0.2);
    // A touch step by step, for gestures whose timing matters: each move and the release first
    // let the clock run (frames tick) for the seconds given.
    void touchDown(CGPoint point);
    void touchMove(CGPoint point, double seconds = 1.0 / 60);
    void touchUp(CGPoint point, double seconds = 0);
    // Committed text, as a keyboard or an input method's commit sends it.
    void typeText(const std::string& utf8);
    void pressKey(UIKey::Code code, const std::string& characters = "");
    // A key with its modifiers (Shift+Left, Ctrl+Z).
    void pressKey(const UIKey& key);
    // A wheel's notches (40 points each, as the window host sends them) or a touchpad's precise delta.
    void scroll(CGPoint location, CGPoint delta);
    void scrollPrecisely(CGPoint location, CGPoint delta);

    // --- An input method and the clipboards, played by the harness's host ---
    // The composition in progress (selection in bytes of utf8), as the host's editing events bring
    // it; cancelComposition is the empty one an input method sends when it gives up. Committing
    // is typeText.
    void setMarkedText(const std::string& utf8, std::size_t selectionStart, std::size_t selectionLength = 0);
    void cancelComposition();
    bool isTextInputActive() const;
    CGRect textInputRect() const;
    // The host's text-input calls in order: "start x,y,w,h", "update x,y,w,h", "stop".
    std::vector<std::string> textInputCalls() const;
    std::optional<std::string> clipboardText() const;
    // As another program copying (none: empties the clipboard).
    void setClipboardText(std::optional<std::string> utf8);
    std::optional<std::string> primarySelectionText() const;
    // As another program selecting text (none: nobody owns the selection).
    void setPrimarySelectionText(std::optional<std::string> utf8);
    // The desktop giving the window the keyboard focus or taking it away.
    void setWindowActive(bool active);

    // --- Time ---
    // Moves the clock on in 1/60 s frames, each the application's frame as the window host runs
    // it (UIFrameLoop::runFrame: timers, display links, animations, waiting input, layout,
    // drawing into the harness's canvas, the title); timers due between two frames fire at their
    // own fire dates, in order.
    void advance(double seconds);
    // What the frames of the last advance drew, together (window points; empty when they drew nothing).
    CGRect drawnByLastAdvance() const { return drawnByLastAdvance_; }
    // Runs frames until every animation has ended (completions included, and those they start).
    void finishAnimations();

    void sendMemoryWarning();
    void terminate();

    // --- Pictures ---
    // The window as it looks now (presentation values), at the scale: a copy of the canvas every
    // frame draws into (as the window host's does: only what changed is drawn again), brought up
    // to the moment. A size or scale it did not have draws it whole.
    std::unique_ptr<Canvas> render(double scale = 1);
    // The same moment drawn whole into a new canvas, to compare with render's; texts (when given)
    // gets every text drawn, where it went and whether it was cut.
    std::unique_ptr<Canvas> renderFromScratch(double scale = 1, std::vector<Canvas::DrawnText>* texts = nullptr);
    bool renderPNG(const std::string& path, double scale = 1);
    // The view's frame in window points.
    static CGRect frameInWindow(const std::shared_ptr<UIView>& view);

private:
    double nextTouchTime();
    // Fires the timers due before frameTime at their dates, then runs the frame at frameTime.
    CGRect runFrame(double frameTime);
    // The application's frame loop; before a launch, the process's own.
    UIFrameLoop& frameLoop() const;

    void attachHost();

    CGSize windowSize_;
    std::unique_ptr<HeadlessHost> host_;
    std::unique_ptr<Canvas> canvas_;  // what the frames draw into
    CGRect drawnByLastAdvance_ = CGRectZero;
    std::shared_ptr<UIApplication> application_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> root_;
    double touchTime_ = 0;
    // The touch time and the clock when touchDown pressed.
    double manualTouchStart_ = 0;
    double manualTouchClock_ = 0;
};
