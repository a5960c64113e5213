#include "UIColor.h"

#include "NSClassRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

MIRELDA_REGISTER_CLASS(UIColor);

namespace {
// Components outside 0..1 are clamped; one that is not a number reads as 0.
double component(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// component tests for NaN first because clamping works by comparison, and comparisons with NaN are
// false. make(1.5, NAN, -0.2) gives red 1, green 0, blue 0 and alpha 1.
std::shared_ptr<UIColor> make(double r, double g, double b, double a = 1)
{
    return std::make_shared<UIColor>(Color{component(r), component(g), component(b), component(a)});
}
}  // namespace

std::shared_ptr<UIColor> UIColor::colorWithRed(double red, double green, double blue, double alpha)
{
    return make(red, green, blue, alpha);
}
std::shared_ptr<UIColor> UIColor::colorWithWhite(double white, double alpha) { return make(white, white, white, alpha); }
std::shared_ptr<UIColor> UIColor::colorWithColor(Color c) { return make(c.r, c.g, c.b, c.a); }

// The named colours are shared: the platform hands out the same object each time.
#define MIRELDA_NAMED_COLOR(name, ...)                        \
    std::shared_ptr<UIColor> UIColor::name()                  \
    {                                                         \
        static const std::shared_ptr<UIColor> c = make(__VA_ARGS__); \
        return c;                                             \
    }

MIRELDA_NAMED_COLOR(blackColor, 0, 0, 0)
MIRELDA_NAMED_COLOR(darkGrayColor, 1.0 / 3, 1.0 / 3, 1.0 / 3)
MIRELDA_NAMED_COLOR(lightGrayColor, 2.0 / 3, 2.0 / 3, 2.0 / 3)
MIRELDA_NAMED_COLOR(whiteColor, 1, 1, 1)
MIRELDA_NAMED_COLOR(grayColor, 0.5, 0.5, 0.5)
MIRELDA_NAMED_COLOR(redColor, 1, 0, 0)
MIRELDA_NAMED_COLOR(greenColor, 0, 1, 0)
MIRELDA_NAMED_COLOR(blueColor, 0, 0, 1)
MIRELDA_NAMED_COLOR(clearColor, 0, 0, 0, 0)
MIRELDA_NAMED_COLOR(groupTableViewBackgroundColor, 0.773, 0.800, 0.831)
// Dark enough for white text on the bar's gloss, its buttons and its switcher (4.5:1).
MIRELDA_NAMED_COLOR(navigationBarTintColor, 0.33, 0.41, 0.53)
MIRELDA_NAMED_COLOR(selectionBlueColor, 0.020, 0.439, 0.882)
MIRELDA_NAMED_COLOR(buttonTitleColor, 0.196, 0.310, 0.522)
MIRELDA_NAMED_COLOR(separatorColor, 0.878, 0.878, 0.878)

#undef MIRELDA_NAMED_COLOR

std::shared_ptr<UIColor> UIColor::colorWithAlphaComponent(double alpha) const
{
    // The alpha replaces the old one rather than scaling it, and the result is a new object, so
    // shared colours stay unchanged.
    return make(color_.r, color_.g, color_.b, alpha);
}

bool UIColor::isEqual(const NSObject* other) const
{
    auto c = dynamic_cast<const UIColor*>(other);
    return c && c->color_ == color_;
}

std::string UIColor::description() const
{
    char buffer[96];
    // %g keeps six significant digits: darkGrayColor prints its thirds as 0.333333.
    std::snprintf(buffer, sizeof buffer, "UIDeviceRGBColorSpace %g %g %g %g", color_.r, color_.g, color_.b, color_.a);
    return buffer;
}
