// The window host's reading of the desktop's scale on X11, where SDL reports none: what GDK_SCALE
// and the Xft.dpi resource say, and what is made of values that say nothing useful.

#include "SDLHost.h"

#include <gtest/gtest.h>

namespace {
struct ScaleCase {
    const char* what;
    std::optional<std::string> gdkScale;
    std::optional<std::string> xftDpi;
    double scale;
};

TEST(WindowDesktopScale, FollowsGdkScaleThenXftDpiAndIgnoresNonsense)
{
    const ScaleCase cases[] = {
        {"nothing set", std::nullopt, std::nullopt, 1},
        {"GDK_SCALE", "2", std::nullopt, 2},
        {"GDK_SCALE wins over Xft.dpi", "2", "144", 2},
        {"GDK_SCALE is whole, as GTK takes it", "1.5", std::nullopt, 1},
        {"GDK_SCALE 0 falls back to Xft.dpi", "0", "192", 2},
        {"GDK_SCALE garbage falls back to Xft.dpi", "two", "144", 1.5},
        {"Xft.dpi 96 is 1x", std::nullopt, "96", 1},
        {"Xft.dpi 120 is 1.25x", std::nullopt, "120", 1.25},
        {"Xft.dpi 144 is 1.5x", std::nullopt, "144", 1.5},
        {"Xft.dpi with blanks around it", std::nullopt, " 192\n", 2},
        {"Xft.dpi a little off 96 stays 1x", std::nullopt, "97", 1},
        {"Xft.dpi below 96 never shrinks", std::nullopt, "72", 1},
        {"Xft.dpi garbage", std::nullopt, "high", 1},
        {"Xft.dpi negative", std::nullopt, "-192", 1},
        {"Xft.dpi not a number", std::nullopt, "nan", 1},
        {"a huge scale is capped", "16", std::nullopt, 4},
        {"empty GDK_SCALE", "", "144", 1.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(SDLHostDesktopScale(c.gdkScale, c.xftDpi), c.scale) << c.what;
}
}  // namespace
