/*
 * Draws one of two images, the highlighted one when the view is highlighted and has one, else the
 * plain one. imageRect turns the content mode into a rectangle and drawRect paints the image
 * there, with an optional colour over its shape. The setters ask for a redraw but leave the frame
 * alone; initWithImage is what sizes the view to its image.
 */
#include "UIImageView.h"

#include "NSClassRegistry.h"
#include "UINibProperties.h"

#include <algorithm>

MIRELDA_REGISTER_SUBCLASS(UIImageView, UIView);
MIRELDA_REGISTER_PROPERTIES(UIImageView, rows)
{
    rows.property("image", UINibDecode::image, &UIImageView::setImage)
        .property("highlightedImage", UINibDecode::image, &UIImageView::setHighlightedImage);
}

UIImageView::UIImageView() { setUserInteractionEnabled(false); }

std::shared_ptr<UIImageView> UIImageView::initWithFrame(CGRect frame)
{
    auto view = std::make_shared<UIImageView>();
    view->setupWithFrame(frame);
    return view;
}

std::shared_ptr<UIImageView> UIImageView::initWithImage(std::shared_ptr<UIImage> image)
{
    auto view = std::make_shared<UIImageView>();
    // The size is read before the move below empties the pointer.
    CGSize size = image ? image->size() : CGSizeZero;
    view->image_ = std::move(image);
    view->setupWithFrame(CGRect{CGPointZero, size});
    return view;
}

void UIImageView::setImage(std::shared_ptr<UIImage> image)
{
    if (image == image_) return;
    image_ = std::move(image);
    setNeedsDisplay();
}

void UIImageView::setHighlightedImage(std::shared_ptr<UIImage> image)
{
    highlightedImage_ = std::move(image);
    // While the view is not highlighted this image is not on screen, so nothing needs redrawing.
    if (isHighlighted()) setNeedsDisplay();
}

void UIImageView::setOverlayColor(std::optional<Color> color)
{
    overlay_ = color;
    setNeedsDisplay();
}

// Measures the plain image even when highlighted, so the fitting size does not jump with the
// highlight.
CGSize UIImageView::sizeThatFits(CGSize) const { return image_ ? image_->size() : CGSizeZero; }

CGRect UIImageView::imageRect() const
{
    CGRect b = bounds();
    const auto& image = isHighlighted() && highlightedImage_ ? highlightedImage_ : image_;
    if (!image) return CGRectZero;
    CGSize s = image->size();
    // Also protects the divisions below from a zero side.
    if (s.width <= 0 || s.height <= 0) return CGRectZero;
    switch (contentMode()) {
    case UIViewContentModeCenter:
        return CGRectMake(b.origin.x + (b.size.width - s.width) / 2, b.origin.y + (b.size.height - s.height) / 2, s.width,
                          s.height);
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
        // A 100 x 50 image in 200 x 200 bounds gives factors 2 and 4. Fit takes 2: 200 x 100,
        // placed 50 down. Fill takes 4: 400 x 200, starting 100 left of the bounds.
        CGFloat fx = b.size.width / s.width, fy = b.size.height / s.height;
        CGFloat f = contentMode() == UIViewContentModeScaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
        CGSize d = CGSizeMake(s.width * f, s.height * f);
        return CGRectMake(b.origin.x + (b.size.width - d.width) / 2, b.origin.y + (b.size.height - d.height) / 2, d.width,
                          d.height);
    }
    // The remaining modes stretch the image over the whole bounds.
    default: return b;
    }
}

void UIImageView::drawRect(Painter& painter, CGRect)
{
    const auto& image = isHighlighted() && highlightedImage_ ? highlightedImage_ : image_;
    if (!image || !image->bitmap()) return;
    CGRect r = imageRect();
    painter.drawImage(*image->bitmap(), r);
    // Uses the same rectangle as the image, so the colour lines up with its shape.
    if (overlay_) painter.fillImageMask(*image->bitmap(), r, *overlay_);
}
