#include "UIButton.h"

#include "NSClassRegistry.h"
#include "UINibProperties.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(UIButton, UIControl);
MIRELDA_REGISTER_PROPERTIES(UIButton, rows)
{
    using namespace UINibDecode;
    // The type gives the look and the default title colours, which the file's values then override.
    static const auto types = named<UIButtonType>("UIButtonType", {{"custom", UIButtonTypeCustom},
                                                                   {"roundedRect", UIButtonTypeRoundedRect},
                                                                   {"detailDisclosure", UIButtonTypeDetailDisclosure},
                                                                   {"infoLight", UIButtonTypeInfoLight},
                                                                   {"infoDark", UIButtonTypeInfoDark},
                                                                   {"contactAdd", UIButtonTypeContactAdd}});
    rows.factory({"buttonType"},
                 [](const UINibConstructionValues& values) {
                     return UIButton::buttonWithType(values.value("buttonType", types).value_or(UIButtonTypeCustom));
                 })
        .property("title", localizedString, [](UIButton& b, const std::string& title) { b.setTitle(title, UIControlStateNormal); })
        .property("titleColor", color,
                  [](UIButton& b, std::shared_ptr<UIColor> c) { b.setTitleColor(std::move(c), UIControlStateNormal); })
        .property("image", image,
                  [](UIButton& b, std::shared_ptr<UIImage> i) { b.setImage(std::move(i), UIControlStateNormal); })
        .property("backgroundImage", image, [](UIButton& b, std::shared_ptr<UIImage> i) {
            b.setBackgroundImage(std::move(i), UIControlStateNormal);
        })
        .property("contentEdgeInsets", insets, &UIButton::setContentEdgeInsets)
        .property("titleEdgeInsets", insets, &UIButton::setTitleEdgeInsets);
}

namespace {
constexpr CGFloat kRoundedRectRadius = 9;
const Color kBorder{0.549, 0.584, 0.647, 1};
const Color kPressedTop{0.302, 0.573, 0.969, 1};
const Color kPressedBottom{0.016, 0.365, 0.886, 1};
}  // namespace

UIButton::UIButton()
    : titleLabel_(std::make_shared<UILabel>()), imageView_(std::make_shared<UIImageView>())
{
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(15));
    titleLabel_->setTextAlignment(UITextAlignmentCenter);
    titleLabel_->setHidden(true);
    imageView_->setHidden(true);
    imageView_->setContentMode(UIViewContentModeCenter);
    titleColors_[UIControlStateNormal] = UIColor::whiteColor();
}

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type)
{
    // The button must already be owned when setButtonType runs, since its stateDidChange attaches
    // the label and the image view.
    auto button = std::make_shared<UIButton>();
    button->setButtonType(type);
    return button;
}

void UIButton::setButtonType(UIButtonType type)
{
    type_ = type;
    // Colours set earlier for any state are lost here, while titles and images stay: set the type
    // before the colours.
    titleColors_.clear();
    if (type == UIButtonTypeRoundedRect) {
        titleColors_[UIControlStateNormal] = UIColor::buttonTitleColor();
        titleColors_[UIControlStateHighlighted] = UIColor::whiteColor();
        titleColors_[UIControlStateSelected] = UIColor::whiteColor();
    } else {
        titleColors_[UIControlStateNormal] = UIColor::whiteColor();
    }
    // The system's glyph buttons come at the size the phone gives them.
    CGPoint origin = frame().origin;
    // The glyph types replace the size and keep the origin; custom and rounded buttons keep their
    // whole frame.
    switch (type) {
    case UIButtonTypeDetailDisclosure: setFrame(CGRect{origin, {29, 31}}); break;
    case UIButtonTypeContactAdd: setFrame(CGRect{origin, {29, 29}}); break;
    case UIButtonTypeInfoLight:
    case UIButtonTypeInfoDark: setFrame(CGRect{origin, {18, 19}}); break;
    default: break;
    }
    stateDidChange();
}

void UIButton::attachSubviews()
{
    // Made by the class registry or make_shared, a button is owned only after its constructor:
    // its two views join it on first use.
    if (titleLabel_->superview().get() == this || !weak_from_this().lock()) return;
    addSubview(imageView_);
    addSubview(titleLabel_);
}

std::shared_ptr<UIButton> UIButton::initWithFrame(CGRect frame)
{
    auto button = buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    return button;
}

// Tries the exact state first, then its single bits, then normal; with nothing found it returns an
// empty string or a null pointer. State 5 (highlighted 1, selected 4) with values for 4 and 0 only
// misses at 5 and at 1, then returns the value for 4.
template <typename T>
T UIButton::lookup(const std::map<unsigned, T>& values, unsigned state)
{
    auto it = values.find(state);
    if (it != values.end()) return it->second;
    // The order is a priority: highlighted wins over selected, and selected over disabled. Values
    // stored for other combinations are passed over, so state 7 does not use one stored for 5.
    for (unsigned bit : {unsigned(UIControlStateHighlighted), unsigned(UIControlStateSelected), unsigned(UIControlStateDisabled)}) {
        if (!(state & bit)) continue;
        it = values.find(bit);
        if (it != values.end()) return it->second;
    }
    it = values.find(UIControlStateNormal);
    return it != values.end() ? it->second : T{};
}

template <typename T>
void UIButton::setForState(std::map<unsigned, std::shared_ptr<T>>& values, std::shared_ptr<T> value, unsigned state)
{
    // A null is erased, not stored, because lookup stops at the first key it finds: a stored null
    // would hide the normal state's value.
    if (value)
        values[state] = std::move(value);
    else
        values.erase(state);
    stateDidChange();
}

void UIButton::setTitle(const std::string& title, unsigned state)
{
    // Unlike a null image, an empty title is kept as a value: given for the highlighted state, it
    // blanks the label while pressed instead of falling back to the normal title.
    titles_[state] = title;
    stateDidChange();
}

std::string UIButton::titleForState(unsigned state) const { return lookup(titles_, state); }

void UIButton::setTitleColor(std::shared_ptr<UIColor> color, unsigned state)
{
    setForState(titleColors_, std::move(color), state);
}

std::shared_ptr<UIColor> UIButton::titleColorForState(unsigned state) const { return lookup(titleColors_, state); }

void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned state)
{
    setForState(images_, std::move(image), state);
}

std::shared_ptr<UIImage> UIButton::imageForState(unsigned state) const { return lookup(images_, state); }

void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state)
{
    setForState(backgroundImages_, std::move(image), state);
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(unsigned state) const
{
    return lookup(backgroundImages_, state);
}

void UIButton::setContentEdgeInsets(UIEdgeInsets insets)
{
    contentEdgeInsets_ = insets;
    setNeedsLayout();
}

void UIButton::setTitleEdgeInsets(UIEdgeInsets insets)
{
    titleEdgeInsets_ = insets;
    setNeedsLayout();
}

void UIButton::setHighlighted(bool highlighted)
{
    // The base class must change the flag first, as stateDidChange reads the new value through
    // state(). The same order holds in setSelected and setEnabled.
    UIControl::setHighlighted(highlighted);
    stateDidChange();
}

void UIButton::setSelected(bool selected)
{
    UIControl::setSelected(selected);
    stateDidChange();
}

void UIButton::setEnabled(bool enabled)
{
    UIControl::setEnabled(enabled);
    stateDidChange();
}

void UIButton::stateDidChange()
{
    attachSubviews();
    unsigned s = state();
    std::string title = titleForState(s);
    titleLabel_->setText(title);
    titleLabel_->setHidden(title.empty());
    titleLabel_->setTextColor(titleColorForState(s));
    titleLabel_->setEnabled(isEnabled());
    auto image = imageForState(s);
    imageView_->setImage(image);
    imageView_->setHidden(!image);
    // A pressed button without an image of its own for that state darkens the normal one.
    bool darken = isHighlighted() && adjustsImageWhenHighlighted_ && images_.find(UIControlStateHighlighted) == images_.end();
    imageView_->setOverlayColor(darken ? std::optional<Color>(Color{0, 0, 0, 0.4}) : std::nullopt);
    imageView_->setAlpha(isEnabled() ? 1.0 : 0.5);
    // Layout is needed because another title or image can have another size; a redraw, because
    // drawRect picks the background by state.
    setNeedsLayout();
    setNeedsDisplay();
}

void UIButton::layoutSubviews()
{
    attachSubviews();
    CGRect content = UIEdgeInsetsInsetRect(bounds(), contentEdgeInsets_);
    auto image = currentImage();
    CGSize imageSize = image ? image->size() : CGSizeZero;
    imageSize.width = std::min(imageSize.width, content.size.width);
    imageSize.height = std::min(imageSize.height, content.size.height);
    CGSize titleSize = titleLabel_->text().empty() ? CGSizeZero : titleLabel_->sizeThatFits(content.size);
    // The image has priority for width: in a content area 60 wide, an image 40 wide leaves the
    // title at most 20.
    titleSize.width = std::min(titleSize.width, std::max<CGFloat>(0, content.size.width - imageSize.width));
    titleSize.height = std::min(titleSize.height, content.size.height);
    // Image then title, centred together; whole points keep the text on the pixel grid.
    CGFloat x = std::floor(content.origin.x + (content.size.width - imageSize.width - titleSize.width) / 2);
    // With a content area of 100 by 40 at the origin, an image of 20 by 20 and a title of 50 by
    // 18, x is (100 - 20 - 50) / 2 = 15, so the image goes to (15, 10) and the title to (35, 11).
    imageView_->setFrame(CGRectMake(x, std::floor(CGRectGetMidY(content) - imageSize.height / 2), imageSize.width,
                                    imageSize.height));
    // The title's insets come last and do not enter into x, so they leave the image where it is.
    titleLabel_->setFrame(UIEdgeInsetsInsetRect(CGRectMake(x + imageSize.width,
                                                           std::floor(CGRectGetMidY(content) - titleSize.height / 2),
                                                           titleSize.width, titleSize.height),
                                                titleEdgeInsets_));
}

CGSize UIButton::sizeThatFits(CGSize size) const
{
    // The size offered is not used: the result is image and title side by side, plus
    // contentEdgeInsets_. titleEdgeInsets_ are not counted.
    auto image = currentImage();
    CGSize imageSize = image ? image->size() : CGSizeZero;
    CGSize titleSize = titleLabel_->text().empty() ? CGSizeZero : titleLabel_->sizeThatFits(CGSizeZero);
    CGFloat w = imageSize.width + titleSize.width + contentEdgeInsets_.left + contentEdgeInsets_.right;
    CGFloat h = std::max(imageSize.height, titleSize.height) + contentEdgeInsets_.top + contentEdgeInsets_.bottom;
    if (type_ == UIButtonTypeRoundedRect) {
        w += 24;
        // A title of 50 by 18 alone gives 50 + 24 = 74 wide and max(18 + 14, 37) = 37 high; the
        // height passes 37 only when the content, insets included, is more than 23 high.
        h = std::max<CGFloat>(h + 14, 37);
    }
    return CGSizeMake(std::ceil(w), std::ceil(h));
}

void UIButton::drawGlyph(Painter& painter)
{
    if (type_ == UIButtonTypeCustom) return;
    CGRect b = bounds();
    // On the 29 by 31 disclosure button d is 29 - 2 = 27 and the circle lands at (1, 2), which
    // leaves a margin for the strokes.
    CGFloat d = std::floor(std::min(b.size.width, b.size.height)) - 2;
    if (d <= 4) return;
    CGRect circle = CGRectMake(std::floor(CGRectGetMidX(b) - d / 2), std::floor(CGRectGetMidY(b) - d / 2), d, d);
    CGFloat cx = CGRectGetMidX(circle), cy = CGRectGetMidY(circle);
    const Color white{1, 1, 1, 1};
    if (type_ == UIButtonTypeInfoLight || type_ == UIButtonTypeInfoDark) {
        Color ink = type_ == UIButtonTypeInfoLight ? white : Color{0.25, 0.25, 0.25, 1};
        if (isHighlighted()) ink = ink.withAlpha(0.5);
        painter.strokeEllipse(circle, ink, 1.5f);
        TextStyle style;
        style.font = Font{"DejaVu Serif", d * 0.7f, true, true};
        style.color = ink;
        style.alignment = TextAlignment::Center;
        painter.drawText("i", circle, style);
        return;
    }
    // A blue disc in a white ring, darker while pressed, with a white chevron or plus.
    Color top{0.329, 0.584, 0.961, 1}, bottom{0.086, 0.341, 0.816, 1};
    if (isHighlighted()) {
        top = Color{0.18, 0.38, 0.70, 1};
        bottom = Color{0.05, 0.22, 0.55, 1};
    }
    painter.fillEllipse(circle, Color{0, 0, 0, 0.25});
    painter.fillEllipseWithVerticalGradient(CGRectInset(circle, 2, 2), top, bottom);
    painter.strokeEllipse(CGRectInset(circle, 0.5f, 0.5f), white, 2);
    // The symbol scales with the disc: for d = 27 an arm is about 5.4, so the chevron is 5.4 wide
    // and 10.8 high, and the plus spans 10.8 each way.
    CGFloat arm = d * 0.2f;
    if (type_ == UIButtonTypeDetailDisclosure) {
        painter.strokePath({{PathCommand::MoveTo, {cx - arm * 0.5f, cy - arm}},
                            {PathCommand::LineTo, {cx + arm * 0.5f, cy}},
                            {PathCommand::LineTo, {cx - arm * 0.5f, cy + arm}}},
                           white, d * 0.12f);
    } else {
        // drawRect sends no rounded button here and custom ones have already returned, so only the
        // contact-add type remains.
        painter.line(CGPointMake(cx - arm, cy), CGPointMake(cx + arm, cy), white, d * 0.12f);
        painter.line(CGPointMake(cx, cy - arm), CGPointMake(cx, cy + arm), white, d * 0.12f);
    }
}

void UIButton::drawRect(Painter& painter, CGRect)
{
    CGRect b = bounds();
    // A background image with a bitmap replaces the whole look of the type, glyph included;
    // without a bitmap the type's own look is drawn.
    if (auto background = backgroundImageForState(state()); background && background->bitmap()) {
        painter.drawImage(*background->bitmap(), b, isEnabled() ? 1.0 : 0.5);
    } else if (type_ != UIButtonTypeRoundedRect) {
        drawGlyph(painter);
    } else {
        // A selected button shares the pressed fill: setButtonType gives both states a white
        // title, which would vanish on the white fill below.
        if (isHighlighted() || isSelected())
            painter.fillRoundedRectWithVerticalGradient(b, kRoundedRectRadius, kPressedTop, kPressedBottom);
        else
            painter.fillRoundedRect(b, kRoundedRectRadius, Color{1, 1, 1, 1});
        painter.strokeRoundedRect(b, kRoundedRectRadius, isEnabled() ? kBorder : kBorder.withAlpha(0.5), 1);
    }
    drawFocusRing(painter, type_ == UIButtonTypeRoundedRect ? kRoundedRectRadius : 4);
}

// ---- keyboard --------------------------------------------------------------------------------------

bool UIButton::canBecomeFirstResponder() const { return isEnabled() && !isHidden() && isUserInteractionEnabled(); }

void UIButton::keyDown(const UIKey& key)
{
    // Space or Return together with control, alt or meta goes to the base class, as does every key
    // while the button is disabled.
    bool plain = !key.control && !key.alt && !key.meta;
    if (plain && (key.code == UIKey::Space || key.code == UIKey::Return) && isEnabled()) {
        // Use no member after this call: an action may have dropped the button's last owner.
        sendActionsForControlEvents(UIControlEventTouchUpInside);
        return;
    }
    UIControl::keyDown(key);
}

UIAccessibilityDescription UIButton::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIControl::accessibilityDescription();
    if (!accessibilityLabel()) description.name = currentTitle();
    return description;
}
