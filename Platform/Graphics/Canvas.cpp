#include "Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {
std::uint64_t nextGeneration()
{
    // One atomic counter serves all canvases, so no two allocations share a number, even on
    // different canvases. It starts handing out at 1, leaving 0 for a canvas not yet allocated.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Cairo's largest image side; sizes beyond it, negative or not a number give the smallest canvas.
constexpr double kMaxPixels = 32767;

int pixelsFor(CGFloat points, double scale)
{
    double pixels = static_cast<double>(points) * scale;
    // NaN, infinity and anything below one pixel give 1, while a large finite size is capped at
    // 32767. 100.5 points at scale 1.5 are 150.75 pixels, rounded to 151.
    if (!std::isfinite(pixels) || pixels < 1) return 1;
    return static_cast<int>(std::lround(std::min(pixels, kMaxPixels)));
}
}  // namespace

Canvas::Canvas(CGSize points, double scale) : points_(points), scale_(std::isfinite(scale) && scale > 0 ? scale : 1)
{
    allocate();
}

Canvas::~Canvas()
{
    if (surface_) cairo_surface_destroy(surface_);
}

void Canvas::allocate()
{
    if (surface_) cairo_surface_destroy(surface_);
    pixelWidth_ = pixelsFor(points_.width, scale_);
    pixelHeight_ = pixelsFor(points_.height, scale_);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        // Out of memory: a one-pixel canvas rather than a surface without pixels.
        cairo_surface_destroy(surface_);
        pixelWidth_ = pixelHeight_ = 1;
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    }
    ownsPixels_ = true;
    generation_ = nextGeneration();
}

void Canvas::resize(CGSize points, double scale)
{
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    bool same = pixelsFor(points.width, scale) == pixelWidth_ && pixelsFor(points.height, scale) == pixelHeight_ &&
                scale == scale_;
    points_ = points;
    scale_ = scale;
    if (!same || !ownsPixels_) allocate();
}

bool Canvas::drawIntoPixels(unsigned char* pixels, int width, int height, int stride, CGSize points, double scale)
{
    // Cairo checks the stride's alignment and length itself, but takes a negative one (rows upwards).
    if (!pixels || width < 1 || height < 1 || stride <= 0) return false;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = surface;
    points_ = points;
    scale_ = std::isfinite(scale) && scale > 0 ? scale : 1;
    pixelWidth_ = width;
    pixelHeight_ = height;
    ownsPixels_ = false;
    generation_ = nextGeneration();
    return true;
}

unsigned char* Canvas::data()
{
    // Flushing completes pending Cairo drawing before the bytes are used. Whoever writes through
    // this pointer must call cairo_surface_mark_dirty() afterwards.
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

const unsigned char* Canvas::data() const
{
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

int Canvas::stride() const { return cairo_image_surface_get_stride(surface_); }

PixelRGBA Canvas::pixel(int xPx, int yPx) const
{
    if (xPx < 0 || yPx < 0 || xPx >= pixelWidth_ || yPx >= pixelHeight_) return {};
    const unsigned char* row = data() + static_cast<std::ptrdiff_t>(yPx) * stride();
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[xPx];
    unsigned a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    // Full transparency carries no colour, and returning here avoids a division by zero below.
    if (a == 0) return {};
    // Undoes the premultiplication with rounding: a stored 64 at alpha 128 gives (64 * 255 + 64) /
    // 128 = 128.
    auto un = [a](unsigned c) { return static_cast<unsigned char>(std::min(255u, (c * 255 + a / 2) / a)); };
    return {un(r), un(g), un(b), static_cast<unsigned char>(a)};
}

bool Canvas::writePNG(const std::string& path) const
{
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void Canvas::clear(Color color)
{
    cairo_t* cr = cairo_create(surface_);
    // SOURCE replaces the pixels; with the default operator a transparent colour would leave the
    // old contents showing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_paint(cr);
    cairo_destroy(cr);
}

void Canvas::movePixels(int x, int y, int width, int height, int dx, int dy)
{
    // The part of the source whose destination is on the canvas too.
    int x0 = std::max({x, 0, -dx}), y0 = std::max({y, 0, -dy});
    // Moving a full 100-row canvas by dy = -10 gives y0 = 10 and y1 = 100, so rows 10 to 99 land
    // on rows 0 to 89.
    int x1 = std::min({x + width, pixelWidth_, pixelWidth_ - dx}), y1 = std::min({y + height, pixelHeight_, pixelHeight_ - dy});
    if (x1 <= x0 || y1 <= y0 || (dx == 0 && dy == 0)) return;
    cairo_surface_flush(surface_);
    unsigned char* base = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    auto bytes = static_cast<std::size_t>(x1 - x0) * 4;
    auto row = [&](int r) {
        // memmove, since source and destination overlap within a row when dy is 0.
        std::memmove(base + static_cast<std::ptrdiff_t>(r + dy) * stride + static_cast<std::ptrdiff_t>(x0 + dx) * 4,
                     base + static_cast<std::ptrdiff_t>(r) * stride + static_cast<std::ptrdiff_t>(x0) * 4, bytes);
    };
    // Rows moving down are copied from the bottom up, so none is overwritten before it moves.
    if (dy > 0)
        for (int r = y1 - 1; r >= y0; --r) row(r);
    else
        for (int r = y0; r < y1; ++r) row(r);
    cairo_surface_mark_dirty(surface_);
}
