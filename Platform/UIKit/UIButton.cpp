#include "UIButton.h"

#include "NSClassRegistry.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(UIButton, UIControl);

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
}

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type)
{
    auto button = std::make_shared<UIButton>();
    button->type_ = type;
    // The views are added once the button is owned, so they find their superview.
    button->addSubview(button->imageView_);
    button->addSubview(button->titleLabel_);
    if (type == UIButtonTypeRoundedRect) {
        button->titleColors_[UIControlStateNormal] = UIColor::buttonTitleColor();
        button->titleColors_[UIControlStateHighlighted] = UIColor::whiteColor();
        button->titleColors_[UIControlStateSelected] = UIColor::whiteColor();
    } else {
        button->titleColors_[UIControlStateNormal] = UIColor::whiteColor();
    }
    button->setOpaque(false);
    button->stateDidChange();
    return button;
}

std::shared_ptr<UIButton> UIButton::initWithFrame(CGRect frame)
{
    auto button = buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    return button;
}

template <typename T>
T UIButton::lookup(const std::map<unsigned, T>& values, unsigned state)
{
    auto it = values.find(state);
    if (it != values.end()) return it->second;
    for (unsigned bit : {unsigned(UIControlStateHighlighted), unsigned(UIControlStateSelected), unsigned(UIControlStateDisabled)}) {
        if (!(state & bit)) continue;
        it = values.find(bit);
        if (it != values.end()) return it->second;
    }
    it = values.find(UIControlStateNormal);
    return it != values.end() ? it->second : T{};
}

void UIButton::setTitle(const std::string& title, unsigned state)
{
    titles_[state] = title;
    stateDidChange();
}

std::string UIButton::titleForState(unsigned state) const { return lookup(titles_, state); }

void UIButton::setTitleColor(std::shared_ptr<UIColor> color, unsigned state)
{
    if (color)
        titleColors_[state] = std::move(color);
    else
        titleColors_.erase(state);
    stateDidChange();
}

std::shared_ptr<UIColor> UIButton::titleColorForState(unsigned state) const { return lookup(titleColors_, state); }

void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned state)
{
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    stateDidChange();
}

std::shared_ptr<UIImage> UIButton::imageForState(unsigned state) const { return lookup(images_, state); }

void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state)
{
    if (image)
        backgroundImages_[state] = std::move(image);
    else
        backgroundImages_.erase(state);
    stateDidChange();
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

void UIButton::setHighlighted(bool highlighted)
{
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
    setNeedsLayout();
    setNeedsDisplay();
}

void UIButton::layoutSubviews()
{
    CGRect content = UIEdgeInsetsInsetRect(bounds(), contentEdgeInsets_);
    auto image = currentImage();
    CGSize imageSize = image ? image->size() : CGSizeZero;
    imageSize.width = std::min(imageSize.width, content.size.width);
    imageSize.height = std::min(imageSize.height, content.size.height);
    CGSize titleSize = titleLabel_->text().empty() ? CGSizeZero : titleLabel_->sizeThatFits(content.size);
    titleSize.width = std::min(titleSize.width, std::max<CGFloat>(0, content.size.width - imageSize.width));
    titleSize.height = std::min(titleSize.height, content.size.height);
    // Image then title, centred together; whole points keep the text on the pixel grid.
    CGFloat x = std::floor(content.origin.x + (content.size.width - imageSize.width - titleSize.width) / 2);
    imageView_->setFrame(CGRectMake(x, std::floor(CGRectGetMidY(content) - imageSize.height / 2), imageSize.width,
                                    imageSize.height));
    titleLabel_->setFrame(CGRectMake(x + imageSize.width, std::floor(CGRectGetMidY(content) - titleSize.height / 2),
                                     titleSize.width, titleSize.height));
}

CGSize UIButton::sizeThatFits(CGSize size) const
{
    auto image = currentImage();
    CGSize imageSize = image ? image->size() : CGSizeZero;
    CGSize titleSize = titleLabel_->text().empty() ? CGSizeZero : titleLabel_->sizeThatFits(CGSizeZero);
    CGFloat w = imageSize.width + titleSize.width + contentEdgeInsets_.left + contentEdgeInsets_.right;
    CGFloat h = std::max(imageSize.height, titleSize.height) + contentEdgeInsets_.top + contentEdgeInsets_.bottom;
    if (type_ == UIButtonTypeRoundedRect) {
        w += 24;
        h = std::max<CGFloat>(h + 14, 37);
    }
    return CGSizeMake(std::ceil(w), std::ceil(h));
}

void UIButton::drawRect(Painter& painter, CGRect)
{
    CGRect b = bounds();
    if (auto background = backgroundImageForState(state()); background && background->bitmap()) {
        painter.drawImage(*background->bitmap(), b, isEnabled() ? 1.0 : 0.5);
        return;
    }
    if (type_ != UIButtonTypeRoundedRect) return;
    if (isHighlighted() || isSelected())
        painter.fillRoundedRectWithVerticalGradient(b, kRoundedRectRadius, kPressedTop, kPressedBottom);
    else
        painter.fillRoundedRect(b, kRoundedRectRadius, Color{1, 1, 1, 1});
    painter.strokeRoundedRect(b, kRoundedRectRadius, isEnabled() ? kBorder : kBorder.withAlpha(0.5), 1);
}
