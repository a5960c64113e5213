#pragma once
// A view that shows an image, scaled by its content mode (to fill, by default).

#include "UIImage.h"
#include "UIView.h"

#include <optional>

class UIImageView : public UIView {
public:
    UIImageView();
    static std::shared_ptr<UIImageView> initWithFrame(CGRect frame);
    // Sized to the image, at origin 0, 0 (zero size for none).
    static std::shared_ptr<UIImageView> initWithImage(std::shared_ptr<UIImage> image);

    std::shared_ptr<UIImage> image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    std::shared_ptr<UIImage> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<UIImage> image);

    // A colour laid over the image's shape (a pressed button darkens its image); none: plain.
    void setOverlayColor(std::optional<Color> color);

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(Painter& painter, CGRect rect) override;
    // Where the image lands in the bounds for the content mode.
    CGRect imageRect() const;

private:
    std::shared_ptr<UIImage> image_;
    std::shared_ptr<UIImage> highlightedImage_;
    std::optional<Color> overlay_;
};
