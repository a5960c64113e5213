#include "UIApplication.h"

#include "NSClassRegistry.h"
#include "NSLocalizedString.h"
#include "NSRunLoop.h"
#include "NSNotificationCenter.h"

#include "CADisplayLink.h"
#include "UIAnimationClock.h"
#include "UIAnimator.h"
#include "UIKeyCommand.h"
#include "UIApplicationHost.h"
#include "UIScreen.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <algorithm>
const char* const UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";

namespace {
std::shared_ptr<UIApplication>& sharedSlot()
{
    static std::shared_ptr<UIApplication> application;
    return application;
}
}  // namespace

UIApplication::UIApplication() = default;

UIUserInterfaceLayoutDirection UIApplication::userInterfaceLayoutDirection() const
{
    if (!layoutDirection_)
        layoutDirection_ = NSLocalizedStringIsRightToLeft() ? UIUserInterfaceLayoutDirection::RightToLeft
                                                            : UIUserInterfaceLayoutDirection::LeftToRight;
    return *layoutDirection_;
}

UIUserInterfaceLayoutDirection UIApplication::defaultLayoutDirection()
{
    if (auto& application = sharedSlot()) return application->userInterfaceLayoutDirection();
    // The process's language, read once, for views without an application.
    static const UIUserInterfaceLayoutDirection language = NSLocalizedStringIsRightToLeft()
                                                               ? UIUserInterfaceLayoutDirection::RightToLeft
                                                               : UIUserInterfaceLayoutDirection::LeftToRight;
    return language;
}

UIApplication::~UIApplication()
{
    // A loop that is still the main one is not left behind as it.
    if (&NSRunLoop::mainRunLoop() == &frameLoop_->runLoop()) NSRunLoop::setMainRunLoop(nullptr);
}

std::shared_ptr<UIApplication> UIApplication::sharedApplication() { return sharedSlot(); }

UIApplication::Registry& UIApplication::currentRegistry()
{
    if (auto& application = sharedSlot()) return application->registry_;
    static Registry processRegistry;
    return processRegistry;
}

void UIApplication::setSharedApplication(std::shared_ptr<UIApplication> application)
{
    sharedSlot() = std::move(application);
    // Timers scheduled from now on are the application's.
    NSRunLoop::setMainRunLoop(sharedSlot() ? &sharedSlot()->frameLoop().runLoop() : nullptr);
    if (!sharedSlot()) {
        UIWindow::setChangeObserver({});
        return;
    }
    // Any window change wakes the host of the application of the moment.
    UIWindow::setChangeObserver([] {
        if (auto app = sharedSlot(); app && app->host_) app->host_->setNeedsRedraw();
    });
}

void UIApplication::setHost(UIApplicationHost* host)
{
    host_ = host;
    // Text input may have become active while no host was set. The new host then gets the start
    // call it missed, with the last known rectangle.
    if (host_ && textInputActive_) host_->startTextInput(textInputRect_);
}

void UIApplication::setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return UIWindow::keyWindow(); }
std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const { return UIWindow::visibleWindows(); }

void UIApplication::finishLaunching()
{
    if (launched_) return;
    // Set before the delegate runs, so a nested call from there returns at once.
    launched_ = true;
    if (delegate_) delegate_->applicationDidFinishLaunching(*this);
}

bool UIApplication::needsDisplay() const
{
    auto window = keyWindow();
    return window && window->needsDisplay();
}

void UIApplication::sendTouch(UITouchPhase phase, CGPoint location, double timestamp)
{
    // A screen sliding in or out takes no new touches, as on the phone.
    if (phase == UITouchPhaseBegan && UIViewController::isTransitionInProgress()) return;
    // Other phases still pass during a transition, so a touch that began before it gets its moves
    // and its end.
    if (auto window = keyWindow()) window->sendTouch(phase, location, timestamp);
}

void UIApplication::sendScroll(CGPoint location, CGPoint delta, bool precise, bool invertedFromDevice)
{
    if (auto window = keyWindow()) window->sendScroll(location, delta, precise, invertedFromDevice);
}

void UIApplication::sendPointerMotion(std::optional<CGPoint> location)
{
    if (auto window = keyWindow()) window->sendPointerMotion(location);
}

void UIApplication::sendMiddleClick(CGPoint location)
{
    if (UIViewController::isTransitionInProgress()) return;
    if (auto window = keyWindow()) window->sendMiddleClick(location);
}

void UIApplication::sendContextClick(CGPoint location)
{
    if (UIViewController::isTransitionInProgress()) return;
    if (auto window = keyWindow()) window->sendContextClick(location);
}

void UIApplication::sendKey(const UIKey& key) { enqueueInput({key, {}}); }

void UIApplication::sendText(const std::string& utf8)
{
    if (!utf8.empty()) enqueueInput({std::nullopt, utf8});
}

void UIApplication::enqueueInput(PendingInput input)
{
    // Straight through unless a slide runs or earlier input still waits (order is kept).
    if (pendingInput_.empty() && !UIViewController::isTransitionInProgress()) {
        deliver(input);
        return;
    }
    // At the limit the oldest entry gives way, so the latest input is kept and the rest stays in
    // order.
    if (pendingInput_.size() >= kMaxPendingInput) pendingInput_.pop_front();
    pendingInput_.push_back(std::move(input));
    if (host_) host_->setNeedsRedraw();
}

void UIApplication::deliverPendingInput()
{
    auto self = weak_from_this().lock();  // a delivered Ctrl+Q may end what holds the application
    while (!pendingInput_.empty()) {
        // Keys waiting behind a slide finish it at once rather than watch it to its end: a burst
        // of keys that each push or pop a screen settles with the last slide alone, not one
        // slide after another (ten keys took seconds). The key that starts the last slide is
        // followed by nothing, so that one plays.
        if (UIViewController::isTransitionInProgress()) {
            frameLoop_->animator().finishAll();
            if (UIViewController::isTransitionInProgress()) break;  // a slide that outlasts its animations
        }
        PendingInput input = std::move(pendingInput_.front());
        pendingInput_.pop_front();
        deliver(input);
    }
}

void UIApplication::deliver(const PendingInput& input)
{
    auto window = keyWindow();
    // Without a key window the input is dropped, not put back in the queue.
    if (!window) return;
    if (input.key)
        window->sendKey(*input.key);
    else
        window->sendText(input.text);
}

void UIApplication::sendMarkedText(const std::string& utf8, std::size_t selectionStart, std::size_t selectionLength)
{
    if (auto window = keyWindow()) window->sendMarkedText(utf8, selectionStart, selectionLength);
}

// Compares what the first responder wants with the recorded state and calls the host only on a
// difference: start, moved rectangle or stop. The state is recorded even without a host, which is
// what setHost relies on.
void UIApplication::updateTextInput()
{
    auto window = keyWindow();
    auto responder = window ? window->firstResponder() : nullptr;
    bool wanted = responder && responder->acceptsTextInput();
    if (!wanted) {
        if (!textInputActive_) return;
        textInputActive_ = false;
        if (host_) host_->stopTextInput();
        return;
    }
    CGRect rect = responder->textInputRect();
    if (!textInputActive_) {
        textInputActive_ = true;
        textInputRect_ = rect;
        if (host_) host_->startTextInput(rect);
    } else if (rect != textInputRect_) {
        textInputRect_ = rect;
        if (host_) host_->updateTextInputRect(rect);
    }
}

void UIApplication::setActive(bool active)
{
    if (active == active_) return;
    auto self = std::static_pointer_cast<NSObject>(weak_from_this().lock());
    // Posted before active_ changes, and its counterpart after, so active_ is true during both
    // notifications.
    if (!active) NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillResignActiveNotification, self);
    active_ = active;
    if (active) NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification, self);
}

void UIApplication::setWindowSize(CGSize points)
{
    // The screen comes first, so code that reacts to a new window frame already reads the new
    // bounds.
    UIScreen::mainScreen().setBounds(CGRectMake(0, 0, points.width, points.height));
    for (auto& window : windows()) window->setFrame(CGRectMake(0, 0, points.width, points.height));
}

bool UIApplication::openURL(const NSURL& url)
{
    return delegate_ && delegate_->applicationOpenURL(*this, url);
}

std::optional<UIApplicationCommandReply> UIApplication::runCommandLine(const std::vector<std::string>& arguments)
{
    if (!delegate_) return std::nullopt;
    return delegate_->applicationRunCommandLine(*this, arguments);
}

void UIApplication::sendMemoryWarning()
{
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
    // The screens of the windows' hierarchies in order (covered and modal ones included), then
    // any other live screen (one the app keeps aside for later).
    auto controllers = UIViewController::viewControllersOfWindows(windows());
    // The search keeps a controller found in both lists from being warned twice.
    for (auto& controller : UIViewController::liveViewControllers())
        if (std::find(controllers.begin(), controllers.end(), controller) == controllers.end()) controllers.push_back(controller);
    for (auto& controller : controllers) controller->didReceiveMemoryWarning();
}

void UIApplication::terminate()
{
    if (terminating_) return;
    // Set before the calls below, so a delegate or host that calls terminate again does not repeat
    // them.
    terminating_ = true;
    if (delegate_) delegate_->applicationWillTerminate(*this);
    if (host_) host_->stop();
}

void UIApplication::requestTermination()
{
    if (terminating_ || askingToTerminate_) return;
    auto reply = delegate_ ? delegate_->applicationShouldTerminate(*this) : UIApplicationTerminateReply::Now;
    if (reply == UIApplicationTerminateReply::Now) terminate();
    else if (reply == UIApplicationTerminateReply::Later) askingToTerminate_ = true;
}

void UIApplication::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (!askingToTerminate_) return;
    askingToTerminate_ = false;
    if (shouldTerminate) terminate();
}

std::optional<std::string> UIApplication::windowTitle() const
{
    auto window = keyWindow();
    auto screen = window ? std::dynamic_pointer_cast<UIViewController>(window->topVisibleScreen()) : nullptr;
    // No window, a top screen of another type and an empty title all give the same answer: none.
    if (!screen || screen->title().empty()) return std::nullopt;
    return screen->title();
}

std::vector<std::shared_ptr<UIKeyCommand>> UIApplication::keyCommands()
{
    std::weak_ptr<UIApplication> weakSelf = std::static_pointer_cast<UIApplication>(shared_from_this());
    auto undo = [weakSelf](bool redo) {
        return [weakSelf, redo] {
            auto self = weakSelf.lock();
            auto manager = self ? self->undoManager() : nullptr;
            if (!manager) return;
            if (redo)
                manager->redo();
            else
                manager->undo();
        };
    };
    return {UIKeyCommand::keyCommandWithInput(UIKey::Character, "q", UIKeyModifierControl,
                                              [weakSelf] {
                                                  if (auto self = weakSelf.lock()) self->requestTermination();
                                              }),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "z", UIKeyModifierControl, undo(false)),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "z", UIKeyModifierControl | UIKeyModifierShift, undo(true)),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "y", UIKeyModifierControl, undo(true))};
}

std::shared_ptr<UIResponder> UIApplication::nextResponder() const
{
    return std::dynamic_pointer_cast<UIResponder>(delegate_);
}

MIRELDA_REGISTER_CLASS(UIApplication);
MIRELDA_REGISTER_OUTLET(UIApplication, delegate, UIApplicationDelegate, setDelegate);
