#pragma once
// Images loaded from PNG files, by resource name or path.

#include "Bitmap.h"
#include "CGGeometry.h"
#include "NSObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIImage : public NSObject {
public:
    UIImage() = default;
    UIImage(std::shared_ptr<Bitmap> bitmap, double scale);

    // The named PNG among the application's resources ("name.png" or "name"). A "name@2x.png"
    // beside it, read as scale 2, is taken first on a screen of scale above 1, and stands in for
    // a missing 1x file on others. None for a missing or unreadable image. Cached by name (the
    // miss too: clearCache() forgets).
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);

    // Size in points: pixels divided by the scale.
    CGSize size() const;
    double scale() const { return scale_; }
    const std::shared_ptr<Bitmap>& bitmap() const { return bitmap_; }

    // Where imageNamed finds a resource: the main bundle unless replaced (tests).
    using ResourceResolver = std::function<std::optional<std::string>(const std::string& fileName)>;
    static void setResourceResolverForTesting(ResourceResolver resolver);
    static void clearCache();

private:
    std::shared_ptr<Bitmap> bitmap_;
    double scale_ = 1;
};
