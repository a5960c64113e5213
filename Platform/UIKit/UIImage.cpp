/*
 * Loads PNG files into images that know their scale, so that sizes come out in points. imageNamed
 * turns a name into file names, asks the replaceable resolver or else the main bundle for a path,
 * and keeps the outcome in a cache for the whole process. imageWithContentsOfFile reads a path
 * directly and bypasses that cache.
 */
#include "UIImage.h"

#include "NSBundle.h"
#include "NSClassRegistry.h"
#include "UIScreen.h"

#include <map>

MIRELDA_REGISTER_CLASS(UIImage);

namespace {
// A static inside a function is built at first use, so it does not depend on the order in which
// source files are initialized.
UIImage::ResourceResolver& resolver()
{
    static UIImage::ResourceResolver r;
    return r;
}

std::optional<std::string> resolve(const std::string& fileName)
{
    if (resolver()) return resolver()(fileName);
    return NSBundle::mainBundle().pathForResource(fileName, "");
}

// Cached by name, a missing image too: a cell asking at every layout pass costs one lookup.
std::map<std::string, std::shared_ptr<UIImage>>& cache()
{
    static std::map<std::string, std::shared_ptr<UIImage>> c;
    return c;
}
}  // namespace

// A scale of zero or less becomes 1, which keeps size() from dividing by zero.
UIImage::UIImage(std::shared_ptr<Bitmap> bitmap, double scale) : bitmap_(std::move(bitmap)), scale_(scale > 0 ? scale : 1)
{
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name)
{
    if (name.empty()) return nullptr;
    auto it = cache().find(name);
    if (it != cache().end()) return it->second;

    std::string base = name;
    // "icon" and "icon.png" lead to the same files but are cached as separate entries, since the
    // key is the name as passed.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
    // The variant for the screen comes first (the @2x file on a HiDPI screen), the other one
    // stands in when it is missing.
    std::shared_ptr<UIImage> image;
    bool hiDPI = UIScreen::mainScreen().scale() > 1;
    const double order[2] = {hiDPI ? 2.0 : 1.0, hiDPI ? 1.0 : 2.0};
    for (double scale : order) {
        if (auto path = resolve(base + (scale == 2 ? "@2x.png" : ".png")))
            if (auto bitmap = Bitmap::fromPNG(*path)) {
                image = std::make_shared<UIImage>(bitmap, scale);
                break;
            }
    }
    cache()[name] = image;
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path)
{
    auto bitmap = Bitmap::fromPNG(path);
    if (!bitmap) return nullptr;
    bool twice = path.find("@2x.") != std::string::npos;
    return std::make_shared<UIImage>(bitmap, twice ? 2 : 1);
}

CGSize UIImage::size() const
{
    if (!bitmap_) return CGSizeZero;
    return CGSizeMake(static_cast<CGFloat>(bitmap_->pixelWidth() / scale_),
                      static_cast<CGFloat>(bitmap_->pixelHeight() / scale_));
}

void UIImage::setResourceResolverForTesting(ResourceResolver r)
{
    // Images and misses found through the previous resolver must not answer for the new one.
    resolver() = std::move(r);
    clearCache();
}

void UIImage::clearCache() { cache().clear(); }
