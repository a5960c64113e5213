#include "UINavigationController.h"

#include "NSClassRegistry.h"

#include "NSLog.h"
#include "UIBarButtonItem.h"
#include "UIKeyCommand.h"
#include "UINavigationBar.h"
#include "UINavigationItem.h"
#include "UINibProperties.h"
#include "UIScreen.h"
#include "UIView.h"
#include "UIWindow.h"

#include <algorithm>

namespace {

// The navigation controller's own view: bar on top, the screens' area below. It tells the
// controller when it enters or leaves a window by other means than a transition (the app
// delegate's addSubview at launch), so that the top screen hears viewWillAppear then.
class UILayoutContainerView : public UIView {
public:
    std::weak_ptr<UIViewController> controller;
    void didMoveToWindow() override
    {
        if (auto owner = controller.lock()) owner->viewDidMoveToWindow(window() != nullptr);
    }
    // The bar asks for this when its top item's prompt comes or goes (a slide sizes it itself).
    void layoutSubviews() override
    {
        auto owner = std::dynamic_pointer_cast<UINavigationController>(controller.lock());
        if (owner && !owner->isTransitioning()) owner->layoutBarForItem(owner->navigationBar()->topItem().get());
    }
};

}  // namespace

UINavigationController::UINavigationController() = default;
UINavigationController::~UINavigationController() = default;

std::shared_ptr<UINavigationController> UINavigationController::initWithRootViewController(
    const std::shared_ptr<UIViewController>& root)
{
    auto controller = std::make_shared<UINavigationController>();
    if (root) controller->setRootViewController(root);
    return controller;
}

// Nulls and repeats are dropped, the first occurrence winning: {A, B, null, A} becomes {A, B}.
// Screens missing from the new list lose their parent.
void UINavigationController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers)
{
    auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
    auto oldTop = topViewController();
    for (auto& old : stack_)
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) old->setParentViewController({});
    stack_.clear();
    for (auto& controller : controllers)
        if (controller && std::find(stack_.begin(), stack_.end(), controller) == stack_.end()) stack_.push_back(controller);
    for (auto& controller : stack_) controller->setParentViewController(self);
    // The stack alone is enough here: loadView installs the top screen and fills the bar when the
    // view is first needed.
    if (!isViewLoaded()) return;
    auto newTop = topViewController();
    if (oldTop != newTop) {
        if (oldTop && isAppearing()) sendViewWillDisappear(*oldTop, false);
        if (oldTop && oldTop->isViewLoaded() && oldTop->view()->superview() == contentView_) {
            // The code here puts each add or removal of a screen's view between beginPlatformMove
            // and endPlatformMove, and sends the matching appearance calls itself.
            beginPlatformMove();
            oldTop->view()->removeFromSuperview();
            endPlatformMove();
        }
        if (oldTop && isAppearing()) sendViewDidDisappear(*oldTop, false);
        if (newTop) {
            installContent(newTop);
            if (isAppearing()) {
                sendViewWillAppear(*newTop, false);
                sendViewDidAppear(*newTop, false);
            }
        }
    }
    // Runs even when the top stays the same, since a changed screen beneath it can change the back
    // button.
    syncBarItems(false, true);
}

void UINavigationController::setRootViewController(const std::shared_ptr<UIViewController>& root)
{
    setViewControllers({root});
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const
{
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const
{
    auto top = topViewController();
    // A modal on this controller wins over one on the top screen; with neither, the answer is the
    // top screen, or null for an empty stack.
    if (auto modal = modalViewController()) return modal;
    if (top && top->modalViewController()) return top->modalViewController();
    return top;
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar()
{
    // Asking for the view makes loadView run if it has not yet, and that is where bar_ is created.
    view();
    return bar_;
}

void UINavigationController::loadView()
{
    auto container = std::make_shared<UILayoutContainerView>();
    container->controller = std::static_pointer_cast<UIViewController>(shared_from_this());
    CGRect frame = UIScreen::mainScreen().applicationFrame();
    container->setFrame(frame);
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    container->setBackgroundColor(UIColor::blackColor());
    container->setOpaque(true);

    // The content area takes what the bar leaves: with a 44-point bar and a 320 by 460 frame it
    // starts at y 44 and is 416 high.
    contentView_ = UIView::initWithFrame(CGRectMake(0, barHeight, frame.size.width, frame.size.height - barHeight));
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // During a slide a screen lies partly or wholly outside these bounds; clipping hides that
    // part.
    contentView_->setClipsToBounds(true);
    container->addSubview(contentView_);

    bar_ = std::make_shared<UINavigationBar>();
    bar_->setFrame(CGRectMake(0, 0, frame.size.width, barHeight));
    // The bar stores this action and the controller owns the bar, so a strong capture would make a
    // cycle.
    std::weak_ptr<UINavigationController> weakSelf = std::static_pointer_cast<UINavigationController>(shared_from_this());
    bar_->setBackAction([weakSelf] {
        if (auto self = weakSelf.lock()) self->backButtonTapped();
    });
    container->addSubview(bar_);
    setView(container);

    if (auto top = topViewController()) installContent(top);
    syncBarItems(false, true);
}

// Needs contentView_ to exist, and loads the screen's view if necessary. A view already in place
// is resized but not added again.
void UINavigationController::installContent(const std::shared_ptr<UIViewController>& controller)
{
    auto view = controller->view();
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setFrame(contentView_->bounds());
    if (view->superview() != contentView_) {
        beginPlatformMove();
        contentView_->addSubview(view);
        endPlatformMove();
    }
}

void UINavigationController::syncBarItems(bool animated, bool push)
{
    if (!bar_) return;
    std::vector<std::shared_ptr<UINavigationItem>> items;
    for (auto& controller : stack_) items.push_back(controller->navigationItem());
    bar_->setItems(items, animated, push);
    // An animated change sizes the bar along with its slide (transition).
    if (!animated) layoutBarForItem(bar_->topItem().get());
}

void UINavigationController::layoutBarForItem(const UINavigationItem* item)
{
    if (!bar_ || !contentView_) return;
    CGFloat height = UINavigationBar::heightForItem(item);
    if (bar_->frame().size.height == height) return;
    CGRect whole = view()->bounds();
    bar_->setFrame(CGRectMake(0, 0, whole.size.width, height));
    contentView_->setFrame(CGRectMake(0, height, whole.size.width, std::max<CGFloat>(0, whole.size.height - height)));
}

// The navigation controller's appearance is its top screen's.
void UINavigationController::viewWillAppear(bool animated)
{
    if (auto top = topViewController()) sendViewWillAppear(*top, animated);
}
void UINavigationController::viewDidAppear(bool animated)
{
    if (auto top = topViewController()) sendViewDidAppear(*top, animated);
}
void UINavigationController::viewWillDisappear(bool animated)
{
    if (auto top = topViewController()) sendViewWillDisappear(*top, animated);
}
void UINavigationController::viewDidDisappear(bool animated)
{
    if (auto top = topViewController()) sendViewDidDisappear(*top, animated);
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated)
{
    if (!controller) return;
    // Refused before the stack is touched, so the screens being slid and the stack stay in
    // agreement.
    if (transitioning_) {
        NSLog("pushViewController: " + controller->className() + " pushed while a transition runs; ignored");
        return;
    }
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        NSLog("pushViewController: " + controller->className() + " is already in the stack; ignored");
        return;
    }
    auto from = topViewController();
    // The stack must be final before the transition, which rebuilds the bar's items from it.
    stack_.push_back(controller);
    controller->setParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
    transition(from, controller, {}, true, animated);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated)
{
    // The root screen is never popped; the caller gets null then, and also during a slide.
    if (stack_.size() < 2 || transitioning_) return nullptr;
    auto popped = stack_.back();
    stack_.pop_back();
    transition(popped, topViewController(), {popped}, false, animated);
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& controller, bool animated)
{
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    // The end test comes first because it + 1 is invalid on the end iterator. A controller not in
    // the stack, or already on top, pops nothing.
    if (it == stack_.end() || it + 1 == stack_.end() || transitioning_) return {};
    // Copied out before the erase destroys the range. With {A, B, C, D} and B as target, popped is
    // {C, D} and the slide runs from D to B; C loses its parent but gets no appearance callbacks.
    std::vector<std::shared_ptr<UIViewController>> popped(it + 1, stack_.end());
    auto from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    transition(from, controller, popped, false, animated);
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (stack_.empty()) return {};
    // Passing a reference into stack_ works because the erase removes elements behind the front
    // one and leaves it in place.
    return popToViewController(stack_.front(), animated);
}

void UINavigationController::backButtonTapped() { popViewControllerAnimated(true); }

std::vector<std::shared_ptr<UIKeyCommand>> UINavigationController::keyCommands()
{
    std::vector<std::shared_ptr<UIKeyCommand>> commands;
    auto top = topViewController();
    if (!bar_ || !top || !view()->window() || modalViewController() || top->modalViewController()) return commands;
    // As with taps: nothing while a screen slides (a held key repeats, and must not press a Save
    // that is already on its way out).
    if (isTransitionInProgress()) return commands;
    auto shows = [&](const UIView* view) { return view && !view->isHidden() && view->window(); };
    auto press = [&](UIKey::Code code, const char* characters, unsigned modifiers, std::shared_ptr<UIBarButtonItem> item) {
        commands.push_back(UIKeyCommand::keyCommandWithInput(code, characters, modifiers, [item] { item->sendAction(); }));
    };
    bool hasCancel = false;
    auto item = bar_->topItem();
    auto edit = top->editButtonItem();
    for (const auto& barItem : {item ? item->leftBarButtonItem() : nullptr, item ? item->rightBarButtonItem() : nullptr}) {
        if (!barItem || !barItem->isEnabled() || !shows(bar_->viewForItem(*barItem).get())) continue;
        auto system = barItem->systemItem();
        if (system == UIBarButtonSystemItemAdd) press(UIKey::Character, "n", UIKeyModifierControl, barItem);
        if (system == UIBarButtonSystemItemSave) press(UIKey::Character, "s", UIKeyModifierControl, barItem);
        if (system == UIBarButtonSystemItemCancel) {
            press(UIKey::Escape, "", 0, barItem);
            hasCancel = true;
        }
        if (barItem == edit || system == UIBarButtonSystemItemEdit || system == UIBarButtonSystemItemDone) {
            press(UIKey::Character, "e", UIKeyModifierControl, barItem);
            // Escape leaves editing mode as Done does; the next Escape goes back.
            if (barItem == edit && top->isEditing()) {
                press(UIKey::Escape, "", 0, barItem);
                hasCancel = true;
            }
        }
    }
    if (shows(bar_->backButtonView().get())) {
        std::weak_ptr<UINavigationController> weakSelf = std::static_pointer_cast<UINavigationController>(shared_from_this());
        auto back = [weakSelf] {
            if (auto self = weakSelf.lock()) self->backButtonTapped();
        };
        // Alt+Left goes back as a browser does (Alt+Right right to left, towards the back
        // button); Escape does when no Cancel takes it.
        UIKey::Code towardsBack = bar_->isLaidOutRightToLeft() ? UIKey::Right : UIKey::Left;
        commands.push_back(UIKeyCommand::keyCommandWithInput(towardsBack, "", UIKeyModifierAlternate, back));
        if (!hasCancel) commands.push_back(UIKeyCommand::keyCommandWithInput(UIKey::Escape, "", 0, back));
    }
    return commands;
}

void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to,
                                        std::vector<std::shared_ptr<UIViewController>> popped, bool push,
                                        bool animated)
{
    auto release = [popped] {
        for (auto& controller : popped) controller->setParentViewController({});
    };
    if (!isViewLoaded()) {
        release();
        return;
    }
    // Off screen (not appearing): the stack changes without callbacks, as on the phone.
    bool onScreen = isAppearing() && view()->window();
    animated = animated && onScreen && UIView::areAnimationsEnabled();

    auto toView = to->view();  // viewDidLoad, before viewWillAppear
    // The bar takes the incoming screen's height (a prompt's line more or less): a slide moves
    // the screens' room to its place below the bar as they slide, the bar growing at once over
    // them or shrinking once they are in place, so that nothing shows between the two.
    auto toItem = to->navigationItem();
    CGFloat barHeightAfter = UINavigationBar::heightForItem(toItem.get());
    if (!animated) layoutBarForItem(toItem.get());
    else if (barHeightAfter > bar_->frame().size.height)
        bar_->setFrame(CGRectMake(0, 0, bar_->frame().size.width, barHeightAfter));
    CGRect home = contentView_->bounds();
    CGFloat width = CGRectGetWidth(home);
    toView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    toView->setFrame(animated ? CGRectOffset(home, push ? width : -width, 0) : home);
    beginPlatformMove();
    contentView_->addSubview(toView);
    endPlatformMove();

    if (onScreen) {
        sendViewWillAppear(*to, animated);
        if (from) sendViewWillDisappear(*from, animated);
    }
    syncBarItems(animated, push);

    auto self = std::static_pointer_cast<UINavigationController>(shared_from_this());
    auto finish = [self, from, to, animated, onScreen, release](bool) {
        if (from && from->isViewLoaded() && from->view()->superview() == self->contentView_) {
            beginPlatformMove();
            from->view()->removeFromSuperview();
            endPlatformMove();
        }
        if (onScreen) {
            if (from) sendViewDidDisappear(*from, animated);
            sendViewDidAppear(*to, animated);
        }
        release();
    };
    if (!animated) {
        finish(true);
        return;
    }
    transitioning_ = true;
    beginTransition();
    auto fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    UIView::animateWithDuration(
        transitionDuration,
        [&] {
            CGRect whole = view()->bounds();
            contentView_->setFrame(CGRectMake(0, barHeightAfter, whole.size.width, std::max<CGFloat>(0, whole.size.height - barHeightAfter)));
            CGRect room = contentView_->bounds();
            toView->setFrame(room);
            if (fromView) fromView->setFrame(CGRectOffset(room, push ? -width : width, 0));
        },
        [self, finish](bool finished) {
            if (auto top = self->topViewController()) self->layoutBarForItem(top->navigationItem().get());
            self->transitioning_ = false;
            endTransition();
            finish(finished);
        });
}

MIRELDA_REGISTER_SUBCLASS(UINavigationController, UIViewController);
MIRELDA_REGISTER_OUTLET(UINavigationController, rootViewController, UIViewController, setRootViewController);
MIRELDA_REGISTER_PROPERTIES(UINavigationController, rows)
{
    // The outlet and this property share one setter, so assigning either replaces the whole stack
    // with that one screen.
    rows.reference<UIViewController>("rootViewController", &UINavigationController::setRootViewController);
}
