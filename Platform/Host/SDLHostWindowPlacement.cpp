// Where the window first opens. The app asks for a phone's portrait (320 x 480 points), which at a
// desktop scale of 2 is taller than a laptop's screen: SDL would centre it with its top, and the
// bar's buttons, above the screen. The size is fitted to the display's usable area (without its
// panels), less room for a window manager's title bar, shrunk as a whole so that the aspect stays
// while the minimum size allows, and the window is centred in that area, never above its top.
// A window shrunk so keeps its 320 x 480 points at a lower scale, down to 1: a screen laid out
// narrower than the phone's clips its titles and its switcher.

#include "SDLHost.h"

#include <algorithm>
#include <cmath>

SDLHostWindowFrame SDLHostFirstWindowFrame(int width, int height, int minimumWidth, int minimumHeight,
                                           const SDLHostWindowFrame& usable, int decoration)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    decoration = std::clamp(decoration, 0, std::max(usable.height / 4, 0));
    int availableWidth = std::max(usable.width, 1);
    int availableHeight = std::max(usable.height - decoration, 1);
    double fit = std::min({1.0, availableWidth / static_cast<double>(width), availableHeight / static_cast<double>(height)});
    int fittedWidth = static_cast<int>(std::floor(width * fit));
    int fittedHeight = static_cast<int>(std::floor(height * fit));
    // Not below the minimum, unless the area itself is smaller.
    fittedWidth = std::min(std::max(fittedWidth, minimumWidth), std::max(availableWidth, fittedWidth));
    fittedHeight = std::min(std::max(fittedHeight, minimumHeight), std::max(availableHeight, fittedHeight));
    SDLHostWindowFrame frame;
    frame.width = std::max(fittedWidth, 1);
    frame.height = std::max(fittedHeight, 1);
    // The two together are centred. A window manager puts its frame's corner where the window
    // asks to be (the gravity SDL leaves, north-west) and the window below the title bar.
    frame.x = usable.x + std::max((usable.width - frame.width) / 2, 0);
    frame.y = usable.y + std::max((usable.height - decoration - frame.height) / 2, 0);
    return frame;
}

double SDLHostFittedUnitsPerPoint(double unitsPerPoint, int width, int height, const SDLHostWindowFrame& fitted)
{
    if (width <= 0 || height <= 0 || unitsPerPoint <= 1) return unitsPerPoint;
    // The smaller of the two ratios, so that neither side gets fewer points than the design's.
    double shrink = std::min({1.0, fitted.width / static_cast<double>(width), fitted.height / static_cast<double>(height)});
    return std::max(1.0, unitsPerPoint * shrink);
}
