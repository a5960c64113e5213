#pragma once
// A read-only text: one line by default, truncated at the tail, centred vertically in its bounds.

#include "UIFont.h"
#include "UIView.h"

#include <string>

enum UITextAlignment { UITextAlignmentLeft, UITextAlignmentCenter, UITextAlignmentRight };
// Where a text of the alignment stands in a view, left meaning its start: in a view laid out
// right to left the sides swap; in one laid out left to right, a text that reads right to left
// starts at the right.
UITextAlignment UITextAlignmentForLayoutDirection(UITextAlignment alignment, bool viewRightToLeft, bool textRightToLeft);
namespace UINibDecode {
template <typename E>
class Named;
// The interface files' alignments (left, center, right), for every class with a textAlignment row.
const Named<UITextAlignment>& textAlignment();
}  // namespace UINibDecode
enum UILineBreakMode {
    UILineBreakModeWordWrap,
    UILineBreakModeCharacterWrap,
    UILineBreakModeClip,
    UILineBreakModeHeadTruncation,
    UILineBreakModeTailTruncation,
    UILineBreakModeMiddleTruncation,
};

class UILabel : public UIView {
public:
    UILabel();
    static std::shared_ptr<UILabel> initWithFrame(CGRect frame);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    std::shared_ptr<UIFont> font() const { return font_; }
    void setFont(std::shared_ptr<UIFont> font);  // none: the 17-point system font
    std::shared_ptr<UIColor> textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> color);  // none: black
    std::shared_ptr<UIColor> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::shared_ptr<UIColor> color);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    UITextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(UITextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);  // 0: as many as needed
    UILineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(UILineBreakMode mode);
    std::shared_ptr<UIColor> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::shared_ptr<UIColor> color);
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset);

    // The text's size in the font: one line unbounded, or wrapped to size.width.
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(Painter& painter, CGRect rect) override;
    UIAccessibilityDescription accessibilityDescription() const override;
    std::vector<CGRect> accessibilityTextRects(std::size_t start, std::size_t end) const override;
    std::optional<std::size_t> accessibilityTextIndexAtPoint(CGPoint point) const override;
    // The style the label draws with (cells and buttons lay out by it).
    TextStyle textStyle() const;

private:
    std::string text_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    std::shared_ptr<UIColor> highlightedTextColor_;
    std::shared_ptr<UIColor> shadowColor_;
    CGSize shadowOffset_{0, -1};
    bool enabled_ = true;
    UITextAlignment textAlignment_ = UITextAlignmentLeft;
    int numberOfLines_ = 1;
    UILineBreakMode lineBreakMode_ = UILineBreakModeTailTruncation;
};
