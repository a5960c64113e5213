/*
 * Loads PNG files into Cairo image surfaces and holds one surface reference per object, released
 * in the destructor.
 */
#include "Bitmap.h"

#include <cairo.h>

std::shared_ptr<Bitmap> Bitmap::fromPNG(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports failure through the surface's status, not a null pointer, so a failed surface
    // has to be destroyed here as well.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(surface) <= 0 ||
        cairo_image_surface_get_height(surface) <= 0) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_shared<Bitmap>(surface);
}

Bitmap::Bitmap(cairo_surface_t* surface) : surface_(surface) {}

Bitmap::~Bitmap()
{
    if (surface_) cairo_surface_destroy(surface_);
}

int Bitmap::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Bitmap::pixelHeight() const { return cairo_image_surface_get_height(surface_); }
