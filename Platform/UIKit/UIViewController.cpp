#include "UIViewController.h"
#include "NSLocalizedString.h"

#include "NSClassRegistry.h"

#include "NSLog.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIFrameLoop.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UINib.h"
#include "UINibProperties.h"
#include "UIScreen.h"
#include "UIView.h"
#include "UIWindow.h"

namespace {

// The application's (UIApplication::currentRegistry).
std::vector<std::weak_ptr<UIViewController>>& liveControllers() { return UIApplication::currentRegistry().liveViewControllers; }

// The screen a modal presentation covers: the outermost container of the presenting screen.
std::shared_ptr<UIViewController> presentationRoot(std::shared_ptr<UIViewController> controller)
{
    // With a screen S in a navigation controller N, the walk goes from S to N and ends there, so N
    // presents. If N was itself presented by P, P's modal is N and the loop stops at N instead of
    // climbing on to P.
    while (auto parent = controller->parentViewController()) {
        // A modal screen's parent is the screen presenting it: it stays the root of its own.
        if (parent->modalViewController() == controller) break;
        controller = parent;
    }
    return controller;
}

constexpr double modalDuration = 0.4;
}  // namespace

UIViewController::UIViewController() = default;

UIViewController::~UIViewController()
{
    // Something else, such as a superview, may still hold the view after the screen is gone, so
    // the link back to the screen is cleared here.
    if (view_) view_->setNextResponderOverride({});
}

void UIViewController::setNibName(std::optional<std::string> nibName, const NSBundle* bundle)
{
    // Takes effect at the next loadView; a view already loaded stays. The bundle is kept as a
    // plain pointer, not owned, so it has to outlive any load that uses it.
    nibName_ = std::move(nibName);
    nibBundle_ = bundle;
}

std::shared_ptr<UIView> UIViewController::view()
{
    if (!view_ && !loadingView_) {
        // While loadView runs, a nested call to view() returns the current view_, possibly null,
        // instead of starting a second load and recursing without end.
        loadingView_ = true;
        loadView();
        if (!view_) {
            NSLog("UIViewController " + className() + ": loadView made no view; a plain view stands in");
            // Reached when an overriding loadView returns without calling setView; the base
            // version always sets a view.
            setView(UIView::initWithFrame(UIScreen::mainScreen().applicationFrame()));
        }
        // Cleared before viewDidLoad, which can therefore call view() and get the loaded view.
        loadingView_ = false;
        registerLive();
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view)
{
    if (view_ == view) return;
    // The outgoing view must stop naming this screen as its next responder, or events from it
    // would still arrive here.
    if (view_) view_->setNextResponderOverride({});
    view_ = std::move(view);
    // The screen owns the view, so the link back is weak to avoid a cycle. shared_from_this()
    // needs the screen to be owned by a shared_ptr already, so a view cannot be set from a
    // constructor.
    if (view_) view_->setNextResponderOverride(std::weak_ptr<UIResponder>(std::static_pointer_cast<UIResponder>(shared_from_this())));
}

void UIViewController::loadView()
{
    if (auto name = nibName()) {
        std::string error;
        // The screen is passed as the owner, and its `view` outlet is registered below with
        // setView as the setter. Connecting that outlet is what fills view_ during this call.
        if (!UINib::loadNibNamed(*name, shared_from_this(), nibBundle_, &error)) {
            NSLog("UIViewController " + className() + ": the interface file \"" + *name +
                  "\" did not load (" + error + "); a plain view stands in");
        } else if (!view_) {
            NSLog("UIViewController " + className() + ": the interface file \"" + *name +
                  "\" connected no `view` outlet; a plain view stands in");
        }
        // view_ decides here, not the result of the load: whenever it is still null, control falls
        // through to the plain view.
        if (view_) return;
    }
    auto view = UIView::initWithFrame(UIScreen::mainScreen().applicationFrame());
    view->setBackgroundColor(UIColor::whiteColor());
    view->setOpaque(true);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(view);
}

void UIViewController::didReceiveMemoryWarning()
{
    // As the phone does: a view that is not on screen (in no superview) is released, and loaded
    // again (viewDidLoad again) when next used. Outlets the screen holds keep their views alive
    // until the reload replaces them.
    if (view_ && !view_->superview() && !std::dynamic_pointer_cast<UIWindow>(view_)) {
        // The view is dropped before the hook runs, so isViewLoaded() is already false inside
        // viewDidUnload. Calling view() from that hook would load the view again at once.
        setView(nullptr);
        viewDidUnload();
    }
}

void UIViewController::setTitle(const std::string& title)
{
    // Stored first because navigationItem() may create the item on the next line, and it copies
    // title_ when it does.
    title_ = title;
    navigationItem()->setTitle(title);
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem()
{
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<UINavigationItem>();
        navigationItem_->setTitle(title_);
    }
    return navigationItem_;
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const
{
    for (auto parent = parent_.lock(); parent; parent = parent->parentViewController()) {
        // Tested before the modal check, so a screen presented by a navigation controller still
        // finds that controller. A parent of another kind that has a modal ends the search with
        // null.
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(parent)) return navigation;
        if (parent->modalViewController()) break;  // past a presentation: not our stack
    }
    return nullptr;
}

void UIViewController::setEditing(bool editing, bool)
{
    editing_ = editing;
    if (editButtonItem_) {
        editButtonItem_->setTitle(NSLocalizedString(editing ? "Done" : "Edit"));
        editButtonItem_->setStyle(editing ? UIBarButtonItemStyleDone : UIBarButtonItemStyleBordered);
    }
}

std::shared_ptr<UIBarButtonItem> UIViewController::editButtonItem()
{
    if (!editButtonItem_) {
        editButtonItem_ = UIBarButtonItem::initWithTitle(
            NSLocalizedString(editing_ ? "Done" : "Edit"), editing_ ? UIBarButtonItemStyleDone : UIBarButtonItemStyleBordered,
            shared_from_this(), [](NSObject& target, const std::shared_ptr<NSObject>&) {
                auto& controller = static_cast<UIViewController&>(target);
                controller.setEditing(!controller.isEditing(), true);
            });
    }
    return editButtonItem_;
}

// --- Appearance ---

void UIViewController::sendViewWillAppear(UIViewController& controller, bool animated)
{
    // Set before the callback so that isAppearing() is already true inside it, and so that a later
    // viewDidMoveToWindow(true) does not announce the same appearance twice.
    controller.appearing_ = true;
    controller.viewWillAppear(animated);
}

void UIViewController::sendViewDidAppear(UIViewController& controller, bool animated)
{
    controller.viewDidAppear(animated);
}

void UIViewController::sendViewWillDisappear(UIViewController& controller, bool animated)
{
    controller.appearing_ = false;
    controller.viewWillDisappear(animated);
}

void UIViewController::sendViewDidDisappear(UIViewController& controller, bool animated)
{
    controller.viewDidDisappear(animated);
}

void UIViewController::viewDidMoveToWindow(bool inWindow)
{
    // A present or dismiss sends its own callbacks in its own order; reacting to the view move as
    // well would send them twice. Outside such moves, appearing_ filters out repeated reports of
    // the same state.
    if (isPlatformMoving()) return;
    if (inWindow && !appearing_) {
        sendViewWillAppear(*this, false);
        sendViewDidAppear(*this, false);
    } else if (!inWindow && appearing_) {
        sendViewWillDisappear(*this, false);
        sendViewDidDisappear(*this, false);
    }
}

bool UIViewController::isTransitionInProgress() { return UIFrameLoop::current().isTransitionInProgress(); }
void UIViewController::beginTransition() { UIFrameLoop::current().beginTransition(); }
void UIViewController::endTransition() { UIFrameLoop::current().endTransition(); }
void UIViewController::beginPlatformMove() { UIFrameLoop::current().beginPlatformMove(); }
void UIViewController::endPlatformMove() { UIFrameLoop::current().endPlatformMove(); }
bool UIViewController::isPlatformMoving() { return UIFrameLoop::current().isPlatformMoving(); }

void UIViewController::registerLive()
{
    // A view can be released and loaded many times, but the screen is listed once, at its first
    // load.
    if (registered_) return;
    registered_ = true;
    auto& controllers = liveControllers();
    std::erase_if(controllers, [](const auto& weak) { return weak.expired(); });
    controllers.push_back(std::static_pointer_cast<UIViewController>(shared_from_this()));
}

std::vector<std::shared_ptr<UIViewController>> UIViewController::liveViewControllers()
{
    // The result is a separate list of owning pointers: the screens stay alive while the caller
    // walks it, and a view loaded meanwhile can add to the registry without disturbing the walk.
    std::vector<std::shared_ptr<UIViewController>> result;
    auto& controllers = liveControllers();
    std::erase_if(controllers, [](const auto& weak) { return weak.expired(); });
    for (auto& weak : controllers)
        if (auto controller = weak.lock()) result.push_back(controller);
    return result;
}

namespace {
void collectControllersInViews(const std::shared_ptr<UIView>& view, std::vector<std::shared_ptr<UIViewController>>& found)
{
    // Relies on setView having made the screen its view's next responder. isViewLoaded() is tested
    // before view(), so searching never causes a load.
    if (auto controller = std::dynamic_pointer_cast<UIViewController>(view->nextResponder());
        controller && controller->isViewLoaded() && controller->view() == view)
        found.push_back(controller);
    for (const auto& child : view->subviews()) collectControllersInViews(child, found);
}

void collectHierarchy(const std::shared_ptr<UIViewController>& controller,
                      std::vector<std::shared_ptr<UIViewController>>& result)
{
    // Skipping screens already listed keeps each one at its first position and also ends the
    // recursion should the links form a loop.
    if (!controller || std::find(result.begin(), result.end(), controller) != result.end()) return;
    result.push_back(controller);
    for (const auto& child : controller->childViewControllers()) collectHierarchy(child, result);
    collectHierarchy(controller->modalViewController(), result);
}
}  // namespace

std::vector<std::shared_ptr<UIViewController>> UIViewController::viewControllersOfWindows(
    const std::vector<std::shared_ptr<UIWindow>>& windows)
{
    std::vector<std::shared_ptr<UIViewController>> onScreen;
    for (const auto& window : windows)
        if (window) collectControllersInViews(window, onScreen);
    std::vector<std::shared_ptr<UIViewController>> result;
    for (auto controller : onScreen) {
        // Up to the root: a modal screen's stack is covered, and out of the window, but still held.
        for (int depth = 0; depth < 256; ++depth) {
            // Presenting sets both links, so the parent normally leads the way; the presenting
            // link serves when the parent is unset. The bound of 256 steps ends the climb even if
            // the links form a loop.
            auto up = controller->parentViewController();
            if (!up) up = controller->presentingViewController();
            if (!up) break;
            controller = up;
        }
        // Suppose N holds A and B and presents M, whose view alone is in the window. The climb
        // goes from M to N, and the collection then gives N, A, B, M. Other screens of the same
        // hierarchy add nothing new.
        collectHierarchy(controller, result);
    }
    return result;
}

// --- Modal presentation ---

void UIViewController::presentModalViewController(const std::shared_ptr<UIViewController>& controller, bool animated)
{
    if (!controller) return;
    auto presenter = presentationRoot(std::static_pointer_cast<UIViewController>(shared_from_this()));
    if (presenter->modal_) {
        NSLog("presentModalViewController: " + presenter->className() + " already presents " +
              presenter->modal_->className() + "; ignored");
        return;
    }
    auto presenterView = presenter->view();
    auto container = presenterView->superview();
    // The presenter owns the modal screen, while both links back are weak, so the pair forms no
    // cycle. They are set before the container check, so a presentation that is not shown can
    // still be found and dismissed.
    presenter->modal_ = controller;
    controller->presenting_ = presenter;
    controller->parent_ = presenter;
    if (!container) {
        // Not on screen: the presentation is only recorded (and can be dismissed); there is
        // nothing to slide over.
        NSLog("presentModalViewController: " + presenter->className() + " is not on screen; " +
              controller->className() + " is recorded as presented but not shown");
        return;
    }

    // Loading happens after the links are set, so viewDidLoad of the presented screen can already
    // reach its presenter.
    auto modalView = controller->view();
    CGRect finalFrame = container->bounds();
    // For container bounds of 0, 0, 320, 480 the start frame is 0, 480, 320, 480, just below the
    // visible area, and the slide ends at 0, 0.
    CGRect startFrame = CGRectOffset(finalFrame, 0, CGRectGetHeight(finalFrame));
    modalView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    modalView->setFrame(animated ? startFrame : finalFrame);
    beginPlatformMove();
    container->addSubview(modalView);
    endPlatformMove();

    sendViewWillAppear(*controller, animated);
    sendViewWillDisappear(*presenter, animated);

    auto finish = [presenter, controller, animated](bool) {
        // The covered screen leaves the window while it is covered, as on the phone.
        if (presenter->modal_ == controller) {
            // Skipped when the modal was dismissed before the slide ended: the dismissal has put
            // the presenter's view back, and it has to stay.
            beginPlatformMove();
            presenter->view_->removeFromSuperview();
            endPlatformMove();
        }
        sendViewDidDisappear(*presenter, animated);
        sendViewDidAppear(*controller, animated);
    };
    if (animated) {
        beginTransition();
        UIView::animateWithDuration(modalDuration, [&] { modalView->setFrame(finalFrame); },
                                    [finish](bool finished) {
                                        // Ended before finish, so the did callbacks no longer
                                        // count this slide as in progress.
                                        endTransition();
                                        finish(finished);
                                    });
    } else {
        finish(true);
    }
}

void UIViewController::dismissModalViewControllerAnimated(bool animated)
{
    // The screen that presents: this one, or the nearest up the chain (a screen of a navigation
    // controller dismisses what was presented over the controller; a modal screen with no modal
    // of its own is dismissed by its presenter).
    auto presenter = std::static_pointer_cast<UIViewController>(shared_from_this());
    while (presenter && !presenter->modal_) presenter = presenter->parentViewController();
    if (!presenter) return;
    // This copy keeps the screen alive once modal_ is reset; the finish closure then holds it
    // until the slide is over.
    auto controller = presenter->modal_;
    presenter->modal_.reset();

    // Reads view_ rather than view(), so dismissing a presentation that was recorded but never
    // shown does not load its view. With no container, only the links are cleared and no
    // appearance callbacks are sent.
    auto modalView = controller->view_;
    auto container = modalView ? modalView->superview() : nullptr;
    auto cleanUp = [controller] {
        controller->presenting_.reset();
        controller->parent_.reset();
    };
    if (!container) {
        cleanUp();
        return;
    }
    // A memory warning may have released the presenter's view while it was covered; view() then
    // loads it again. The frame is set afresh because the container may have changed size in the
    // meantime.
    auto presenterView = presenter->view();
    presenterView->setFrame(container->bounds());
    beginPlatformMove();
    // Placed under the modal view so that it is uncovered as that view slides down.
    container->insertSubviewBelow(presenterView, modalView);
    endPlatformMove();

    sendViewWillAppear(*presenter, animated);
    sendViewWillDisappear(*controller, animated);

    auto finish = [presenter, controller, modalView, animated, cleanUp](bool) {
        beginPlatformMove();
        modalView->removeFromSuperview();
        endPlatformMove();
        sendViewDidDisappear(*controller, animated);
        sendViewDidAppear(*presenter, animated);
        // Comes last so that the dismissed screen can still reach its presenter through
        // parentViewController() in viewDidDisappear.
        cleanUp();
    };
    if (animated) {
        CGRect endFrame = CGRectOffset(container->bounds(), 0, CGRectGetHeight(container->bounds()));
        beginTransition();
        UIView::animateWithDuration(modalDuration, [&] { modalView->setFrame(endFrame); },
                                    [finish](bool finished) {
                                        endTransition();
                                        finish(finished);
                                    });
    } else {
        finish(true);
    }
}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const
{
    // The order matters: a contained screen passes events to its parent even while its view has a
    // superview.
    if (auto parent = parent_.lock()) return parent;
    if (view_ && view_->superview()) return view_->superview();
    // Covered by the screen it presents, its view has left the window: keys from the presented
    // screen still reach that window (Tab, the window's shortcuts) through it.
    if (modal_ && modal_->isViewLoaded()) return modal_->view()->window();
    return nullptr;
}

MIRELDA_REGISTER_CLASS(UIViewController);
MIRELDA_REGISTER_OUTLET(UIViewController, view, UIView, setView);
MIRELDA_REGISTER_PROPERTIES(UIViewController, rows)
{
    rows.property("title", UINibDecode::localizedString, &UIViewController::setTitle)
        .property("nibName", UINibDecode::string,
                  [](UIViewController& controller, const std::string& name) { controller.setNibName(name); });
}
