// Where the window opens, and at which scale. A window the person placed before comes back where
// it was, at its size, on the screen it was on; one whose screen is gone (unplugged) opens on the
// first screen, at its size, centred. A first window opens at the size the application asks for,
// centred on the first screen below room for a window manager's title bar. Either is kept within
// the screen's usable area (without its panels), never below the window's minimum unless the area
// itself is smaller. Where the minimum does not fit at the desktop's scale (2x on a small laptop
// screen) the scale is lowered as far as it must, never below 1: a window narrower than its
// minimum cuts the bar's items.

#include "SDLHost.h"

#include <algorithm>
#include <cmath>

namespace {
long long overlapArea(const SDLHostWindowFrame& a, const SDLHostWindowFrame& b)
{
    long long width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    long long height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}
}  // namespace

SDLHostWindowPlacement SDLHostPlaceWindow(const SDLHostWindowRequest& request, double unitsPerPoint,
                                          const std::vector<SDLHostWindowFrame>& usableAreas, int decoration)
{
    SDLHostWindowPlacement placement;
    unitsPerPoint = std::max(unitsPerPoint, 1.0);
    double width = std::max(request.width, 1.0), height = std::max(request.height, 1.0);
    double minimumWidth = std::max(request.minimumWidth, 1.0);
    double minimumHeight = std::max(request.minimumHeight, 1.0);
    auto units = [&](double points, double scale) { return std::max(1, static_cast<int>(std::lround(points * scale))); };
    if (usableAreas.empty()) {
        placement.unitsPerPoint = unitsPerPoint;
        placement.frame = {0, 0, units(width, unitsPerPoint), units(height, unitsPerPoint)};
        placement.minimumWidth = units(minimumWidth, unitsPerPoint);
        placement.minimumHeight = units(minimumHeight, unitsPerPoint);
        return placement;
    }

    // The screen the saved window was mostly on; none left there: the first.
    const SDLHostWindowFrame* area = &usableAreas.front();
    bool restoring = false;
    if (request.x && request.y) {
        SDLHostWindowFrame saved{*request.x, *request.y, units(width, unitsPerPoint), units(height, unitsPerPoint)};
        long long best = 0;
        for (const auto& candidate : usableAreas) {
            long long overlap = overlapArea(saved, candidate);
            if (overlap > best) best = overlap, area = &candidate, restoring = true;
        }
    }
    decoration = std::clamp(decoration, 0, std::max(area->height / 4, 0));
    int availableWidth = std::max(area->width, 1);
    int availableHeight = std::max(area->height - decoration, 1);

    // The scale: the desktop's, unless the minimum would not fit at it.
    double fit = std::min(availableWidth / (minimumWidth * unitsPerPoint), availableHeight / (minimumHeight * unitsPerPoint));
    placement.unitsPerPoint = fit < 1 ? std::max(1.0, unitsPerPoint * fit) : unitsPerPoint;
    double scale = placement.unitsPerPoint;

    SDLHostWindowFrame& frame = placement.frame;
    placement.minimumWidth = std::min(units(minimumWidth, scale), availableWidth);
    placement.minimumHeight = std::min(units(minimumHeight, scale), availableHeight);
    frame.width = std::clamp(units(width, scale), placement.minimumWidth, availableWidth);
    frame.height = std::clamp(units(height, scale), placement.minimumHeight, availableHeight);
    if (restoring) {
        // Where it was, moved only as far as it takes to lie within the area.
        frame.x = std::clamp(*request.x, area->x, area->x + area->width - frame.width);
        frame.y = std::clamp(*request.y, area->y, area->y + area->height - frame.height);
    } else {
        // The window and its title bar together are centred. A window manager puts its frame's
        // corner where the window asks to be (the gravity SDL leaves, north-west) and the window
        // below the title bar.
        frame.x = area->x + std::max((area->width - frame.width) / 2, 0);
        frame.y = area->y + std::max((area->height - decoration - frame.height) / 2, 0);
    }
    return placement;
}
