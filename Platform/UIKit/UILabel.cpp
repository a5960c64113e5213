#include "UILabel.h"

#include "NSClassRegistry.h"
#include "TextLayout.h"
#include "UINibProperties.h"

MIRELDA_REGISTER_SUBCLASS(UILabel, UIView);

const UINibDecode::Named<UITextAlignment>& UINibDecode::textAlignment()
{
    // Built once, at the first call; callers share the one table by reference.
    static const auto names = named<UITextAlignment>(
        "UITextAlignment", {{"left", UITextAlignmentLeft}, {"center", UITextAlignmentCenter}, {"right", UITextAlignmentRight}});
    return names;
}

MIRELDA_REGISTER_PROPERTIES(UILabel, rows)
{
    using namespace UINibDecode;
    rows.property("text", localizedString, &UILabel::setText)
        .property("textColor", color, &UILabel::setTextColor)
        .property("highlightedTextColor", color, &UILabel::setHighlightedTextColor)
        .property("shadowColor", color, &UILabel::setShadowColor)
        .property("shadowOffset", size, &UILabel::setShadowOffset)
        .property("font", font, &UILabel::setFont)
        .property("fontSize", number,
                  [](UILabel& label, double points) { label.setFont(UIFont::systemFontOfSize(static_cast<CGFloat>(points))); })
        .property("boldFontSize", number,
                  [](UILabel& label, double points) {
                      label.setFont(UIFont::boldSystemFontOfSize(static_cast<CGFloat>(points)));
                  })
        .property("numberOfLines", integer, &UILabel::setNumberOfLines)
        .property("enabled", boolean, &UILabel::setEnabled)
        .property("textAlignment", textAlignment(), &UILabel::setTextAlignment)
        .property("lineBreakMode",
                  named<UILineBreakMode>("UILineBreakMode", {{"wordWrap", UILineBreakModeWordWrap},
                                                             {"characterWrap", UILineBreakModeCharacterWrap},
                                                             {"clip", UILineBreakModeClip},
                                                             {"headTruncation", UILineBreakModeHeadTruncation},
                                                             {"tailTruncation", UILineBreakModeTailTruncation},
                                                             {"middleTruncation", UILineBreakModeMiddleTruncation}}),
                  &UILabel::setLineBreakMode);
}

namespace {
// Maps the toolkit's alignment to the text layout's; a value outside the enum falls to left.
TextAlignment alignmentFor(UITextAlignment a)
{
    switch (a) {
    case UITextAlignmentCenter: return TextAlignment::Center;
    case UITextAlignmentRight: return TextAlignment::Right;
    default: return TextAlignment::Left;
    }
}

// Tail truncation, the label's default, is also the result for a value outside the enum.
LineBreak lineBreakFor(UILineBreakMode m)
{
    switch (m) {
    case UILineBreakModeWordWrap: return LineBreak::WordWrap;
    case UILineBreakModeCharacterWrap: return LineBreak::CharacterWrap;
    case UILineBreakModeClip: return LineBreak::Clip;
    case UILineBreakModeHeadTruncation: return LineBreak::HeadTruncation;
    case UILineBreakModeMiddleTruncation: return LineBreak::MiddleTruncation;
    default: return LineBreak::TailTruncation;
    }
}
}  // namespace

UILabel::UILabel() : font_(UIFont::systemFontOfSize(UIFont::labelFontSize())), textColor_(UIColor::blackColor())
{
    // Labels take no touches unless their owner turns interaction on.
    setUserInteractionEnabled(false);
}

std::shared_ptr<UILabel> UILabel::initWithFrame(CGRect frame)
{
    auto label = std::make_shared<UILabel>();
    label->setupWithFrame(frame);
    return label;
}

void UILabel::setText(const std::string& text)
{
    // Setting the same text again costs neither a redraw nor a notice to accessibility clients.
    if (text == text_) return;
    text_ = text;
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
}

UIAccessibilityDescription UILabel::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIView::accessibilityDescription();
    description.role = UIAccessibilityRole::Label;
    if (!accessibilityLabel()) description.name = text_;
    description.states = enabled_ ? unsigned(UIAccessibilityStateEnabled) : 0u;
    // Its text, for reading by character, word and line (a screen reader's review).
    description.text = UIAccessibilityText{text_, 0, 0, 0, false};
    return description;
}

UITextAlignment UITextAlignmentForLayoutDirection(UITextAlignment alignment, bool viewRightToLeft, bool textRightToLeft)
{
    if (viewRightToLeft) {
        if (alignment == UITextAlignmentLeft) return UITextAlignmentRight;
        if (alignment == UITextAlignmentRight) return UITextAlignmentLeft;
        return alignment;
    }
    return alignment == UITextAlignmentLeft && textRightToLeft ? UITextAlignmentRight : alignment;
}

namespace {
// The label's text laid out where drawRect puts it (a cut text's ellipsis aside).
struct PlacedLayout {
    TextLayout layout;
    CGPoint origin;
};
PlacedLayout placedLayout(const std::string& text, const UIFont& font, int numberOfLines, UITextAlignment alignment,
                          bool rightToLeft, CGRect bounds)
{
    PlacedLayout placed{TextLayout(text, font.font(), numberOfLines == 1 ? 0 : bounds.size.width), CGPointZero};
    CGSize size = placed.layout.size();
    UITextAlignment natural = UITextAlignmentForLayoutDirection(alignment, rightToLeft, placed.layout.isRightToLeft());
    if (natural == UITextAlignmentCenter) placed.origin.x = (bounds.size.width - size.width) / 2;
    else if (natural == UITextAlignmentRight) placed.origin.x = bounds.size.width - size.width;
    placed.origin.y = (bounds.size.height - size.height) / 2;
    return placed;
}
}  // namespace

std::vector<CGRect> UILabel::accessibilityTextRects(std::size_t start, std::size_t end) const
{
    if (text_.empty()) return {};
    auto placed = placedLayout(text_, *font_, numberOfLines_, textAlignment_, isLaidOutRightToLeft(), bounds());
    std::vector<CGRect> rects = placed.layout.rectsForRange(start, end);
    for (auto& rect : rects) rect = CGRectOffset(rect, placed.origin.x, placed.origin.y);
    return rects;
}

std::optional<std::size_t> UILabel::accessibilityTextIndexAtPoint(CGPoint point) const
{
    if (text_.empty()) return std::nullopt;
    auto placed = placedLayout(text_, *font_, numberOfLines_, textAlignment_, isLaidOutRightToLeft(), bounds());
    return placed.layout.indexAtPoint(CGPointMake(point.x - placed.origin.x, point.y - placed.origin.y));
}

void UILabel::setFont(std::shared_ptr<UIFont> font)
{
    // Keeps font_ from being null, since textStyle() and sizeThatFits() dereference it.
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(UIFont::labelFontSize());
    setNeedsDisplay();
}

void UILabel::setTextColor(std::shared_ptr<UIColor> color)
{
    // textStyle() reads this colour without a check, so none becomes black here.
    textColor_ = color ? std::move(color) : UIColor::blackColor();
    setNeedsDisplay();
}

void UILabel::setHighlightedTextColor(std::shared_ptr<UIColor> color)
{
    // Unlike the text colour this one may be none; textStyle() then stays with the normal colour
    // while highlighted.
    highlightedTextColor_ = std::move(color);
    if (isHighlighted()) setNeedsDisplay();
}

void UILabel::setEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void UILabel::setTextAlignment(UITextAlignment alignment)
{
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void UILabel::setNumberOfLines(int lines)
{
    // Negative counts become 0, which stands for no limit.
    numberOfLines_ = lines < 0 ? 0 : lines;
    setNeedsDisplay();
}

void UILabel::setLineBreakMode(UILineBreakMode mode)
{
    lineBreakMode_ = mode;
    setNeedsDisplay();
}

void UILabel::setShadowColor(std::shared_ptr<UIColor> color)
{
    shadowColor_ = std::move(color);
    setNeedsDisplay();
}

void UILabel::setShadowOffset(CGSize offset)
{
    shadowOffset_ = offset;
    setNeedsDisplay();
}

TextStyle UILabel::textStyle() const
{
    TextStyle style;
    style.font = font_->font();
    auto color = isHighlighted() && highlightedTextColor_ ? highlightedTextColor_ : textColor_;
    style.color = color->color();
    // A disabled label reads grey, whatever its colour.
    if (!enabled_) style.color = style.color.withAlpha(0.44);
    style.alignment = alignmentFor(textAlignment_);
    style.rightToLeft = isLaidOutRightToLeft();
    style.lineBreak = lineBreakFor(lineBreakMode_);
    style.numberOfLines = numberOfLines_;
    style.centerVertically = true;
    return style;
}

CGSize UILabel::sizeThatFits(CGSize size) const
{
    // Empty text takes no room, not even the height of a line.
    if (text_.empty()) return CGSizeZero;
    const Font& font = font_->font();
    // A single line ignores the width offered and reports its full length; cutting it to the
    // bounds is left to drawing.
    if (numberOfLines_ == 1) return font.sizeOfText(text_);
    // A negative width is passed on as 0.
    return font.sizeOfText(text_, size.width > 0 ? size.width : 0, numberOfLines_, lineBreakFor(lineBreakMode_));
}

void UILabel::drawRect(Painter& painter, CGRect)
{
    if (text_.empty()) return;
    TextStyle style = textStyle();
    CGRect rect = bounds();
    // No shadow while highlighted, nor for a colour that is clear.
    if (shadowColor_ && !shadowColor_->color().isClear() && !isHighlighted()) {
        TextStyle shadow = style;
        shadow.color = shadowColor_->color();
        // The shadow goes first so that the text covers it. The default offset of (0, -1) puts it
        // one point above the text.
        painter.drawText(text_, CGRectOffset(rect, shadowOffset_.width, shadowOffset_.height), shadow);
    }
    painter.drawText(text_, rect, style);
}
