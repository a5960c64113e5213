#include "UIView.h"

#include "NSClassRegistry.h"
#include "NSLog.h"
#include "UINibProperties.h"
#include "UIAnimationClock.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(UIView, UIResponder);
MIRELDA_REGISTER_PROPERTIES(UIView, rows)
{
    using namespace UINibDecode;
    rows.property("frame", rect, &UIView::setupWithFrame)
        .property("backgroundColor", color, &UIView::setBackgroundColor)
        .property("alpha", number, &UIView::setAlpha)
        .property("hidden", boolean, &UIView::setHidden)
        .property("opaque", boolean, &UIView::setOpaque)
        .property("clipsToBounds", boolean, &UIView::setClipsToBounds)
        .property("userInteractionEnabled", boolean, &UIView::setUserInteractionEnabled)
        .property("tag", integer, &UIView::setTag)
        .reference<UIView>("accessibilityLabelledBy", &UIView::setAccessibilityLabelledBy)
        .property("autoresizesSubviews", boolean, &UIView::setAutoresizesSubviews)
        .property("autoresizingMask",
                  Flags(named<unsigned>("UIViewAutoresizing",
                                        {{"flexibleLeftMargin", UIViewAutoresizingFlexibleLeftMargin},
                                         {"flexibleWidth", UIViewAutoresizingFlexibleWidth},
                                         {"flexibleRightMargin", UIViewAutoresizingFlexibleRightMargin},
                                         {"flexibleTopMargin", UIViewAutoresizingFlexibleTopMargin},
                                         {"flexibleHeight", UIViewAutoresizingFlexibleHeight},
                                         {"flexibleBottomMargin", UIViewAutoresizingFlexibleBottomMargin}})),
                  &UIView::setAutoresizingMask)
        .property("contentMode",
                  named<UIViewContentMode>("UIViewContentMode", {{"scaleToFill", UIViewContentModeScaleToFill},
                                                                 {"scaleAspectFit", UIViewContentModeScaleAspectFit},
                                                                 {"scaleAspectFill", UIViewContentModeScaleAspectFill},
                                                                 {"redraw", UIViewContentModeRedraw},
                                                                 {"center", UIViewContentModeCenter}}),
                  &UIView::setContentMode);
}

namespace {
using AnimationContext = UIAnimator::BlockContext;

// The frame loop's of the moment (its animator's), as the animations themselves.
std::vector<AnimationContext>& animationContexts() { return UIAnimator::shared().openBlocks(); }

bool& animationsEnabledFlag() { return UIAnimator::shared().animationsEnabled(); }

// Splits a change of the superview's size among the flexible parts of one axis, in proportion
// to their current sizes (evenly when they are all zero), as the platform does.
void autoresizeAxis(CGFloat& origin, CGFloat& length, CGFloat oldTotal, CGFloat newTotal, bool flexLead,
                    bool flexLength, bool flexTrail)
{
    CGFloat delta = newTotal - oldTotal;
    if (delta == 0 || !(flexLead || flexLength || flexTrail)) return;
    // With origin 10 and length 80 in a total of 100, the trail is 10. Growing to 200 with length
    // and trail flexible, the sum is 90: the length gains 100 * 80 / 90, about 88.9, and the trail
    // gets the other 11.1 simply by being what is left over.
    CGFloat lead = origin, trail = oldTotal - origin - length;
    // A part that is already negative, as when the child sticks out past an edge, counts as zero
    // and takes no share of a proportional split.
    CGFloat sum = (flexLead ? std::max<CGFloat>(lead, 0) : 0) + (flexLength ? std::max<CGFloat>(length, 0) : 0) +
                  (flexTrail ? std::max<CGFloat>(trail, 0) : 0);
    int count = int(flexLead) + int(flexLength) + int(flexTrail);
    auto share = [&](bool flex, CGFloat value) -> CGFloat {
        if (!flex) return 0;
        return sum > 0 ? delta * std::max<CGFloat>(value, 0) / sum : delta / count;
    };
    CGFloat dLead = share(flexLead, lead), dLength = share(flexLength, length);
    origin += dLead;
    // A superview that shrinks a lot can ask for more than the length has; it stops at zero and
    // does not turn negative.
    length = std::max<CGFloat>(0, length + dLength);
}
}  // namespace

namespace {
// How many views choose a direction of their own: while none does, every view takes the
// application's, and nothing walks up the tree to find it.
int viewsWithOwnDirection = 0;
}  // namespace

UIView::~UIView()
{
    if (semanticContentAttribute_ != UISemanticContentAttribute::Unspecified) --viewsWithOwnDirection;
}

std::shared_ptr<UIView> UIView::initWithFrame(CGRect frame)
{
    // The frame is set only once a shared_ptr owns the view, because weak_from_this is still empty
    // inside a constructor.
    auto view = std::make_shared<UIView>();
    view->setupWithFrame(frame);
    return view;
}

// ---- geometry -------------------------------------------------------------------------------

namespace {
bool isFinite(CGRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}
}  // namespace

void UIView::setFrame(CGRect frame)
{
    // The platform raises on geometry that is not a number; here the view keeps its frame.
    if (!isFinite(frame)) {
        NSLog("Ignoring a frame that is not a number for " + description());
        return;
    }
    // The same frame is still worked through while an animation runs: setting it outside an
    // animation block then stops the animation, and the view jumps to its target.
    if (frame == frame_ && !frameAnimation_) return;
    // Read before frame_ changes. A new animation thus starts where the view appears now, even
    // halfway through an earlier one.
    CGRect from = presentationFrame();
    CGSize oldSize = frame_.size;
    invalidateExtent();
    frame_ = frame;
    startAnimation(frameAnimation_, from, frame_);
    // This runs after frame_ is stored, since resizeSubviews takes the new size from frame_ and
    // gets only the old one as an argument. Inside an animation block the children's frames
    // animate along with it. A plain move leaves subviews and layout alone.
    if (oldSize != frame.size) boundsSizeDidChange(oldSize);
    invalidateExtent();
}

// Moves the view without disturbing a running frame animation: both of its ends shift by the same
// distance. Running from x 0 to x 100 and moved to x 130, it goes on from 30 to 130 with its
// timing unchanged. A change of size goes through setFrame, which ends or replaces the animation.
void UIView::moveFrameKeepingAnimation(CGRect frame)
{
    if (frame.size != frame_.size || !isFinite(frame)) {
        setFrame(frame);
        return;
    }
    CGFloat dx = frame.origin.x - frame_.origin.x, dy = frame.origin.y - frame_.origin.y;
    frame_ = frame;
    if (frameAnimation_) {
        frameAnimation_->from = CGRectOffset(frameAnimation_->from, dx, dy);
        frameAnimation_->to = frame;
    }
}

void UIView::setBounds(CGRect bounds)
{
    if (!isFinite(bounds)) {
        NSLog("Ignoring bounds that are not a number for " + description());
        return;
    }
    // A new size grows or shrinks the view about its centre. A frame at (10, 10) of 100 by 50 has
    // its centre at (60, 35); given the size 60 by 30 it moves to (30, 20).
    if (bounds.size != frame_.size) {
        CGPoint c = center();
        setFrame(CGRectMake(c.x - bounds.size.width / 2, c.y - bounds.size.height / 2, bounds.size.width,
                            bounds.size.height));
    }
    if (bounds.origin == boundsOrigin_ && !boundsAnimation_) return;
    CGPoint from = presentationBoundsOrigin();
    invalidateExtent();
    boundsOrigin_ = bounds.origin;
    startAnimation(boundsAnimation_, from, boundsOrigin_);
    invalidateExtent();
}

// Scrolls by having the window shift what is already drawn, when that gives the same picture as
// drawing again. If any condition in copyable fails, setBounds does the work and marks the whole
// extent dirty.
void UIView::scrollBoundsOriginTo(CGPoint origin)
{
    auto w = window();
    CGRect visible = w ? presentationRectInWindow(CGRect{boundsOrigin_, frame_.size}) : CGRectZero;
    auto copyable = [&] {
        if (!w || w.get() == this || !clipsToBounds_ || boundsAnimation_ || !std::isfinite(origin.x) || !std::isfinite(origin.y))
            return false;
        // In an open animation block the scroll has to animate, which setBounds takes care of. An
        // animation running anywhere rules the copy out too, as it may be changing what lies in
        // the area.
        if ((!animationContexts().empty() && animationsEnabledFlag()) || UIAnimator::shared().hasRunningAnimations()) return false;
        // Behind a missing or translucent background something that does not scroll shows through,
        // and a copy would drag it along.
        if (!backgroundColor_ || backgroundColor_->alpha() < 1) return false;
        // Keeps the parent alive while the raw pointer stands on it, since superview_ is only a
        // weak reference.
        std::shared_ptr<UIView> held;
        for (const UIView* v = this; v;) {
            // The test covers the view and its ancestors: a translucent one blends in what lies
            // behind it, and under a transform the scroll distance is no longer the distance moved
            // in the window.
            if (v->hidden_ || v->alpha_ < 1 || v->isAnimating() || !CGAffineTransformIsIdentity(v->transform_)) return false;
            auto parent = v->superview_.lock();
            if (!parent) break;
            // Siblings drawn after it (and their subtrees) must not cover what moves.
            bool after = false;
            for (const auto& sibling : parent->subviews_) {
                if (sibling.get() == v) {
                    after = true;
                    continue;
                }
                if (after && !sibling->hidden_ && sibling->alpha_ > 0.001 &&
                    CGRectIntersectsRect(sibling->visibleExtentInWindow(), visible))
                    return false;
            }
            held = parent;
            v = held.get();
        }
        return true;
    };
    if (!copyable()) {
        setBounds(CGRect{origin, frame_.size});
        return;
    }
    CGPoint old = boundsOrigin_;
    if (origin == old) return;
    boundsOrigin_ = origin;
    // The offset is the old origin minus the new one, because content moves against the scroll:
    // going from y 100 to y 140 shifts the picture by -40, upwards.
    w->scrollRect(visible, CGPointMake(old.x - origin.x, old.y - origin.y));
}

void UIView::setCenter(CGPoint c)
{
    setFrame(CGRectMake(c.x - frame_.size.width / 2, c.y - frame_.size.height / 2, frame_.size.width, frame_.size.height));
}

namespace {
// An empty slot means the value is at rest, so the model value is what shows. A filled one is
// evaluated at the animation clock's current time on each call, with nothing stored.
template <typename Value>
Value presentationOf(const std::optional<UIViewPropertyAnimation<Value>>& animation, const Value& model)
{
    return animation ? animation->valueAt(UIAnimationClock::now()) : model;
}
}  // namespace

CGRect UIView::presentationFrame() const { return presentationOf(frameAnimation_, frame_); }
CGPoint UIView::presentationBoundsOrigin() const { return presentationOf(boundsAnimation_, boundsOrigin_); }
double UIView::presentationAlpha() const { return presentationOf(alphaAnimation_, alpha_); }
CGAffineTransform UIView::presentationTransform() const { return presentationOf(transformAnimation_, transform_); }

std::optional<Color> UIView::presentationBackgroundColor() const
{
    if (backgroundColorAnimation_) return backgroundColorAnimation_->valueAt(UIAnimationClock::now());
    if (backgroundColor_) return backgroundColor_->color();
    return std::nullopt;
}

void UIView::setTransform(const CGAffineTransform& transform)
{
    auto finite = [](CGFloat v) { return std::isfinite(v); };
    if (!(finite(transform.a) && finite(transform.b) && finite(transform.c) && finite(transform.d) &&
          finite(transform.tx) && finite(transform.ty))) {
        NSLog("Ignoring a transform that is not a number for " + description());
        return;
    }
    if (transform == transform_ && !transformAnimation_) return;
    CGAffineTransform from = presentationTransform();
    invalidateExtent();
    transform_ = transform;
    startAnimation(transformAnimation_, from, transform_);
    invalidateExtent();
}

// Autoresizing happens at once, while layoutSubviews waits for layoutIfNeeded. It therefore finds
// the subviews already resized and has the last word on their frames.
void UIView::boundsSizeDidChange(CGSize oldSize)
{
    if (autoresizesSubviews_) resizeSubviews(oldSize);
    setNeedsLayout();
}

void UIView::resizeSubviews(CGSize oldSize)
{
    // Goes by index and holds each child, because setFrame reaches boundsSizeDidChange, which
    // subclasses override and which might change the list.
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        std::shared_ptr<UIView> child = subviews_[i];
        unsigned m = child->autoresizingMask_;
        if (m == UIViewAutoresizingNone) continue;
        CGRect f = child->frame_;
        autoresizeAxis(f.origin.x, f.size.width, oldSize.width, frame_.size.width, m & UIViewAutoresizingFlexibleLeftMargin,
                       m & UIViewAutoresizingFlexibleWidth, m & UIViewAutoresizingFlexibleRightMargin);
        autoresizeAxis(f.origin.y, f.size.height, oldSize.height, frame_.size.height, m & UIViewAutoresizingFlexibleTopMargin,
                       m & UIViewAutoresizingFlexibleHeight, m & UIViewAutoresizingFlexibleBottomMargin);
        child->setFrame(f);
    }
}

// ---- the tree -------------------------------------------------------------------------------

std::shared_ptr<UIWindow> UIView::window() const
{
    const UIView* v = this;
    std::shared_ptr<UIView> held;
    while (auto parent = v->superview_.lock()) {
        held = parent;
        v = held.get();
    }
    // The walk above ends at the root, so only a tree with a window at its top yields one. A
    // window asked for its own window answers with itself.
    if (auto w = dynamic_cast<const UIWindow*>(v))
        return std::static_pointer_cast<UIWindow>(const_cast<UIWindow*>(w)->weak_from_this().lock());
    return nullptr;
}

// A view counts as its own descendant. insertSubview relies on this to refuse adding a view to
// itself, and detachFromWindow to catch the view that has the focus itself.
bool UIView::isDescendantOfView(const UIView* view) const
{
    if (!view) return false;
    for (const UIView* v = this; v;) {
        if (v == view) return true;
        auto parent = v->superview_.lock();
        v = parent.get();
    }
    return false;
}

// Searches depth first, starting with the view itself and then its subviews from back to front;
// where a tag occurs twice, the first one met wins.
std::shared_ptr<UIView> UIView::viewWithTag(int tag)
{
    if (tag_ == tag) return std::static_pointer_cast<UIView>(weak_from_this().lock());
    for (const auto& child : subviews_)
        if (auto found = child->viewWithTag(tag)) return found;
    return nullptr;
}

// Tells the parent before its children. The list is copied after the view's own callback, so
// subviews added there are told too, and changes made by the children's callbacks do not upset the
// loop.
void UIView::notifyMoveToWindow(UIWindow* newWindow, bool did)
{
    if (did)
        didMoveToWindow();
    else
        willMoveToWindow(newWindow);
    auto children = subviews_;
    for (const auto& child : children) child->notifyMoveToWindow(newWindow, did);
}

void UIView::detachFromWindow(UIWindow* w)
{
    // The first responder leaves the window with its subtree.
    auto responder = std::dynamic_pointer_cast<UIView>(w->firstResponder());
    if (responder && responder->isDescendantOfView(this)) {
        // The focus is cleared before the view is asked to resign. The base resignFirstResponder
        // then finds nothing to give up and does not consult canResignFirstResponder, so a view
        // leaving the window cannot hold on to the focus; the call still lets an override end its
        // editing.
        w->firstResponder_.reset();
        w->firstResponderDidChange();
        responder->resignFirstResponder();
    }
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubview(view, subviews_.size()); }

void UIView::insertSubview(const std::shared_ptr<UIView>& view, std::size_t index)
{
    // A view cannot hold itself or an ancestor.
    if (!view || isDescendantOfView(view.get())) return;
    // Erasing the view from its old list must not destroy it when that list was its last owner.
    std::shared_ptr<UIView> keep = view;
    index = std::min(index, subviews_.size());
    // Already a subview here: this is only a change of order, so the superview and window
    // callbacks are skipped and the focus stays.
    if (view->superview_.lock().get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t current = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing moves the later entries down by one. Moving A to index 2 in [A, B, C] leaves [B,
        // C], the index becomes 1, and the result is [B, A, C], with A just before C as asked.
        if (index > current) --index;
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), view);
        view->invalidateExtent();
        UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
        return;
    }
    auto newWindow = window();
    auto oldWindow = view->window();
    bool windowChanges = newWindow != oldWindow;
    view->willMoveToSuperview(this);
    if (windowChanges) view->notifyMoveToWindow(newWindow.get(), false);
    if (auto old = view->superview()) {
        // Must come while the view still hangs in its old place: the area to redraw is found
        // through the superview chain.
        view->invalidateExtent();
        // A move between superviews of one window keeps the first responder; only leaving that
        // window takes it away.
        if (oldWindow && windowChanges) view->detachFromWindow(oldWindow.get());
        old->willRemoveSubview(view.get());
        old->subviews_.erase(std::find(old->subviews_.begin(), old->subviews_.end(), view));
    }
    view->superview_ = std::static_pointer_cast<UIView>(weak_from_this().lock());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    // Marks made while the view was outside this tree never reached these ancestors. Without
    // passing them on here, layoutIfNeeded would stop above the view and its layout would wait for
    // some later change.
    if (view->needsLayout_ || view->descendantNeedsLayout_) {
        for (UIView* v = this; v;) {
            v->descendantNeedsLayout_ = true;
            auto parent = v->superview_.lock();
            v = parent.get();
        }
        if (newWindow) newWindow->subtreeNeedsLayout();
    }
    didAddSubview(view.get());
    view->didMoveToSuperview();
    if (windowChanges) view->notifyMoveToWindow(newWindow.get(), true);
    view->invalidateExtent();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
}

void UIView::insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // If the sibling is not a subview here, the view goes to the very back.
    insertSubview(view, it == subviews_.end() ? 0 : static_cast<std::size_t>(it - subviews_.begin()));
}

void UIView::insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // One past the sibling, since later entries are drawn on top. If the sibling is not a subview
    // here, the view goes to the front.
    insertSubview(view, it == subviews_.end() ? subviews_.size() : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void UIView::removeFromSuperview()
{
    auto parent = superview();
    if (!parent) return;
    // The erase below may drop the last reference the tree held, and the rest of the method still
    // uses the view.
    auto keep = std::static_pointer_cast<UIView>(weak_from_this().lock());
    auto oldWindow = window();
    invalidateExtent();
    willMoveToSuperview(nullptr);
    if (oldWindow) {
        notifyMoveToWindow(nullptr, false);
        detachFromWindow(oldWindow.get());
    }
    parent->willRemoveSubview(this);
    // Looked up only after the callbacks, which may have changed the list; the check against the
    // end covers a view that is already gone from it.
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [this](const std::shared_ptr<UIView>& v) { return v.get() == this; });
    if (it != parent->subviews_.end()) parent->subviews_.erase(it);
    superview_.reset();
    didMoveToSuperview();
    // By now superview_ is empty, so didMoveToWindow sees a view without a window, whereas
    // willMoveToWindow ran while it still had one.
    if (oldWindow) notifyMoveToWindow(nullptr, true);
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *parent);
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view)
{
    // The count still includes the view itself. With three subviews the index is 3, and
    // insertSubview lowers it to 2 after the erase, which is the last place.
    if (view && view->superview_.lock().get() == this) insertSubview(view, subviews_.size());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view)
{
    if (view && view->superview_.lock().get() == this) insertSubview(view, 0);
}

// ---- appearance -----------------------------------------------------------------------------

void UIView::setAlpha(double alpha)
{
    // Comparisons with NaN are false, so the clamp below would let it through.
    if (std::isnan(alpha)) return;
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_ && !alphaAnimation_) return;
    double from = presentationAlpha();
    alpha_ = alpha;
    startAnimation(alphaAnimation_, from, alpha_);
    invalidateExtent();
}

void UIView::setHighlighted(bool highlighted)
{
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void UIView::setHidden(bool hidden)
{
    if (hidden == hidden_) return;
    // invalidateExtent does nothing for a hidden view, so the area is marked before the flag goes
    // on and after it goes off.
    if (hidden) invalidateExtent();
    hidden_ = hidden;
    if (!hidden) invalidateExtent();
    if (auto parent = superview()) UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *parent);
}

// ---- accessibility --------------------------------------------------------------------------

UIAccessibilityDescription UIView::accessibilityDescription() const
{
    UIAccessibilityDescription description;
    description.role = accessibilityRole_;
    if (accessibilityLabel_) {
        description.name = *accessibilityLabel_;
        if (description.role == UIAccessibilityRole::None) description.role = UIAccessibilityRole::Panel;
    }
    description.states |= accessibilityStates_;
    // The view of a screen presented modally is a modal dialog named by the screen it shows.
    if (auto controller = std::dynamic_pointer_cast<UIViewController>(nextResponderOverride_.lock());
        controller && controller->presentingViewController() && description.role == UIAccessibilityRole::None) {
        description.role = UIAccessibilityRole::Dialog;
        description.states |= UIAccessibilityStateModal;
        auto shown = controller;
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(controller))
            if (auto visible = navigation->visibleViewController()) shown = visible;
        if (!accessibilityLabel_) description.name = shown->title();
    }
    return description;
}

// Hidden subviews are left out, which is why setHidden posts ChildrenChanged for the parent.
std::vector<std::shared_ptr<UIView>> UIView::accessibilityChildren() const
{
    std::vector<std::shared_ptr<UIView>> children;
    for (const auto& subview : subviews_)
        if (!subview->isHidden()) children.push_back(subview);
    return children;
}

void UIView::setAccessibilityRole(UIAccessibilityRole role)
{
    accessibilityRole_ = role;
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
}

void UIView::setAccessibilityLabel(std::optional<std::string> label)
{
    accessibilityLabel_ = std::move(label);
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
}

void UIView::setAccessibilityLabelledBy(const std::shared_ptr<UIView>& label)
{
    if (auto old = accessibilityLabelledBy_.lock()) old->accessibilityLabelFor_.reset();
    accessibilityLabelledBy_ = label;
    if (label) label->accessibilityLabelFor_ = std::static_pointer_cast<UIView>(shared_from_this());
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
}

void UIView::setAccessibilityStates(unsigned states)
{
    if (states == accessibilityStates_) return;
    accessibilityStates_ = states;
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
}

void UIView::setBackgroundColor(std::shared_ptr<UIColor> color)
{
    std::optional<Color> from = presentationBackgroundColor();
    backgroundColor_ = std::move(color);
    std::optional<Color> to = backgroundColor_ ? std::optional<Color>(backgroundColor_->color()) : std::nullopt;
    // To or from no colour is a fade of the other one.
    if (from || to) startAnimation(backgroundColorAnimation_, from.value_or(to->withAlpha(0)), to.value_or(from->withAlpha(0)));
    setNeedsDisplay();
}

void UIView::setClipsToBounds(bool clips)
{
    if (clips == clipsToBounds_) return;
    invalidateExtent();
    clipsToBounds_ = clips;
}

void UIView::setContentMode(UIViewContentMode mode)
{
    contentMode_ = mode;
    setNeedsDisplay();
}

// ---- layout ---------------------------------------------------------------------------------

void UIView::setNeedsLayout()
{
    needsLayout_ = true;
    // Ancestors get only the descendant flag: they need not lay themselves out, but layoutIfNeeded
    // must find an unbroken trail down to this view.
    for (auto parent = superview(); parent; parent = parent->superview()) parent->descendantNeedsLayout_ = true;
    if (auto w = window()) w->subtreeNeedsLayout();
}

void UIView::layoutIfNeeded()
{
    if (needsLayout_) {
        // Cleared before layoutSubviews, so that a setNeedsLayout made during the layout survives
        // and is served by the next pass.
        needsLayout_ = false;
        layoutSubviews();
        // A screen's view tells its screen (the view's next responder), before its subviews lay out.
        if (auto screen = std::dynamic_pointer_cast<UIViewController>(nextResponderOverride_.lock()))
            screen->viewDidLayoutSubviews();
    }
    if (!descendantNeedsLayout_) return;
    descendantNeedsLayout_ = false;
    auto children = subviews_;
    for (const auto& child : children)
        if (child->needsLayout_ || child->descendantNeedsLayout_) child->layoutIfNeeded();
}

void UIView::sizeToFit()
{
    CGSize size = sizeThatFits(frame_.size);
    setFrame(CGRect{frame_.origin, size});
}

// ---- layout direction -----------------------------------------------------------------------

void UIView::setSemanticContentAttribute(UISemanticContentAttribute attribute)
{
    if (attribute == semanticContentAttribute_) return;
    invalidateExtent();
    if (semanticContentAttribute_ == UISemanticContentAttribute::Unspecified) ++viewsWithOwnDirection;
    if (attribute == UISemanticContentAttribute::Unspecified) --viewsWithOwnDirection;
    semanticContentAttribute_ = attribute;
    // Everything below may place and draw itself otherwise now.
    std::vector<UIView*> pending{this};
    while (!pending.empty()) {
        UIView* view = pending.back();
        pending.pop_back();
        view->setNeedsLayout();
        for (const auto& child : view->subviews_) pending.push_back(child.get());
    }
    invalidateExtent();
}

UIUserInterfaceLayoutDirection UIView::effectiveUserInterfaceLayoutDirection() const
{
    if (viewsWithOwnDirection == 0) return UIApplication::defaultLayoutDirection();
    std::shared_ptr<UIView> held;
    for (const UIView* v = this; v;) {
        switch (v->semanticContentAttribute_) {
        case UISemanticContentAttribute::ForceLeftToRight: return UIUserInterfaceLayoutDirection::LeftToRight;
        case UISemanticContentAttribute::ForceRightToLeft: return UIUserInterfaceLayoutDirection::RightToLeft;
        case UISemanticContentAttribute::Unspecified: break;
        }
        held = v->superview_.lock();
        v = held.get();
    }
    return UIApplication::defaultLayoutDirection();
}

bool UIView::mirrorsSubviews() const { return isLaidOutRightToLeft() && !dynamic_cast<const UIWindow*>(this); }

CGRect UIView::frameForSubviewAtRect(CGRect rect) const
{
    if (mirrorsSubviews()) rect.origin.x = frame_.size.width - rect.origin.x - rect.size.width;
    return rect;
}

CGRect UIView::rectForLayoutDirection(CGRect rect) const
{
    if (!isLaidOutRightToLeft()) return rect;
    CGRect b = bounds();
    rect.origin.x = 2 * b.origin.x + b.size.width - rect.origin.x - rect.size.width;
    return rect;
}

// ---- drawing --------------------------------------------------------------------------------

void UIView::setNeedsDisplay() { setNeedsDisplayInRect(CGRect{presentationBoundsOrigin(), presentationFrame().size}); }

// Takes a rectangle in the view's own coordinates. Without a window nothing is recorded;
// insertSubview marks the whole extent when the view joins one.
void UIView::setNeedsDisplayInRect(CGRect rect)
{
    if (auto w = window()) w->invalidateRect(presentationRectInWindow(rect));
}

namespace {
// Where a rectangle of a frame's coordinates lands under a transform about the frame's centre.
CGRect transformedAboutCentre(CGRect r, CGRect frame, const CGAffineTransform& t)
{
    if (CGAffineTransformIsIdentity(t)) return r;
    // The centre is moved to zero, the transform applied, and the centre moved back. A frame at
    // (0, 0) of 100 by 50 scaled by 2 becomes (-50, -25) with 200 by 100. A rotation gives the
    // upright box around the turned rectangle.
    CGFloat cx = CGRectGetMidX(frame), cy = CGRectGetMidY(frame);
    return CGRectOffset(CGRectApplyAffineTransform(CGRectOffset(r, -cx, -cy), t), cx, cy);
}

// Where a subview's frame stands in its superview's own coordinates: mirrored about the
// superview's width where it lays out right to left.
CGRect placed(CGRect frame, const UIView* superview, CGFloat width)
{
    if (superview && superview->mirrorsSubviews()) frame.origin.x = width - frame.origin.x - frame.size.width;
    return frame;
}

CGRect presentationPlaced(const UIView& v)
{
    auto parent = v.superview();
    return placed(v.presentationFrame(), parent.get(), parent ? parent->presentationFrame().size.width : 0);
}

// A rectangle of a view's own coordinates in its superview's, by presentation values.
CGRect toSuperview(const UIView& v, CGRect r)
{
    CGRect f = presentationPlaced(v);
    CGPoint o = v.presentationBoundsOrigin();
    return transformedAboutCentre(CGRectOffset(r, f.origin.x - o.x, f.origin.y - o.y), f, v.presentationTransform());
}

// The area the view and its subtree can paint. Subviews that stick out widen it, level by level; a
// view that clips ends the search, as nothing shows beyond its bounds.
CGRect extentInOwnCoordinates(const UIView& v)
{
    CGRect extent{v.presentationBoundsOrigin(), v.presentationFrame().size};
    if (v.clipsToBounds()) return extent;
    for (const auto& child : v.subviews())
        if (!child->isHidden()) extent = CGRectUnion(extent, toSuperview(*child, extentInOwnCoordinates(*child)));
    return extent;
}
}  // namespace

CGRect UIView::visibleExtentInWindow() const { return presentationRectInWindow(extentInOwnCoordinates(*this)); }

CGRect UIView::presentationRectInWindow(CGRect r) const
{
    std::shared_ptr<UIView> held;
    for (const UIView* v = this; v;) {
        auto parent = v->superview_.lock();
        // The root's own frame is not applied, so the result is in the window's own coordinates.
        if (!parent) break;
        r = toSuperview(*v, r);
        // An ancestor that clips shows nothing of it beyond its bounds (a scroll view's content).
        if (parent->clipsToBounds_)
            r = CGRectIntersection(r, CGRect{parent->presentationBoundsOrigin(), parent->presentationFrame().size});
        held = parent;
        v = held.get();
    }
    return r;
}

// Marks everything the view and its subtree show at this moment. Setters that move or reshape the
// view call it on both sides of the change: first to clear the old picture, then to draw the new
// one.
void UIView::invalidateExtent()
{
    if (hidden_) return;
    if (auto w = window()) w->invalidateRect(visibleExtentInWindow());
}

void UIView::drawHierarchy(Painter& painter)
{
    if (hidden_) return;
    double alpha = presentationAlpha();
    if (alpha <= 0.001) return;
    CGRect f = presentationFrame();
    CGPoint o = presentationBoundsOrigin();
    PainterStateSaver saver(painter);
    painter.translate(-o.x, -o.y);
    bool layer = alpha < 0.999;
    if (layer) painter.beginTransparencyLayer(alpha);
    CGRect local{o, f.size};
    CGRect visible = CGRectIntersection(local, painter.clipBounds());
    if (!CGRectIsEmpty(visible)) {
        if (auto background = presentationBackgroundColor(); background && !background->isClear())
            painter.fillRect(local, *background);
        PainterStateSaver contentSaver(painter);
        // What a view draws stays inside its bounds, as a backing store would keep it.
        painter.clipToRect(local);
        if (painter.canvas().drawnTexts()) painter.canvas().setTextSource(this);
        drawRect(painter, visible);
    }
    if (clipsToBounds_) painter.clipToRect(local);
    drawSubtree(painter);
    if (layer) painter.endTransparencyLayer();
}

void UIView::drawSubtree(Painter& painter)
{
    CGRect clip = painter.clipBounds();
    bool mirror = mirrorsSubviews();
    CGFloat width = presentationFrame().size.width;
    // By index, holding each child: a drawRect that changes the tree cannot pull it from under us.
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        std::shared_ptr<UIView> child = subviews_[i];
        if (child->hidden_) continue;
        CGRect f = child->presentationFrame();
        if (mirror) f.origin.x = width - f.origin.x - f.size.width;
        CGAffineTransform t = child->presentationTransform();
        // Only a view whose subtree cannot reach beyond it can be skipped by its frame alone.
        if ((child->clipsToBounds_ || child->subviews_.empty()) && !CGRectIntersectsRect(clip, transformedAboutCentre(f, f, t)))
            continue;
        PainterStateSaver saver(painter);
        painter.translate(f.origin.x, f.origin.y);
        if (!CGAffineTransformIsIdentity(t)) painter.concatTransform(t, CGPointMake(f.size.width / 2, f.size.height / 2));
        child->drawHierarchy(painter);
    }
}

// ---- hit testing and conversion ---------------------------------------------------------------

bool UIView::pointInside(CGPoint point, const UIEvent*) const { return CGRectContainsPoint(bounds(), point); }

std::shared_ptr<UIView> UIView::hitTest(CGPoint point, const UIEvent* event)
{
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    auto children = subviews_;
    bool mirror = mirrorsSubviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const auto& child = *it;
        CGRect f = child->frame_;
        if (mirror) f.origin.x = frame_.size.width - f.origin.x - f.size.width;
        CGPoint p = CGPointMake(point.x - f.origin.x + child->boundsOrigin_.x, point.y - f.origin.y + child->boundsOrigin_.y);
        if (auto hit = child->hitTest(p, event)) return hit;
    }
    return std::static_pointer_cast<UIView>(weak_from_this().lock());
}

namespace {
// Model-value conversion to the root of the tree (the window's own coordinates).
CGPoint toRoot(const UIView* view, CGPoint p)
{
    std::shared_ptr<UIView> held;
    for (const UIView* v = view; v;) {
        auto parent = v->superview();
        if (!parent) break;
        CGRect f = placed(v->frame(), parent.get(), parent->frame().size.width);
        CGRect b = v->bounds();
        p = CGPointMake(p.x - b.origin.x + f.origin.x, p.y - b.origin.y + f.origin.y);
        held = parent;
        v = held.get();
    }
    return p;
}

CGPoint fromRoot(const UIView* view, CGPoint p)
{
    // toRoot is nothing but a sum of shifts, so where the view's zero point lands is the whole
    // offset, and subtracting it undoes the conversion.
    CGPoint zero = toRoot(view, CGPointZero);
    return CGPointMake(p.x - zero.x, p.y - zero.y);
}
}  // namespace

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const
{
    // Goes by way of the root, so both views have to be in the same tree for the result to mean
    // anything. A null view stands for the root's coordinates.
    CGPoint w = toRoot(this, point);
    return view ? fromRoot(view, w) : w;
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const
{
    CGPoint w = view ? toRoot(view, point) : point;
    return fromRoot(this, w);
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const
{
    // Conversion only shifts, so the size carries over unchanged.
    return CGRect{convertPointToView(rect.origin, view), rect.size};
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const
{
    return CGRect{convertPointFromView(rect.origin, view), rect.size};
}

// ---- responders ---------------------------------------------------------------------------------

std::shared_ptr<UIResponder> UIView::nextResponder() const
{
    // A screen's view hands on to its controller in place of its superview. The reference is weak;
    // once the controller is gone, the chain goes straight up the tree again.
    if (auto controller = nextResponderOverride_.lock()) return controller;
    return superview();
}

bool UIView::becomeFirstResponder()
{
    if (!canBecomeFirstResponder() && !canBecomeFocusedByKeyboard()) return false;
    auto w = window();
    if (!w) return false;
    return w->makeFirstResponder(std::static_pointer_cast<UIResponder>(weak_from_this().lock()));
}

bool UIView::resignFirstResponder()
{
    // Not having the focus counts as success. False comes back only when the view has it and
    // canResignFirstResponder refuses.
    if (auto w = window(); w && w->firstResponder().get() == this) {
        if (!canResignFirstResponder()) return false;
        w->firstResponder_.reset();
        w->firstResponderDidChange();
    }
    return true;
}

bool UIView::endEditing(bool force)
{
    auto w = window();
    auto responder = w ? std::dynamic_pointer_cast<UIView>(w->firstResponder()) : nullptr;
    // With no first responder, or one outside this view, there is nothing to end, and that is a
    // success.
    if (!responder || (responder.get() != this && !responder->isDescendantOfView(this))) return true;
    if (responder->resignFirstResponder()) return true;
    if (!force) return false;
    // The focus is taken first, as in detachFromWindow, so the second resignFirstResponder has
    // nothing left to refuse in the base version, while an override still gets to finish its
    // editing.
    w->firstResponder_.reset();
    w->firstResponderDidChange();
    responder->resignFirstResponder();
    return true;
}

// A text input gives up the focus when a press lands outside it on nothing, or on a view that
// cannot take the focus. A view that can is left to take it over itself. The press goes to the
// same view either way.
std::shared_ptr<UIView> UIView::focusedViewWillDeliverPress(const std::shared_ptr<UIView>& hit)
{
    if (acceptsTextInput() && (!hit || (!hit->canBecomeFirstResponder() && hit.get() != this && !hit->isDescendantOfView(this))))
        resignFirstResponder();
    return hit;
}

bool UIView::isFirstResponder() const
{
    auto w = window();
    return w && w->firstResponder().get() == this;
}

// ---- animation ------------------------------------------------------------------------------------

void UIView::animateWithDuration(double seconds, const std::function<void()>& animations,
                                 std::function<void(bool)> completion)
{
    animateWithDuration(seconds, 0, UIViewAnimationCurveEaseInOut, animations, std::move(completion));
}

void UIView::animateWithDuration(double seconds, double delay, UIViewAnimationCurve curve,
                                 const std::function<void()>& animations, std::function<void(bool)> completion)
{
    auto group = std::make_shared<UIAnimator::Group>();
    group->completion = std::move(completion);
    // Pushed before the block runs, so that the setters called in it find this context on top.
    // Negative times count as zero, and a duration of zero makes the changes immediate.
    animationContexts().push_back(AnimationContext{std::max(0.0, seconds), std::max(0.0, delay), curve, group});
    if (animations) animations();
    animationContexts().pop_back();
    UIAnimator::shared().closeGroup(group);
}

void UIView::beginAnimations(const std::string&)
{
    // The context stays on the stack after this returns, so property changes animate until the
    // matching commitAnimations. A begin without a commit would leave later, unrelated changes
    // animating as well.
    animationContexts().push_back(
        AnimationContext{0.2, 0, UIViewAnimationCurveEaseInOut, std::make_shared<UIAnimator::Group>()});
}

void UIView::setAnimationDuration(double seconds)
{
    // Changes the innermost open block only, and only for what follows: startAnimation copies
    // duration, delay and curve into the slot, so animations already started keep theirs.
    if (!animationContexts().empty()) animationContexts().back().duration = std::max(0.0, seconds);
}

void UIView::setAnimationDelay(double seconds)
{
    if (!animationContexts().empty()) animationContexts().back().delay = std::max(0.0, seconds);
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve)
{
    if (!animationContexts().empty()) animationContexts().back().curve = curve;
}

void UIView::setAnimationDidStopHandler(std::function<void(bool)> handler)
{
    // The completion sits in the shared group and is not copied, so unlike the duration it also
    // covers animations already started in this block.
    if (!animationContexts().empty()) animationContexts().back().group->completion = std::move(handler);
}

void UIView::commitAnimations()
{
    // A commit without a begin does nothing.
    if (animationContexts().empty()) return;
    auto group = animationContexts().back().group;
    // Popped before the group is closed, so that property changes set off by closing it do not
    // count as part of this block.
    animationContexts().pop_back();
    UIAnimator::shared().closeGroup(group);
}

// While off, changes inside animation blocks take effect at once. startAnimation reads the flag
// when a change is made, so the blocks themselves still open and close as usual.
void UIView::setAnimationsEnabled(bool enabled) { animationsEnabledFlag() = enabled; }
bool UIView::areAnimationsEnabled() { return animationsEnabledFlag(); }

// The slots hold different value types, so the callable has to be generic. A new animated property
// needs its slot both here and in isAnimating, or it would never be stepped.
template <typename F>
void UIView::forEachAnimationSlot(F&& f)
{
    f(frameAnimation_);
    f(boundsAnimation_);
    f(alphaAnimation_);
    f(backgroundColorAnimation_);
    f(transformAnimation_);
}

bool UIView::isAnimating() const
{
    return frameAnimation_ || boundsAnimation_ || alphaAnimation_ || backgroundColorAnimation_ || transformAnimation_;
}

template <typename Value>
void UIView::interruptAnimation(AnimationSlot<Value>& slot)
{
    if (!slot) return;
    // The group is copied out because the slot holds it, and the slot is emptied before the group
    // is told, so code run from there finds the value at rest. The false says the animation did
    // not reach its end.
    auto group = slot->group;
    slot.reset();
    UIAnimator::shared().groupAnimationEnded(group, false);
}

template <typename Value>
void UIView::startAnimation(AnimationSlot<Value>& slot, const Value& from, const Value& to)
{
    // An earlier animation of the same value ends in any case. Outside a block nothing replaces
    // it, so the value jumps to the model value the setter has just stored.
    interruptAnimation(slot);
    auto& contexts = animationContexts();
    if (contexts.empty() || !animationsEnabledFlag() || contexts.back().duration <= 0 || from == to) return;
    // A view not owned by a shared_ptr, such as one under construction, cannot be registered; its
    // change simply applies at once.
    auto self = std::static_pointer_cast<UIView>(weak_from_this().lock());
    if (!self) return;
    // The first step marks dirty from where the view is drawn now.
    if (!isAnimating()) lastAnimatedExtent_ = window() ? visibleExtentInWindow() : CGRectZero;
    const AnimationContext& c = contexts.back();
    slot = UIViewPropertyAnimation<Value>{from, to, UIAnimationClock::now() + c.delay, c.duration, c.curve, c.group};
    ++c.group->running;
    UIAnimator::shared().registerView(self);
}

// Does one step for this view and returns whether any animation is still running. It computes no
// values, as drawing reads them from the clock; it only empties the slots that are done, after
// which the model value shows. A hidden view still steps and finishes, but marks nothing dirty.
bool UIView::stepAnimations(double now, bool finishNow)
{
    bool running = false;
    forEachAnimationSlot([&](auto& slot) {
        if (!slot) return;
        if (finishNow || slot->hasEndedAt(now)) {
            auto group = slot->group;
            slot.reset();
            UIAnimator::shared().groupAnimationEnded(group, true);
        } else {
            running = true;
        }
    });
    // Only what moved is drawn again: where the view was at the last step and where it is now.
    if (auto w = window(); w && !hidden_) {
        CGRect extent = visibleExtentInWindow();
        w->invalidateRect(CGRectUnion(lastAnimatedExtent_, extent));
        lastAnimatedExtent_ = extent;
    }
    return running;
}
