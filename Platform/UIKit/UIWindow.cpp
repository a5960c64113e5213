#include "UIWindow.h"

#include "NSClassRegistry.h"
#include "NSNotificationCenter.h"
#include "UIAnimationClock.h"
#include "UIApplication.h"
#include "UIMenuView.h"
#include "UINibProperties.h"
#include "UINavigationController.h"
#include "UIScrollView.h"

#include <algorithm>
#include <cmath>

const char* const UIWindowFirstResponderDidChangeNotification = "UIWindowFirstResponderDidChangeNotification";

MIRELDA_REGISTER_SUBCLASS(UIWindow, UIView);
MIRELDA_REGISTER_PROPERTIES(UIWindow, rows)
{
    using namespace UINibDecode;
    rows.property("preferredSize", size, &UIWindow::setPreferredSize)
        .property("minimumSize", size, &UIWindow::setMinimumSize)
        .property("frameAutosaveName", string, &UIWindow::setFrameAutosaveName);
}

namespace {
// A second press within this time and distance of the last release counts as a repeat tap.
constexpr double kMultiTapInterval = 0.35;
constexpr CGFloat kMultiTapDistance = 12;

std::function<void()>& changeObserver()
{
    static std::function<void()> observer;
    return observer;
}
}  // namespace

std::shared_ptr<UIWindow> UIWindow::initWithFrame(CGRect frame)
{
    auto window = std::make_shared<UIWindow>();
    window->setupWithFrame(frame);
    return window;
}

void UIWindow::makeKeyAndVisible()
{
    auto self = std::static_pointer_cast<UIWindow>(weak_from_this().lock());
    if (!self) return;
    setHidden(false);
    auto& r = UIApplication::currentRegistry();
    std::erase_if(r.visibleWindows, [](const std::weak_ptr<UIWindow>& w) { return w.expired(); });
    if (std::none_of(r.visibleWindows.begin(), r.visibleWindows.end(), [&](const auto& w) { return w.lock() == self; }))
        r.visibleWindows.push_back(self);
    r.keyWindow = self;
    invalidateRect(bounds());
    notifyChange();
}

bool UIWindow::isKeyWindow() const { return UIApplication::currentRegistry().keyWindow.lock().get() == this; }
std::shared_ptr<UIWindow> UIWindow::keyWindow() { return UIApplication::currentRegistry().keyWindow.lock(); }

std::vector<std::shared_ptr<UIWindow>> UIWindow::visibleWindows()
{
    std::vector<std::shared_ptr<UIWindow>> result;
    for (const auto& w : UIApplication::currentRegistry().visibleWindows)
        if (auto window = w.lock()) result.push_back(window);
    return result;
}

void UIWindow::setChangeObserver(std::function<void()> observer) { changeObserver() = std::move(observer); }

void UIWindow::notifyChange()
{
    if (auto& observer = changeObserver()) observer();
}

// ---- input ----------------------------------------------------------------------------------------

UIEvent UIWindow::touchEvent(double timestamp) const
{
    std::set<std::shared_ptr<UITouch>> touches;
    if (touch_) touches.insert(touch_);
    return UIEvent(UIEventTypeTouches, timestamp, std::move(touches));
}

std::shared_ptr<UIView> UIWindow::touchedView() const { return touch_ ? touch_->view() : nullptr; }

void UIWindow::sendTouch(UITouchPhase phase, CGPoint location, double timestamp)
{
    auto self = std::static_pointer_cast<UIWindow>(weak_from_this().lock());
    if (phase == UITouchPhaseBegan) {
        // A press while another is held (a release the host never saw) cancels the old one.
        if (touch_) sendTouch(UITouchPhaseCancelled, touch_->locationInWindow(), timestamp);
        auto touch = std::make_shared<UITouch>();
        touch->setWindow(self);
        bool repeat = timestamp - lastTapTime_ <= kMultiTapInterval &&
                      std::hypot(location.x - lastTapLocation_.x, location.y - lastTapLocation_.y) <= kMultiTapDistance;
        touch->setTapCount(repeat ? lastTapCount_ + 1 : 1);
        touch->update(UITouchPhaseBegan, location, timestamp);
        auto hit = hitTest(location, nullptr);
        // The focused view judges the press first: a click elsewhere ends the editing of text,
        // or puts a table's Delete confirmation away.
        if (auto focused = std::dynamic_pointer_cast<UIView>(firstResponder())) {
            hit = focused->focusedViewWillDeliverPress(hit);
            // Ending the edit may have replaced what lay under the pointer (an end-of-edit handler
            // that rebuilds a bar's buttons): the press goes to what is there now, not to a view
            // that has left the window and would swallow it.
            if (hit && hit->window().get() != this) hit = hitTest(location, nullptr);
        }
        touch->setView(hit);
        touch_ = touch;
        if (!hit) return;
        UIEvent event = touchEvent(timestamp);
        // A claim on the press itself (a coasting list stopped by it): the hit view never sees it.
        if (offerTouchToAncestors(touch, event)) return;
        if (auto view = touch->view()) view->touchesBegan(event.allTouches(), event);
        return;
    }
    if (!touch_) return;  // moves without a press (hover) and stray releases
    auto touch = touch_;
    touch->update(phase, location, timestamp);
    UIEvent event = touchEvent(timestamp);
    if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
        touch_.reset();
        if (phase == UITouchPhaseEnded) {
            lastTapTime_ = timestamp;
            lastTapLocation_ = location;
            lastTapCount_ = touch->tapCount();
        }
    }
    if (offerTouchToAncestors(touch, event)) return;
    // The captured view keeps the touch even when the pointer has left it, or it left the window.
    auto view = touch->view();
    if (!view) return;
    switch (phase) {
    case UITouchPhaseMoved:
    case UITouchPhaseStationary: view->touchesMoved(event.allTouches(), event); break;
    case UITouchPhaseEnded: view->touchesEnded(event.allTouches(), event); break;
    case UITouchPhaseCancelled: view->touchesCancelled(event.allTouches(), event); break;
    default: break;
    }
}

bool UIWindow::offerTouchToAncestors(const std::shared_ptr<UITouch>& touch, const UIEvent& event)
{
    auto view = touch->view();
    if (!view) return false;
    // Gathered first and held: an ancestor may change the tree while it looks at the touch.
    std::vector<std::shared_ptr<UIView>> ancestors;
    for (auto ancestor = view->superview(); ancestor; ancestor = ancestor->superview()) ancestors.push_back(ancestor);
    for (const auto& ancestor : ancestors) {
        if (!ancestor->interceptTouch(*touch, event)) continue;
        // A view that never saw the press (a claim on began) has nothing to cancel.
        if (touch->phase() != UITouchPhaseBegan) cancelTouchOf(view, *touch, event);
        touch->setView(ancestor);
        return true;
    }
    return false;
}

void UIWindow::cancelTouchOf(const std::shared_ptr<UIView>& view, UITouch& touch, const UIEvent& event)
{
    UITouchPhase phase = touch.phase();
    touch.setPhase(UITouchPhaseCancelled);
    view->touchesCancelled(event.allTouches(), event);
    touch.setPhase(phase);
}

void UIWindow::redirectTouch(const std::shared_ptr<UIView>& view)
{
    if (!touch_) return;
    auto touch = touch_;
    auto old = touch->view();
    if (old == view) return;
    if (old) cancelTouchOf(old, *touch, touchEvent(touch->timestamp()));
    touch->setView(view);
}

void UIWindow::sendScroll(CGPoint location, CGPoint delta, bool precise, bool invertedFromDevice)
{
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || (delta.x == 0 && delta.y == 0)) return;
    if (auto hit = hitTest(location, nullptr))
        hit->scrollWheel(UIEvent::scrollEvent(UIAnimationClock::now(), location, delta, precise, invertedFromDevice));
}

void UIWindow::sendPointerMotion(std::optional<CGPoint> location)
{
    std::shared_ptr<UIScrollView> over;
    if (location)
        for (auto view = hitTest(*location, nullptr); view && !over; view = view->superview())
            over = std::dynamic_pointer_cast<UIScrollView>(view);
    auto previous = hovered_.lock();
    if (previous && previous != over) previous->pointerHovered(std::nullopt);
    hovered_ = over;
    if (over) over->pointerHovered(over->convertPointFromView(*location, nullptr));
}

void UIWindow::sendMiddleClick(CGPoint location)
{
    auto self = weak_from_this().lock();
    if (auto menu = UIMenuView::menuInWindow(*this)) menu->dismiss();
    if (auto hit = hitTest(location, nullptr)) hit->pastePrimarySelectionRequested(location);
}

void UIWindow::sendContextClick(CGPoint location)
{
    auto self = weak_from_this().lock();
    if (auto menu = UIMenuView::menuInWindow(*this)) menu->dismiss();
    if (auto hit = hitTest(location, nullptr)) hit->contextMenuRequested(location);
}

void UIWindow::sendKey(const UIKey& key)
{
    auto self = weak_from_this().lock();  // a shortcut may close what holds the window
    auto responder = firstResponder();
    if (!responder) responder = topVisibleScreen();
    if (!responder) responder = std::static_pointer_cast<UIResponder>(self);
    responder->keyDown(key);
}

std::shared_ptr<UIResponder> UIWindow::topVisibleScreen() const
{
    // A modal screen's view goes above the screen it covers, so the frontmost screen's view wins.
    for (auto it = subviews().rbegin(); it != subviews().rend(); ++it) {
        if ((*it)->isHidden()) continue;
        auto screen = std::dynamic_pointer_cast<UIViewController>((*it)->nextResponder());
        if (!screen) continue;
        // A navigation controller's own keys come after its top screen's.
        while (auto navigation = std::dynamic_pointer_cast<UINavigationController>(screen)) {
            auto visible = navigation->visibleViewController();
            if (!visible || visible == screen) break;
            screen = visible;
        }
        return screen;
    }
    return nullptr;
}

std::shared_ptr<UIResponder> UIWindow::nextResponder() const { return UIApplication::sharedApplication(); }

void UIWindow::sendText(const std::string& utf8)
{
    if (utf8.empty()) return;
    if (auto responder = firstResponder()) responder->insertText(utf8);
}

void UIWindow::sendMarkedText(const std::string& utf8, std::size_t selectionStart, std::size_t selectionLength)
{
    if (auto responder = firstResponder()) responder->setMarkedText(utf8, selectionStart, selectionLength);
}

namespace {
void collectFocusable(const std::shared_ptr<UIView>& view, std::vector<std::shared_ptr<UIView>>& out)
{
    if (view->isHidden() || !view->isUserInteractionEnabled() || view->alpha() < 0.01) return;
    if (view->canBecomeFocusedByKeyboard()) out.push_back(view);
    for (const auto& child : view->subviews()) collectFocusable(child, out);
}
}  // namespace

void UIWindow::scrollIntoView(UIView& view)
{
    // A little room around it, so that its focus ring and its label above show too.
    constexpr CGFloat margin = 8;
    // The content sizes and frames of this moment, not of the last frame drawn.
    if (auto w = view.window()) w->layoutIfNeeded();
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        auto scroller = std::dynamic_pointer_cast<UIScrollView>(ancestor);
        if (!scroller || !scroller->isScrollEnabled()) continue;
        CGRect rect = view.convertRectToView(view.bounds(), scroller.get());
        scroller->scrollRectToVisible(CGRectInset(rect, -margin, -margin), true);
    }
}

void UIWindow::keyDown(const UIKey& key)
{
    if (performKeyCommand(key)) return;
    if (key.code == UIKey::Tab && !key.control && !key.alt && !key.meta) {
        focusNextResponder(key.shift);
        return;
    }
    if (auto next = nextResponder()) next->keyDown(key);
}

void UIWindow::focusNextResponder(bool backwards)
{
    std::vector<std::shared_ptr<UIView>> focusable;
    for (const auto& child : subviews()) collectFocusable(child, focusable);
    if (focusable.empty()) return;
    auto current = std::find(focusable.begin(), focusable.end(), std::dynamic_pointer_cast<UIView>(firstResponder()));
    std::size_t n = focusable.size();
    std::size_t index;
    if (current == focusable.end())
        index = backwards ? n - 1 : 0;
    else
        index = (static_cast<std::size_t>(current - focusable.begin()) + (backwards ? n - 1 : 1)) % n;
    movingFocusBackwards_ = backwards;
    bool focused = focusable[index]->becomeFirstResponder();
    movingFocusBackwards_ = false;
    if (focused) scrollIntoView(*focusable[index]);
}

bool UIWindow::makeFirstResponder(const std::shared_ptr<UIResponder>& responder)
{
    auto old = firstResponder();
    if (old == responder) return true;
    if (old) {
        if (!old->canResignFirstResponder()) return false;
        firstResponder_.reset();
        old->resignFirstResponder();
    }
    firstResponder_ = responder;
    firstResponderDidChange();
    return true;
}

void UIWindow::firstResponderDidChange()
{
    UIAccessibility::post(UIAccessibilityNotification::FocusChanged, *this);
    NSNotificationCenter::defaultCenter().postNotificationName(UIWindowFirstResponderDidChangeNotification, shared_from_this());
    if (!isKeyWindow()) return;
    if (auto application = UIApplication::sharedApplication()) application->updateTextInput();
}

// ---- rendering ------------------------------------------------------------------------------------

void UIWindow::invalidateRect(CGRect rect)
{
    CGRect clipped = CGRectIntersection(rect, bounds());
    if (CGRectIsEmpty(clipped)) return;
    bool wasClean = dirty_.empty() && !layoutPending_;
    addDirtyRect(dirty_, clipped);
    if (wasClean) notifyChange();
}

CGRect UIWindow::dirtyRect() const
{
    CGRect all = CGRectZero;
    for (const CGRect& r : dirty_) all = CGRectUnion(all, r);
    return all;
}

void UIWindow::addDirtyRect(std::vector<CGRect>& region, CGRect rect)
{
    // Overlapping rectangles merge (repeatedly, as a merge can reach others); past a handful the
    // region becomes one rectangle, so drawing it never walks the tree more than a few times.
    constexpr std::size_t kMaxRects = 4;
    if (CGRectIsEmpty(rect)) return;
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = region.begin(); it != region.end(); ++it) {
            if (CGRectIntersectsRect(*it, rect) || CGRectContainsRect(*it, rect) || CGRectContainsRect(rect, *it)) {
                rect = CGRectUnion(rect, *it);
                region.erase(it);
                merged = true;
                break;
            }
        }
    }
    region.push_back(rect);
    if (region.size() > kMaxRects) {
        CGRect all = CGRectZero;
        for (const CGRect& r : region) all = CGRectUnion(all, r);
        region.assign(1, all);
    }
}

namespace {
// What a rectangle scrolled by delta uncovers: the strips along the edges it moved away from.
CGRect revealedBy(CGRect r, CGPoint d)
{
    if (std::fabs(d.x) >= r.size.width || std::fabs(d.y) >= r.size.height) return r;
    CGRect strip = CGRectZero;
    if (d.y > 0) strip = CGRectUnion(strip, CGRectMake(r.origin.x, r.origin.y, r.size.width, d.y));
    if (d.y < 0) strip = CGRectUnion(strip, CGRectMake(r.origin.x, CGRectGetMaxY(r) + d.y, r.size.width, -d.y));
    if (d.x > 0) strip = CGRectUnion(strip, CGRectMake(r.origin.x, r.origin.y, d.x, r.size.height));
    if (d.x < 0) strip = CGRectUnion(strip, CGRectMake(CGRectGetMaxX(r) + d.x, r.origin.y, -d.x, r.size.height));
    return strip;
}

bool isWholePixels(double points, double scale) { return std::fabs(points * scale - std::round(points * scale)) < 1e-3; }
}  // namespace

void UIWindow::scrollRect(CGRect rect, CGPoint delta)
{
    CGRect r = CGRectIntersection(rect, bounds());
    if (CGRectIsEmpty(r) || (delta.x == 0 && delta.y == 0)) return;
    // What was to be redrawn inside moves along with the pixels: it is redrawn where it lands too.
    std::vector<CGRect> moved;
    for (const CGRect& d : dirty_) moved.push_back(CGRectIntersection(CGRectOffset(CGRectIntersection(d, r), delta.x, delta.y), r));
    for (const CGRect& m : moved) invalidateRect(m);
    // Many moves with no render between them (nothing draws this window): the areas are simply
    // drawn again when it next renders.
    if (pendingScrolls_.size() >= 64) {
        for (const PendingScroll& p : pendingScrolls_) invalidateRect(p.rect);
        pendingScrolls_.clear();
        invalidateRect(r);
        return;
    }
    pendingScrolls_.push_back(PendingScroll{r, delta});
    invalidateRect(revealedBy(r, delta));
}

void UIWindow::boundsSizeDidChange(CGSize oldSize)
{
    UIView::boundsSizeDidChange(oldSize);
    invalidateRect(bounds());
}

bool UIWindow::needsDisplay() const { return layoutPending_ || !dirty_.empty(); }

CGRect UIWindow::renderInto(Canvas& canvas)
{
    // Layout may move views, which dirties more; a view that keeps asking for layout waits a frame.
    for (int pass = 0; pass < 4 && (needsLayout() || layoutPending_); ++pass) {
        layoutPending_ = false;
        layoutIfNeeded();
    }
    layoutPending_ = false;

    bool fresh = &canvas != lastCanvas_ || canvas.generation() != lastGeneration_;
    CGRect full = CGRectMake(0, 0, canvas.pointSize().width, canvas.pointSize().height);
    double s = canvas.scale();
    // Scrolled areas: the pixels drawn last time move, when every move is in whole pixels (else
    // those areas are drawn again).
    CGRect moved = CGRectZero;
    auto scrolls = std::move(pendingScrolls_);
    pendingScrolls_.clear();
    if (!fresh && !scrolls.empty()) {
        bool whole = std::all_of(scrolls.begin(), scrolls.end(), [s](const PendingScroll& p) {
            return isWholePixels(p.delta.x, s) && isWholePixels(p.delta.y, s) && isWholePixels(p.rect.origin.x, s) &&
                   isWholePixels(p.rect.origin.y, s) && isWholePixels(p.rect.size.width, s) &&
                   isWholePixels(p.rect.size.height, s);
        });
        for (const PendingScroll& p : scrolls) {
            moved = CGRectUnion(moved, p.rect);
            if (!whole) continue;
            auto px = [s](CGFloat v) { return static_cast<int>(std::lround(v * s)); };
            CGRect r = p.rect;
            int dx = px(p.delta.x), dy = px(p.delta.y);
            // Only what stays inside the rectangle moves.
            CGRect kept = CGRectIntersection(r, CGRectOffset(r, -p.delta.x, -p.delta.y));
            if (CGRectIsEmpty(kept)) continue;
            canvas.movePixels(px(kept.origin.x), px(kept.origin.y), px(kept.size.width), px(kept.size.height), dx, dy);
        }
        if (!whole) addDirtyRect(dirty_, moved);
    }
    std::vector<CGRect> areas = fresh ? std::vector<CGRect>{full} : std::move(dirty_);
    dirty_.clear();
    lastCanvas_ = &canvas;
    lastGeneration_ = canvas.generation();
    CGRect drawn = CGRectIntersection(moved, full);
    std::vector<CGRect> pixelAreas;
    for (CGRect area : areas) {
        area = CGRectIntersection(area, full);
        if (CGRectIsEmpty(area)) continue;
        // Whole device pixels, so partial redraws leave no seams.
        CGRect px = CGRectIntegral(CGRectMake(static_cast<CGFloat>(area.origin.x * s), static_cast<CGFloat>(area.origin.y * s),
                                              static_cast<CGFloat>(area.size.width * s),
                                              static_cast<CGFloat>(area.size.height * s)));
        area = CGRectIntersection(CGRectMake(static_cast<CGFloat>(px.origin.x / s), static_cast<CGFloat>(px.origin.y / s),
                                             static_cast<CGFloat>(px.size.width / s), static_cast<CGFloat>(px.size.height / s)),
                                  full);
        // Rounded out to pixels, two areas may overlap now: draw their union once.
        addDirtyRect(pixelAreas, area);
    }
    if (pixelAreas.empty()) return drawn;
    Painter painter(canvas);
    auto background = backgroundColor();
    bool clearFirst = !background || background->alpha() < 1 || isHidden() || alpha() < 1;
    for (const CGRect& area : pixelAreas) {
        PainterStateSaver saver(painter);
        painter.clipToRect(area);
        // What no view covers shows black, as on the device; an opaque window covers it all itself.
        if (clearFirst) painter.clearRect(area, Color{0, 0, 0, 1});
        drawHierarchy(painter);
        drawn = CGRectUnion(drawn, area);
    }
    return drawn;
}

UIAccessibilityDescription UIWindow::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIView::accessibilityDescription();
    description.role = UIAccessibilityRole::Window;
    if (isKeyWindow()) description.states |= UIAccessibilityStateActive;
    if (auto screen = std::dynamic_pointer_cast<UIViewController>(topVisibleScreen()); screen && !accessibilityLabel())
        description.name = screen->title();
    return description;
}
