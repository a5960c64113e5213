#pragma once
// Decoded image pixels (a Cairo image surface), loaded from PNG files.

#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

class Bitmap {
public:
    // None for a missing, unreadable or malformed file.
    static std::shared_ptr<Bitmap> fromPNG(const std::string& path);
    // Takes ownership of a surface reference.
    explicit Bitmap(cairo_surface_t* surface);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int pixelWidth() const;
    int pixelHeight() const;
    cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_;
};
