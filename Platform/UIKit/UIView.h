#pragma once
// The view tree: rectangles that lay out their subviews, draw themselves and take touches.
// Coordinates are points; a view's bounds origin is the offset of its content (scrolling).

#include "CGGeometry.h"
#include "Painter.h"
#include "UIAccessibility.h"
#include "UIAnimator.h"
#include "UIColor.h"
#include "UIResponder.h"
#include "UIViewPropertyAnimation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIWindow;

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum UIViewContentMode {
    UIViewContentModeScaleToFill,
    UIViewContentModeScaleAspectFit,
    UIViewContentModeScaleAspectFill,
    UIViewContentModeRedraw,
    UIViewContentModeCenter,
};

// Which way a view lays out: its own choice, or (unspecified) its superview's, the window's being
// the application's (the language's: UIApplication::userInterfaceLayoutDirection).
enum class UISemanticContentAttribute { Unspecified, ForceLeftToRight, ForceRightToLeft };
enum class UIUserInterfaceLayoutDirection { LeftToRight, RightToLeft };

class UIView : public UIResponder {
public:
    UIView() = default;
    ~UIView() override;

    static std::shared_ptr<UIView> initWithFrame(CGRect frame);
    // What every init factory of a subclass does to a fresh instance.
    virtual void setupWithFrame(CGRect frame) { setFrame(frame); }

    // Geometry (model values; drawing uses the presentation values while animating).
    CGRect frame() const { return frame_; }
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return CGRect{boundsOrigin_, frame_.size}; }
    // Keeps the centre; the origin is the content offset.
    virtual void setBounds(CGRect bounds);
    // Moves the bounds origin as a scroll does. Where it can, the window moves the pixels already
    // drawn for the view's visible area and draws only the strip the move reveals (and what
    // changed); it cannot when the view does not clip to its bounds or has no opaque background,
    // when it or an ancestor is translucent, turned or animating, when anything animates, or when
    // a view drawn after it overlaps it. Then this is setBounds.
    void scrollBoundsOriginTo(CGPoint origin);
    CGPoint center() const { return CGPointMake(CGRectGetMidX(frame_), CGRectGetMidY(frame_)); }
    void setCenter(CGPoint center);
    // A transform drawn about the view's centre, over its frame (which stays the untransformed
    // rectangle: layout and hit testing go by it, ignoring the transform).
    CGAffineTransform transform() const { return transform_; }
    void setTransform(const CGAffineTransform& transform);
    // The values drawn now: the model values, or where their animations have got to.
    CGRect presentationFrame() const;
    CGPoint presentationBoundsOrigin() const;
    double presentationAlpha() const;
    // None when the view has no background colour and none is fading in or out.
    std::optional<Color> presentationBackgroundColor() const;
    CGAffineTransform presentationTransform() const;

    // The tree. Subviews are held; the superview is not.
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, std::size_t index);
    void insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    bool isDescendantOfView(const UIView* view) const;
    std::shared_ptr<UIView> viewWithTag(int tag);
    // The window at the root of the tree; none when the view is not in one.
    std::shared_ptr<UIWindow> window() const;

    // Hooks around tree changes, for subclasses.
    virtual void willMoveToSuperview(UIView* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(UIView* subview) {}
    virtual void willRemoveSubview(UIView* subview) {}

    // Appearance.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    std::shared_ptr<UIColor> backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::shared_ptr<UIColor> color);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    int tag() const { return tag_; }
    // The highlighted look (a pressed control; the labels and images of a highlighted row): the
    // base stores it and redraws on a change, labels, image views and controls draw by it.
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    void setTag(int tag) { tag_ = tag; }

    // Layout: subviews follow their autoresizing masks when this view's size changes, and
    // layoutSubviews runs before the next drawing (or at layoutIfNeeded).
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual CGSize sizeThatFits(CGSize size) const { return frame_.size; }
    void sizeToFit();

    // The layout direction. A view laid out right to left places its subviews mirrored: a
    // subview's frame is measured from the view's right edge (its x the distance of the frame's
    // right side from there), so frames made for left to right (interface files, layout code,
    // slides) come out mirrored, while what each view draws inside itself is not; a view whose
    // drawing or input depends on the direction (a chevron, an order of segments, text
    // alignment, arrow keys) asks effectiveUserInterfaceLayoutDirection. The window is the
    // exception: its own subviews (the screen, and menus and popovers put where a converted rect
    // says) stand at their frames as given.
    UISemanticContentAttribute semanticContentAttribute() const { return semanticContentAttribute_; }
    void setSemanticContentAttribute(UISemanticContentAttribute attribute);
    UIUserInterfaceLayoutDirection effectiveUserInterfaceLayoutDirection() const;
    bool isLaidOutRightToLeft() const
    {
        return effectiveUserInterfaceLayoutDirection() == UIUserInterfaceLayoutDirection::RightToLeft;
    }
    // A rectangle of the view's own coordinates made for left to right, where it belongs in the
    // view's direction: itself, or mirrored about the bounds' middle (for the parts a view draws).
    CGRect rectForLayoutDirection(CGRect rect) const;
    // Whether the view places its subviews mirrored (right to left, and not a window).
    bool mirrorsSubviews() const;
    // The frame that puts a subview at a rectangle of this view's own coordinates (one converted
    // from another view's, such as where a menu is to stand): mirrored where the view mirrors.
    CGRect frameForSubviewAtRect(CGRect rect) const;

    // Drawing: rect is the part to draw, in the view's own coordinates.
    virtual void drawRect(Painter& painter, CGRect rect) {}
    void setNeedsDisplay();
    void setNeedsDisplayInRect(CGRect rect);
    // Draws the view and its subtree at the painter's current origin (the view's frame origin
    // already applied by the caller's translation): the window calls it on itself.
    void drawHierarchy(Painter& painter);

    // Hit testing in model values: hidden, non-interactive and nearly transparent views take nothing.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point, const UIEvent* event);
    virtual bool pointInside(CGPoint point, const UIEvent* event) const;
    // To or from a view of the same window; none means the window (the root).
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;
    // Offered every phase of a touch held by a descendant, nearest ancestor first, before the
    // descendant sees it. True claims the touch: the descendant is cancelled and the rest of the
    // touch comes to this view's own touches methods (the claimed phase is not sent again).
    virtual bool interceptTouch(UITouch& touch, const UIEvent& event) { return false; }
    // Asked of the window's first responder about every press before it is delivered (hit: the
    // view under it, none outside every view): the press goes to the view returned (none: to no
    // view). This is how a focused view judges presses outside it. The default ends the editing
    // of text on a press outside this view on a view that will not take the focus itself (a text
    // field's own parts keep it), and leaves the press where it landed.
    virtual std::shared_ptr<UIView> focusedViewWillDeliverPress(const std::shared_ptr<UIView>& hit);

    // The responder chain: the view controller whose view this is (set by it), else the superview.
    std::shared_ptr<UIResponder> nextResponder() const override;
    void setNextResponderOverride(std::weak_ptr<UIResponder> responder) { nextResponderOverride_ = std::move(responder); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    // Whether Tab stops on the view: every view that can become the first responder, and views
    // that take the focus from the keyboard alone (a bar's buttons, which a press does not focus,
    // so a press on one still ends a text field's editing).
    virtual bool canBecomeFocusedByKeyboard() const { return canBecomeFirstResponder(); }
    // Ends the editing of the first responder when it is this view or inside it; with force even
    // when it refuses to resign. False when it refused.
    bool endEditing(bool force);

    // Accessibility (UIAccessibility.h): what the view is to a screen reader. The base is a plain
    // container, left out of the published tree, unless given a role or a label here; the
    // toolkit's classes override the description with their role, name, states and actions.
    virtual UIAccessibilityDescription accessibilityDescription() const;
    // The children in the published tree, in reading order: the subviews that are not hidden.
    virtual std::vector<std::shared_ptr<UIView>> accessibilityChildren() const;
    // One of the description's actions, run as the user's own press would; false when it is not one.
    virtual bool accessibilityPerformAction(const std::string& action) { return false; }
    // Sets the description's value; false when it cannot be set (or not to that).
    virtual bool accessibilitySetValue(double value) { return false; }
    // Replaces [start, end) of the description's text (byte offsets) as typing would; false when
    // the text is not editable or the change was refused.
    virtual bool accessibilityReplaceText(std::size_t start, std::size_t end, const std::string& text) { return false; }
    // Moves the caret (start == end) or selects; false when it cannot.
    virtual bool accessibilitySetSelection(std::size_t start, std::size_t end) { return false; }
    // Where the description's text [start, end) (byte offsets) is drawn, in the view's coordinates:
    // one rectangle per line run; none when the view does not say.
    virtual std::vector<CGRect> accessibilityTextRects(std::size_t start, std::size_t end) const { return {}; }
    // The byte offset of the text's character drawn at point (the view's coordinates); none when
    // the view does not say.
    virtual std::optional<std::size_t> accessibilityTextIndexAtPoint(CGPoint point) const { return std::nullopt; }
    // The view whose published children include this one: the superview, or for an element that
    // stands for a part of a view (a segment), that view.
    virtual std::shared_ptr<UIView> accessibilityContainer() const { return superview(); }
    // While the view is the first responder, the element that has its focus where that is not the
    // view or one of its accessibility children (a date picker's open calendar: its day); none by
    // default.
    virtual std::shared_ptr<UIView> accessibilityFocusedElement() const { return nullptr; }
    // A view that stands for more children than it has views for (a table's rows out of sight)
    // gives their number, each one by its index in reading order (made when asked for), a child's
    // index, and which of them are selected; none of them is a plain container. By default none:
    // the children are accessibilityChildren().
    virtual std::optional<std::size_t> accessibilityChildCount() const { return std::nullopt; }
    virtual std::shared_ptr<UIView> accessibilityChildAtIndex(std::size_t index) const { return nullptr; }
    virtual std::optional<std::size_t> accessibilityIndexOfChild(const UIView& child) const { return std::nullopt; }
    virtual std::vector<std::size_t> accessibilitySelectedChildIndexes() const { return {}; }
    // The description's role alone, for a view that can say it without working out the rest (an
    // element whose name needs a cell made); the children a view makes for the asking carry no
    // actions, text or value, so their role is all a tool counting them needs.
    virtual UIAccessibilityRole accessibilityRoleAlone() const { return accessibilityDescription().role; }
    // A role and a name for a view that has none of its own (a table's header, a screen's part).
    void setAccessibilityRole(UIAccessibilityRole role);
    void setAccessibilityLabel(std::optional<std::string> label);
    const std::optional<std::string>& accessibilityLabel() const { return accessibilityLabel_; }
    // States the view adds to its description (UIAccessibilityState bits): what only the app
    // knows, such as a button that stands for a check box being Checked.
    void setAccessibilityStates(unsigned states);
    unsigned accessibilityStates() const { return accessibilityStates_; }
    // The label that names the view on the screen ("Title" above its field): a screen reader
    // says it as the view's name, and reads the label as the view's.
    void setAccessibilityLabelledBy(const std::shared_ptr<UIView>& label);
    std::shared_ptr<UIView> accessibilityLabelledBy() const { return accessibilityLabelledBy_.lock(); }
    std::shared_ptr<UIView> accessibilityLabelFor() const { return accessibilityLabelFor_.lock(); }

    // Moves the frame to a place of the same size, and a frame animation in flight along with it
    // (both its ends by the same offset), which goes on undisturbed: for a scroll view moving the
    // base its content is placed against, where nothing moves in the window, so nothing is drawn
    // again. A frame of another size is set as setFrame does.
    void moveFrameKeepingAnimation(CGRect frame);

    // Animation: changes of the frame, the bounds, the alpha, the background colour and the
    // transform made inside the block animate from their current presentation values to the new
    // ones (a colour from or to none fades the other one's alpha).
    static void animateWithDuration(double seconds, const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = {});
    static void animateWithDuration(double seconds, double delay, UIViewAnimationCurve curve,
                                    const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = {});
    // The older form of the same: changes between begin and commit animate with the settings
    // made after begin (0.2 s, ease-in-out unless set). The stop handler stands in for the
    // delegate and its did-stop selector.
    static void beginAnimations(const std::string& animationID = {});
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationDidStopHandler(std::function<void(bool finished)> handler);
    static void commitAnimations();
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    bool isAnimating() const;

    // For UIAnimator: settles ended animations and marks dirty the area the view covered at the
    // last step together with the one it covers now; returns true while any animation still runs.
    bool stepAnimations(double now, bool finishNow);

protected:
    // The window's rectangle of this view and everything drawn by its subtree (presentation values).
    CGRect visibleExtentInWindow() const;
    // A rectangle of this view's coordinates where it is drawn in the window (presentation values).
    CGRect presentationRectInWindow(CGRect rect) const;
    // Called when the bounds size changes.
    virtual void boundsSizeDidChange(CGSize oldSize);

private:
    template <typename Value>
    using AnimationSlot = std::optional<UIViewPropertyAnimation<Value>>;
    // Starts an animation from -> to in the slot if an animation block is open (interrupting the
    // slot's running one in any case).
    template <typename Value>
    void startAnimation(AnimationSlot<Value>& slot, const Value& from, const Value& to);
    template <typename Value>
    void interruptAnimation(AnimationSlot<Value>& slot);
    // Calls f on every animation slot.
    template <typename F>
    void forEachAnimationSlot(F&& f);
    void resizeSubviews(CGSize oldSize);
    void invalidateExtent();
    void detachFromWindow(UIWindow* window);
    void notifyMoveToWindow(UIWindow* newWindow, bool did);
    void drawSubtree(Painter& painter);

    friend class UIWindow;

    CGRect frame_{};
    CGPoint boundsOrigin_{};
    double alpha_ = 1;
    bool hidden_ = false;
    bool opaque_ = false;
    bool highlighted_ = false;
    bool clipsToBounds_ = false;
    bool userInteractionEnabled_ = true;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool descendantNeedsLayout_ = true;
    UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
    UISemanticContentAttribute semanticContentAttribute_ = UISemanticContentAttribute::Unspecified;
    int tag_ = 0;
    unsigned autoresizingMask_ = UIViewAutoresizingNone;
    std::shared_ptr<UIColor> backgroundColor_;
    std::weak_ptr<UIView> superview_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIResponder> nextResponderOverride_;
    CGAffineTransform transform_ = CGAffineTransformIdentity;
    AnimationSlot<CGRect> frameAnimation_;
    AnimationSlot<CGPoint> boundsAnimation_;
    AnimationSlot<double> alphaAnimation_;
    AnimationSlot<Color> backgroundColorAnimation_;
    AnimationSlot<CGAffineTransform> transformAnimation_;
    // Where the view was drawn at the previous animation step (window points).
    CGRect lastAnimatedExtent_{};
    UIAccessibilityRole accessibilityRole_ = UIAccessibilityRole::None;
    std::optional<std::string> accessibilityLabel_;
    unsigned accessibilityStates_ = 0;
    std::weak_ptr<UIView> accessibilityLabelledBy_, accessibilityLabelFor_;
};
