/*
 * Builds one string from the labels below a view. A depth-first walk collects each non-empty text
 * with its position, then the list is sorted by position and joined with commas.
 */
#include "UIAccessibility.h"

#include "UILabel.h"
#include "UIView.h"

#include <algorithm>
#include <tuple>

namespace {
struct PlacedText {
    CGFloat y, x;
    std::string text;
};

void collectLabelTexts(const UIView& view, const UIView& root, std::vector<PlacedText>& out)
{
    for (const auto& subview : view.accessibilityChildren()) {
        if (auto label = dynamic_cast<const UILabel*>(subview.get())) {
            if (!label->text().empty()) {
                // Measured from the root, so that labels nested in different containers can be
                // compared with each other.
                CGPoint origin = label->convertPointToView(CGPointZero, &root);
                out.push_back({origin.y, origin.x, label->text()});
            }
            // A label ends its branch, even when empty: nothing inside it is searched.
            continue;
        }
        collectLabelTexts(*subview, root, out);
    }
}
}  // namespace

std::string UIAccessibility::joinedLabelTexts(const UIView& view)
{
    std::vector<PlacedText> texts;
    collectLabelTexts(view, view, texts);
    // Labels on one line (tops within a few points) read left to right.
    std::stable_sort(texts.begin(), texts.end(), [](const PlacedText& a, const PlacedText& b) {
        if (std::abs(a.y - b.y) > 4) return a.y < b.y;
        return a.x < b.x;
    });
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty()) joined += ", ";
        joined += text.text;
    }
    return joined;
}
