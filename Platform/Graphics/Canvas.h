#pragma once
// The pixels a window or a PNG is drawn into: a Cairo ARGB32 image surface of points x scale pixels,
// its own or a window's framebuffer that it draws into in place.

#include "CGGeometry.h"
#include "Color.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

class Canvas {
public:
    // A text as it was drawn, for a look at whether texts are whole and apart: its box (the laid-out
    // lines' logical extents) in canvas points, and whether it was cut (shortened with an ellipsis,
    // clipped by the rectangle it was given or by the clip around it).
    struct DrawnText {
        std::string text;
        CGRect box;
        bool cut = false;
        // Who drew it (the view whose drawing was under way, as setTextSource said).
        const void* source = nullptr;
    };

    // Pixel size is points x scale, rounded; at least one pixel each way.
    Canvas(CGSize points, double scale);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    double scale() const { return scale_; }
    CGSize pointSize() const { return points_; }
    // Premultiplied ARGB32 in native byte order, stride() bytes a row.
    unsigned char* data();
    const unsigned char* data() const;
    int stride() const;
    // Unpremultiplied; transparent black outside the canvas.
    PixelRGBA pixel(int xPx, int yPx) const;
    bool writePNG(const std::string& path) const;
    // Reallocates when the pixel size changes, or where the pixels were another's; the contents are
    // then cleared.
    void resize(CGSize points, double scale);
    // Draws from now on straight into pixels another owns (a window's framebuffer), of the
    // canvas's layout: width x height, stride bytes a row, for points at the scale (points x scale
    // being that size). They keep what they hold; the generation is new, so a window draws all of
    // it. The canvas draws into them until resize() or another call gives it other pixels, which
    // must come before their owner frees them. False, the canvas as it was, for pixels Cairo
    // cannot draw into (a stride too short or not a multiple of four bytes).
    bool drawIntoPixels(unsigned char* pixels, int width, int height, int stride, CGSize points, double scale);
    // Whether the pixels are the canvas's own (else another's, as drawIntoPixels gave them).
    bool ownsPixels() const { return ownsPixels_; }
    void clear(Color color = Color::clear());

    // Moves the pixels of a rectangle (in pixels) by (dx, dy), within the canvas: what lands
    // outside is dropped, what the move uncovers keeps its old pixels. Scrolling reuses what was drawn.
    void movePixels(int x, int y, int width, int height, int dx, int dy);

    // Changes whenever the pixels are reallocated: a window redraws everything on a new generation.
    std::uint64_t generation() const { return generation_; }
    cairo_surface_t* surface() const { return surface_; }

    // While set, every text drawn into the canvas is told to it (none: the usual drawing, which
    // measures nothing more).
    void setDrawnTexts(std::vector<DrawnText>* texts) { drawnTexts_ = texts; }
    std::vector<DrawnText>* drawnTexts() const { return drawnTexts_; }
    // Who draws now, for the texts told.
    void setTextSource(const void* source) { textSource_ = source; }
    const void* textSource() const { return textSource_; }

private:
    void allocate();

    CGSize points_;
    double scale_;
    int pixelWidth_ = 1;
    int pixelHeight_ = 1;
    cairo_surface_t* surface_ = nullptr;
    bool ownsPixels_ = true;
    std::uint64_t generation_ = 0;
    std::vector<DrawnText>* drawnTexts_ = nullptr;
    const void* textSource_ = nullptr;
};
