#include "UINavigationBar.h"
#include "NSLocalizedString.h"

#include "NSClassRegistry.h"

#include "UIBarButtonItem.h"
#include "UIControl.h"
#include "UILabel.h"
#include "UINavigationItem.h"


#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr CGFloat barHeight = 44;
// The prompt's line above the items.
constexpr CGFloat promptHeight = 30;
constexpr CGFloat buttonHeight = 30;
constexpr CGFloat edgeMargin = 5;
constexpr CGFloat titleGap = 6;
constexpr CGFloat buttonPadding = 10;
constexpr CGFloat backArrowWidth = 12;
constexpr CGFloat maxBackWidth = 110;
// The back button as its arrow alone, where the bar has no room for its title.
constexpr CGFloat compactBackWidth = 30;
// A title too long for the room between the buttons is set smaller, to this at the least.
constexpr CGFloat titleFontSize = 20;
constexpr CGFloat smallestTitleFontSize = 15;
constexpr double barTransitionDuration = 0.35;

Color barTint() { return UIColor::navigationBarTintColor()->color(); }

enum class ButtonKind { Bordered, Done, Back };

// A button of the bar: bordered or done-styled (blue) for items, pointed to the left for the back
// button. It tracks the touch like any control; a disabled one is dimmed and lets taps through.
class UINavigationButton : public UIControl {
public:
    ButtonKind kind = ButtonKind::Bordered;
    std::string title;
    bool plusGlyph = false;
    // A back button drawn as its arrow alone (its title still its name to a screen reader).
    bool compact = false;
    // Weak, so the button does not keep its item alive. The back button leaves it empty.
    std::weak_ptr<UIBarButtonItem> item;

    static Font font() { return Font::boldSystem(12); }

    // Tab stops on the bar's buttons, as on a desktop's header bar (a click does not focus them);
    // Space or Return presses the focused one as a click does.
    bool canBecomeFocusedByKeyboard() const override
    {
        return isEnabled() && !isHidden() && isUserInteractionEnabled();
    }
    void keyDown(const UIKey& key) override
    {
        // With a modifier held the key goes on to UIControl instead of pressing the button.
        bool plain = !key.control && !key.alt && !key.meta && !key.shift;
        if (plain && (key.code == UIKey::Space || key.code == UIKey::Return) && isEnabled()) {
            // Sends the event a tap ends with, so the handlers added in buildContents serve
            // keyboard and touch alike.
            sendActionsForControlEvents(UIControlEventTouchUpInside);
            return;
        }
        UIControl::keyDown(key);
    }

    UIAccessibilityDescription accessibilityDescription() const override
    {
        UIAccessibilityDescription description = UIControl::accessibilityDescription();
        auto barItem = item.lock();
        // The back button has no item and is announced by its title.
        description.name = barItem ? barItem->accessibilityName() : title;
        if (kind == ButtonKind::Back) description.description = "back";
        return description;
    }

    CGSize sizeThatFits(CGSize) const override
    {
        if (compact && kind == ButtonKind::Back) return {compactBackWidth, buttonHeight};
        CGFloat textWidth = plusGlyph ? 16 : font().sizeOfText(title).width;
        CGFloat width = std::ceil(textWidth) + 2 * buttonPadding + (kind == ButtonKind::Back ? backArrowWidth - 4 : 0);
        width = std::max<CGFloat>(width, plusGlyph ? 38 : 48);
        if (kind == ButtonKind::Back) width = std::min(width, maxBackWidth);
        return {width, buttonHeight};
    }

    void drawRect(Painter& painter, CGRect) override
    {
        CGRect b = CGRectInset(bounds(), 0.5, 0.5);
        Color tint = barTint();
        Color top, bottom;
        // White titles read at 4.5:1 from the top of either gradient.
        if (kind == ButtonKind::Done) {
            top = {0.24, 0.44, 0.86, 1};
            bottom = {0.10, 0.30, 0.76, 1};
        } else {
            top = mix(tint, Color::white(1), 0.10);
            bottom = mix(tint, Color::white(0), 0.15);
        }
        if (isHighlighted()) {
            top = mix(top, Color::white(0), 0.3);
            bottom = mix(bottom, Color::white(0), 0.3);
        }
        double dim = isEnabled() ? 1 : 0.5;
        Color border = mix(tint, Color::white(0), 0.55).withAlpha(dim);
        top = top.withAlpha(dim);
        bottom = bottom.withAlpha(dim);

        if (kind == ButtonKind::Back) {
            PainterStateSaver saver(painter);
            // Right to left the point is on the right, towards the screen it goes back to.
            if (isLaidOutRightToLeft())
                painter.concatTransform(CGAffineTransformMakeScale(-1, 1), CGPointMake(CGRectGetMidX(bounds()), 0));
            auto shape = pointedShape(b);
            painter.fillPath(shape, LinearGradient{{0, b.origin.y}, {0, CGRectGetMaxY(b)}, top, bottom});
            painter.strokePath(shape, border, 1, LineJoin::Miter);
            // The focus ring follows the point: dark inside the border, white inside that, as
            // on the bar's other buttons.
            if (isFirstResponder()) {
                painter.strokePath(pointedShape(CGRectInset(bounds(), 1.5, 1.5)), focusRingDarkColor(), 1, LineJoin::Miter);
                painter.strokePath(pointedShape(CGRectInset(bounds(), 2.75, 2.75)), Color::white(1), 1.5, LineJoin::Miter);
            }
        } else {
            painter.fillRoundedRectWithVerticalGradient(b, 5, top, bottom);
            painter.strokeRoundedRect(b, 5, border, 1);
            if (isFirstResponder()) drawFocusRingOnTintedFace(painter, bounds(), 5);
        }

        Color text = Color::white(1).withAlpha(isEnabled() ? 1 : 0.45);
        CGRect textRect = bounds();
        if (kind == ButtonKind::Back) {
            textRect.origin.x += backArrowWidth - 4;
            textRect.size.width -= backArrowWidth - 4;
        }
        textRect = rectForLayoutDirection(CGRectInset(textRect, buttonPadding - 4, 0));
        if (compact && kind == ButtonKind::Back) {
            // A chevron where the title would be, pointing the way back.
            CGFloat d = isLaidOutRightToLeft() ? -1 : 1;
            CGFloat cx = CGRectGetMidX(textRect) + d, cy = CGRectGetMidY(bounds());
            using E = PathElement;
            std::vector<PathElement> chevron = {E::moveTo({cx + 3 * d, cy - 6}), E::lineTo({cx - 3 * d, cy}),
                                                E::lineTo({cx + 3 * d, cy + 6})};
            painter.strokePath(chevron, text, 2.5);
            return;
        }
        if (plusGlyph) {
            CGFloat cx = CGRectGetMidX(bounds()), cy = CGRectGetMidY(bounds());
            painter.fillRect(CGRectMake(cx - 7, cy - 1.5f, 14, 3), text);
            painter.fillRect(CGRectMake(cx - 1.5f, cy - 7, 3, 14), text);
            return;
        }
        TextStyle shadow;
        shadow.font = font();
        shadow.color = Color::white(0, 0.4 * text.a);
        shadow.alignment = TextAlignment::Center;
        painter.drawText(title, CGRectOffset(textRect, 0, -1), shadow);
        TextStyle style = shadow;
        style.color = text;
        painter.drawText(title, textRect, style);
    }

private:
    // The back button: a rounded rectangle whose left end comes to a point.
    static std::vector<PathElement> pointedShape(CGRect b)
    {
        const CGFloat r = 5;
        const double pi = std::numbers::pi;
        CGFloat x0 = b.origin.x, y0 = b.origin.y, x1 = CGRectGetMaxX(b), y1 = CGRectGetMaxY(b);
        // xa is where the slanted left edges meet the straight top and bottom, ym the height of
        // the point. The outline runs clockwise from the point, with small curves to soften the
        // joints at xa.
        CGFloat xa = x0 + backArrowWidth, ym = (y0 + y1) / 2;
        using E = PathElement;
        return {
            E::moveTo({x0, ym}),
            E::lineTo({xa - 1.5f, y0 + 1}),
            E::curveTo({xa - 0.8f, y0}, {xa, y0}, {xa + 1, y0}),
            E::lineTo({x1 - r, y0}),
            E::arcTo({x1 - r, y0 + r}, r, -pi / 2, 0),
            E::lineTo({x1, y1 - r}),
            E::arcTo({x1 - r, y1 - r}, r, 0, pi / 2),
            E::lineTo({xa + 1, y1}),
            E::curveTo({xa, y1}, {xa - 0.8f, y1}, {xa - 1.5f, y1 - 1}),
            E::close(),
        };
    }
};

std::shared_ptr<UINavigationButton> makeButton(ButtonKind kind, const std::string& title)
{
    auto button = std::make_shared<UINavigationButton>();
    button->kind = kind;
    button->title = title;
    // The corners and the area beside the point are left unpainted, so the bar has to be drawn
    // beneath.
    button->setOpaque(false);
    return button;
}

}  // namespace

// What the bar shows for one top item: its views inside one transparent container the width of
// the bar, so that a transition slides and fades the whole set at once.
struct UINavigationBar::Contents {
    std::shared_ptr<UIView> container;
    std::shared_ptr<UIView> title;
    std::shared_ptr<UIView> left;
    std::shared_ptr<UIView> right;
    std::shared_ptr<UINavigationButton> back;
    std::shared_ptr<UILabel> prompt;
    std::shared_ptr<UINavigationItem> item;
    std::shared_ptr<UIBarButtonItem> leftItem;
    std::shared_ptr<UIBarButtonItem> rightItem;
    // A title view's own size, as its item gave it: the room between the buttons may narrow it
    // for a while, and a wider bar gives it back.
    CGSize titleViewSize{};
    // The width a title view had when the bar was last laid out for drawing, at the bar's width
    // settledAtWidth: while the bar keeps its width, buttons coming and going (Edit and Done, Add)
    // never widen it again, so it stays put; only a tighter room narrows it further.
    CGFloat settledTitleWidth = -1;
    CGFloat settledTitleX = 0;
    CGFloat settledAtWidth = -1;
};

UINavigationBar::UINavigationBar()
{
    // The bar follows its parent's width and stays at the top with its height unchanged.
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    setOpaque(true);
}

UINavigationBar::~UINavigationBar() = default;

std::shared_ptr<UINavigationItem> UINavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back(); }

std::shared_ptr<UINavigationItem> UINavigationBar::backItem() const
{
    // With items A, B and C the top is C and this is B; a single item has nothing to go back to.
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void UINavigationBar::setItems(const std::vector<std::shared_ptr<UINavigationItem>>& items, bool animated, bool push)
{
    auto self = std::static_pointer_cast<UINavigationBar>(shared_from_this());
    items_ = items;
    for (auto& item : items_) item->setNavigationBar(self);

    auto old = current_;
    current_ = buildContents();
    if (!old) return;
    if (!animated || !UIView::areAnimationsEnabled()) {
        removeContents(*old);
        return;
    }
    // As on the phone: on a push the old title slides left into the back button's place while
    // the new title comes in from the right and the back button grows out of the old title; a pop
    // plays it backwards. Everything fades across; the right items fade in place.
    CGFloat width = CGRectGetWidth(bounds());
    old->container->setUserInteractionEnabled(false);
    leaving_.push_back(old);
    auto incoming = current_;
    auto leftOf = [](const Contents& c) -> std::shared_ptr<UIView> {
        return c.left ? c.left : std::static_pointer_cast<UIView>(c.back);
    };
    auto placedAt = [](CGRect frame, CGFloat x) { return CGRectMake(x, frame.origin.y, frame.size.width, frame.size.height); };
    struct Step {
        std::shared_ptr<UIView> view;
        CGRect to;
        double alpha;
    };
    std::vector<Step> steps;
    auto enter = [&](const std::shared_ptr<UIView>& view, CGRect from) {
        if (!view) return;
        steps.push_back({view, view->frame(), 1});
        view->setFrame(from);
        view->setAlpha(0);
    };
    auto leave = [&](const std::shared_ptr<UIView>& view, CGRect to) {
        if (view) steps.push_back({view, to, 0});
    };
    auto newTitle = incoming->title, oldTitle = old->title;
    auto newLeft = leftOf(*incoming), oldLeft = leftOf(*old);
    if (push) {
        if (newTitle) enter(newTitle, CGRectOffset(newTitle->frame(), width / 2, 0));
        if (newLeft)
            enter(newLeft, oldTitle ? placedAt(newLeft->frame(), oldTitle->frame().origin.x)
                                    : CGRectOffset(newLeft->frame(), width / 4, 0));
        if (oldTitle)
            leave(oldTitle, newLeft ? placedAt(oldTitle->frame(), newLeft->frame().origin.x)
                                    : CGRectOffset(oldTitle->frame(), -width / 2, 0));
        if (oldLeft) leave(oldLeft, CGRectOffset(oldLeft->frame(), -width / 4, 0));
    } else {
        if (newTitle)
            enter(newTitle, oldLeft ? placedAt(newTitle->frame(), oldLeft->frame().origin.x)
                                    : CGRectOffset(newTitle->frame(), -width / 2, 0));
        if (newLeft) enter(newLeft, CGRectOffset(newLeft->frame(), -width / 4, 0));
        if (oldTitle) leave(oldTitle, CGRectOffset(oldTitle->frame(), width / 2, 0));
        if (oldLeft)
            leave(oldLeft, newTitle ? placedAt(oldLeft->frame(), newTitle->frame().origin.x)
                                    : CGRectOffset(oldLeft->frame(), width / 4, 0));
    }
    if (incoming->right) enter(incoming->right, incoming->right->frame());
    if (old->right) leave(old->right, old->right->frame());
    if (incoming->prompt) enter(incoming->prompt, incoming->prompt->frame());
    if (old->prompt) leave(old->prompt, old->prompt->frame());

    UIView::animateWithDuration(
        barTransitionDuration,
        [&] {
            for (auto& step : steps) {
                step.view->setFrame(step.to);
                step.view->setAlpha(step.alpha);
            }
        },
        [weakSelf = std::weak_ptr<UINavigationBar>(self), old](bool) {
            auto bar = weakSelf.lock();
            if (!bar) return;
            bar->removeContents(*old);
            std::erase(bar->leaving_, old);
        });
}

std::shared_ptr<UINavigationBar::Contents> UINavigationBar::buildContents(const Contents* previous)
{
    auto contents = std::make_shared<Contents>();
    auto item = topItem();
    // Along the bar's bottom, at the height its item needs: the items stay on their line while
    // the bar grows or shrinks for a prompt.
    CGFloat height = heightForItem(item.get());
    contents->container = UIView::initWithFrame(CGRectMake(0, bounds().size.height - height, bounds().size.width, height));
    contents->container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    addSubview(contents->container);
    contents->item = item;
    if (!item) return contents;
    if (!item->prompt().empty()) {
        auto prompt = std::make_shared<UILabel>();
        prompt->setText(item->prompt());
        prompt->setFont(UIFont::systemFontOfSize(13));
        prompt->setTextColor(UIColor::whiteColor());
        prompt->setShadowColor(UIColor::colorWithWhite(0, 0.5));
        prompt->setShadowOffset(CGSizeMake(0, -1));
        prompt->setTextAlignment(UITextAlignmentCenter);
        prompt->setBackgroundColor(nullptr);
        prompt->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        contents->prompt = prompt;
        contents->container->addSubview(prompt);
    }
    auto self = std::static_pointer_cast<UINavigationBar>(shared_from_this());

    // A button that looks as the item's would (same kind, title and glyph) is kept and bound to
    // the new item: an item replaced while its button is pressed (a screen installing fresh
    // Cancel/Save items from a field's end-of-edit handler) keeps the press.
    auto viewForBarItem = [&](const std::shared_ptr<UIBarButtonItem>& barItem,
                              const std::shared_ptr<UIView>& previousView) -> std::shared_ptr<UIView> {
        barItem->setNavigationBar(self);
        if (auto custom = barItem->customView()) return custom;
        bool done = barItem->style() == UIBarButtonItemStyleDone ||
                    barItem->systemItem() == UIBarButtonSystemItemDone ||
                    barItem->systemItem() == UIBarButtonSystemItemSave;
        ButtonKind kind = done ? ButtonKind::Done : ButtonKind::Bordered;
        bool plus = barItem->systemItem() == UIBarButtonSystemItemAdd;
        auto button = std::dynamic_pointer_cast<UINavigationButton>(previousView);
        if (!button || button->kind != kind || button->title != barItem->title() || button->plusGlyph != plus) {
            button = makeButton(kind, barItem->title());
            button->plusGlyph = plus;
            button->addHandler([](UIControl& control) {
                if (auto strong = static_cast<UINavigationButton&>(control).item.lock()) strong->sendAction();
            }, UIControlEventTouchUpInside);
        }
        button->item = barItem;
        button->setEnabled(barItem->isEnabled());
        button->setNeedsDisplay();
        return button;
    };

    if (auto titleView = item->titleView()) {
        contents->title = titleView;
        // Rebuilt for the same title view: its own size is what it had before the bar narrowed it.
        if (previous && previous->title == titleView) {
            contents->titleViewSize = previous->titleViewSize;
            contents->settledTitleWidth = previous->settledTitleWidth;
            contents->settledTitleX = previous->settledTitleX;
            contents->settledAtWidth = previous->settledAtWidth;
        } else {
            // As wide as its contents need where its frame is narrower (a translation longer than
            // the interface file's text); the bar narrows it only where the window leaves no room.
            contents->titleViewSize = titleView->frame().size;
            contents->titleViewSize.width =
                std::max(contents->titleViewSize.width, titleView->sizeThatFits(contents->titleViewSize).width);
        }
    } else {
        auto label = std::make_shared<UILabel>();
        label->setText(item->title());
        label->setFont(UIFont::boldSystemFontOfSize(titleFontSize));
        label->setTextColor(UIColor::whiteColor());
        label->setShadowColor(UIColor::colorWithWhite(0, 0.5));
        label->setShadowOffset(CGSizeMake(0, -1));
        label->setTextAlignment(UITextAlignmentCenter);
        label->setBackgroundColor(nullptr);
        contents->title = label;
    }

    // Left to right, which is also the order Tab goes through the bar: the left button or the
    // back button, the title (a switcher there takes the focus too), the right button.
    if ((contents->leftItem = item->leftBarButtonItem())) {
        contents->left = viewForBarItem(contents->leftItem, previous ? previous->left : nullptr);
        contents->container->addSubview(contents->left);
    } else if (auto below = backItem(); below && !item->hidesBackButton()) {
        auto backBarItem = below->backBarButtonItem();
        std::string title = backBarItem ? backBarItem->title() : below->title();
        if (title.empty()) title = NSLocalizedString("Back");
        contents->back = makeButton(ButtonKind::Back, title);
        std::weak_ptr<UINavigationBar> weakSelf = self;
        contents->back->addHandler([weakSelf](UIControl&) {
            auto bar = weakSelf.lock();
            if (bar && bar->backAction_) bar->backAction_();
        }, UIControlEventTouchUpInside);
        contents->container->addSubview(contents->back);
    }
    contents->container->addSubview(contents->title);
    if ((contents->rightItem = item->rightBarButtonItem())) {
        contents->right = viewForBarItem(contents->rightItem, previous ? previous->right : nullptr);
        contents->container->addSubview(contents->right);
    }
    layoutContents(*contents);
    return contents;
}

void UINavigationBar::layoutContents(Contents& contents)
{
    CGFloat width = CGRectGetWidth(bounds());
    laidOutWidth_ = width;
    CGFloat height = heightForItem(contents.item.get());
    contents.container->setFrame(CGRectMake(0, bounds().size.height - height, width, height));
    // The items' line is the container's last 44 points, below the prompt.
    CGFloat line = height - barHeight;
    if (contents.prompt) {
        contents.prompt->setFrame(CGRectMake(edgeMargin, 4, std::max<CGFloat>(0, width - 2 * edgeMargin), promptHeight - 8));
        contents.prompt->setAlpha(1);
    }
    auto place = [line](const std::shared_ptr<UIView>& view, CGFloat x, bool fromRight) {
        CGSize size = view->sizeThatFits(CGSizeMake(0, buttonHeight));
        if (size.height <= 0) size.height = buttonHeight;
        size.height = std::min<CGFloat>(size.height, barHeight);
        CGFloat originX = fromRight ? x - size.width : x;
        view->setAlpha(1);
        view->setFrame(CGRectMake(originX, line + std::round((barHeight - size.height) / 2), size.width, size.height));
        return view->frame();
    };
    auto label = std::dynamic_pointer_cast<UILabel>(contents.title);
    if (label) label->setFont(UIFont::boldSystemFontOfSize(titleFontSize));
    auto titleSize = [&] {
        if (!contents.title) return CGSizeZero;
        return label ? label->sizeThatFits(CGSizeMake(width, barHeight)) : contents.titleViewSize;
    };
    auto leftView = contents.left ? contents.left : std::static_pointer_cast<UIView>(contents.back);
    // Where the title, at its smallest, would not fit beside the back button's title, the back
    // button is its arrow alone (as a desktop header bar's is).
    if (contents.back) {
        contents.back->compact = false;
        CGFloat rightWidth = contents.right ? contents.right->sizeThatFits(CGSizeMake(0, buttonHeight)).width + titleGap : 0;
        CGFloat titleWidth = titleSize().width;
        if (label && titleWidth > 0) titleWidth *= smallestTitleFontSize / titleFontSize;
        CGFloat needed = 2 * edgeMargin + contents.back->sizeThatFits(CGSizeZero).width + titleGap + titleWidth + rightWidth;
        if (contents.title && needed > width) contents.back->compact = true;
        contents.back->setNeedsDisplay();
    }
    CGFloat leftEdge = edgeMargin, rightEdge = width - edgeMargin;
    if (leftView) leftEdge = CGRectGetMaxX(place(leftView, edgeMargin, false)) + titleGap;
    if (contents.right) rightEdge = CGRectGetMinX(place(contents.right, width - edgeMargin, true)) - titleGap;

    if (!contents.title) return;
    CGFloat room = std::max<CGFloat>(0, rightEdge - leftEdge);
    CGSize size = titleSize();
    // A title wider than the room is set smaller before it is cut (in half points, the size
    // found once from its width and stepped down while it is still too wide).
    if (label && size.width > room && size.width > 0) {
        CGFloat fontSize = std::max(smallestTitleFontSize, std::floor(titleFontSize * room / size.width * 2) / 2);
        for (;;) {
            label->setFont(UIFont::boldSystemFontOfSize(fontSize));
            size = label->sizeThatFits(CGSizeMake(width, barHeight));
            if (size.width <= room || fontSize <= smallestTitleFontSize) break;
            fontSize -= 0.5f;
        }
    }
    size.height = std::min<CGFloat>(size.height, barHeight);
    // Centred on the bar when it fits there; else centred in the room between the buttons.
    size.width = std::min(size.width, room);
    bool settled = contents.settledAtWidth == width && contents.settledTitleWidth >= 0;

    if (settled) size.width = std::min(size.width, contents.settledTitleWidth);
    CGFloat x = std::round((width - size.width) / 2);
    // Where it was drawn, while that still fits.
    if (settled && size.width == contents.settledTitleWidth) x = contents.settledTitleX;
    x = std::clamp(x, leftEdge, std::max(leftEdge, rightEdge - size.width));
    contents.title->setFrame(CGRectMake(x, line + std::round((barHeight - size.height) / 2), size.width, size.height));
    contents.title->setAlpha(1);
}

void UINavigationBar::removeContents(Contents& contents)
{
    // A title view or custom item view may have moved into newer contents already.
    for (auto& view : {contents.title, contents.left, contents.right, std::static_pointer_cast<UIView>(contents.prompt)})
        if (view && view->superview() == contents.container) view->removeFromSuperview();
    contents.container->removeFromSuperview();
}

void UINavigationBar::itemsDidChange()
{
    if (!current_) return;
    auto old = current_;
    // The same top item: its buttons may carry over into the new contents.
    current_ = buildContents(old->item == topItem() ? old.get() : nullptr);
    removeContents(*old);
    setNeedsDisplay();
    setNeedsLayout();
    // A prompt come or gone: the navigation controller sizes the bar anew.
    if (auto parent = superview()) parent->setNeedsLayout();
}

CGFloat UINavigationBar::heightForItem(const UINavigationItem* item)
{
    return item && !item->prompt().empty() ? barHeight + promptHeight : barHeight;
}

CGSize UINavigationBar::sizeThatFits(CGSize size) const { return {size.width, heightForItem(topItem().get())}; }

std::shared_ptr<UIView> UINavigationBar::promptView() const { return current_ ? current_->prompt : nullptr; }

void UINavigationBar::layoutSubviews()
{
    // Only a change of width lays the items out again: a layout pass in the middle of a
    // transition must not stop its slides.
    if (current_ && CGRectGetWidth(bounds()) != laidOutWidth_) layoutContents(*current_);
    // What is drawn now is the title view's width from here on (the steps of one change, such as
    // Edit becoming Done after Add took the back button's place, are not).
    if (current_ && current_->item && current_->item->titleView() == current_->title && current_->title) {
        current_->settledTitleWidth = current_->title->frame().size.width;
        current_->settledTitleX = current_->title->frame().origin.x;
        current_->settledAtWidth = CGRectGetWidth(bounds());
    }
}

void UINavigationBar::drawRect(Painter& painter, CGRect)
{
    CGRect whole = bounds();
    Color tint = barTint();
    // A prompt's line is the plain tint, the gloss the items' line below it.
    CGFloat gloss = std::min<CGFloat>(whole.size.height, barHeight);
    if (whole.size.height > gloss) painter.fillRect(CGRectMake(0, 0, whole.size.width, whole.size.height - gloss), tint);
    CGRect b = CGRectMake(0, whole.size.height - gloss, whole.size.width, gloss);
    // A gloss light enough to show and dark enough for the white title (3:1 at its top).
    painter.fillRectWithVerticalGradient(CGRectMake(0, b.origin.y, b.size.width, b.size.height / 2),
                                         mix(tint, Color::white(1), 0.28), mix(tint, Color::white(1), 0.12));
    painter.fillRectWithVerticalGradient(CGRectMake(0, b.origin.y + b.size.height / 2, b.size.width, b.size.height / 2),
                                         mix(tint, Color::white(1), 0.04), tint);
    painter.fillRect(CGRectMake(0, 0, whole.size.width, 1), mix(tint, Color::white(1), 0.6));
    painter.fillRect(CGRectMake(0, whole.size.height - 1, whole.size.width, 1), mix(tint, Color::white(0), 0.5));
}

// Null before the first setItems, and also when the top item has its own left button, hides the
// back button or is alone on the stack.
std::shared_ptr<UIView> UINavigationBar::backButtonView() const { return current_ ? current_->back : nullptr; }
std::shared_ptr<UIView> UINavigationBar::leftButtonView() const { return current_ ? current_->left : nullptr; }
std::shared_ptr<UIView> UINavigationBar::rightButtonView() const { return current_ ? current_->right : nullptr; }
std::shared_ptr<UIView> UINavigationBar::titleView() const { return current_ ? current_->title : nullptr; }

std::shared_ptr<UIView> UINavigationBar::viewForItem(const UIBarButtonItem& item) const
{
    if (!current_) return nullptr;
    // Compared by identity, so an item that merely looks the same is not found, nor is one
    // belonging to an item lower in the stack.
    if (current_->leftItem.get() == &item) return current_->left;
    if (current_->rightItem.get() == &item) return current_->right;
    return nullptr;
}

std::string UINavigationBar::backButtonTitle() const { return current_ && current_->back ? current_->back->title : ""; }

MIRELDA_REGISTER_SUBCLASS(UINavigationBar, UIView);

UIAccessibilityDescription UINavigationBar::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIView::accessibilityDescription();
    description.role = UIAccessibilityRole::ToolBar;
    // An explicit accessibility label wins over the title, and an empty stack keeps the name from
    // the base description.
    if (auto item = topItem(); item && !accessibilityLabel()) description.name = item->title();
    return description;
}
