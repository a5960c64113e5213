// The canvas onto the screen. Everything is drawn by Cairo into the canvas, so all the display has
// to do is show its pixels, and the cheapest way to do that is the display's own framebuffer for
// the window: on X11 SDL's window surface, a shared-memory image that XShmPutImage puts (XPutImage
// over a remote connection), of which only the rectangle a frame redrew is put. That loads no GL
// stack: the GL renderer's driver alone was most of the process's memory, with a dozen threads,
// and each frame went through a texture upload and a full-window draw.
//
// Where the window surface's pixels are laid out as Cairo's are (a 32-bit native-endian word a
// pixel, the top byte alpha or unused: SDL's ARGB8888, or RGB888 for a 24-bit visual), the canvas
// is drawn straight into them: it has no pixels of its own and nothing is copied. SDL's update
// waits for the server (XSync) before it returns, so the next frame may draw into them at once.
// SDL frees the surface when it makes a new one, which it does when it is next asked for it after
// each size change: the canvas lets go of the old pixels first (pixels of its own for the moment)
// and then draws into the new ones, all of them. A surface of another layout, or none, keeps the
// canvas's own pixels, and a frame copies what it redrew into the surface.
//
// On Wayland, where SDL 2.26 has no framebuffer of its own (its window surface would itself be a
// GL texture), the host attaches shared-memory buffers of its own to SDL's surface
// (SDLHostWaylandPresenter): the compositor gets the pixels as they are, with only the changed
// rectangle damaged, and again no GL stack is loaded. Anywhere else the canvas goes to a
// renderer's streaming texture, the changed rectangle only, and the renderer presents it.

#include "SDLHost.h"

#include "Canvas.h"
#include "SDLHostWaylandPresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

bool SDLHost::openPresentation()
{
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "wayland") == 0) {
        wayland_ = SDLHostWaylandPresenter::presenterForWindow(window_);
        if (wayland_) return true;
    }
    // SDL would otherwise back the window surface with a GL texture wherever a GL renderer works
    // (a user's own SDL_FRAMEBUFFER_ACCELERATION still wins, the hint being a default).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window_)) {
        usesWindowSurface_ = true;
        return true;  // the canvas is made (into the surface where it can be) as the loop starts
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    return renderer_ != nullptr;
}

void SDLHost::closePresentation()
{
    // Its pixels go with the window surface.
    if (canvas_ && !canvas_->ownsPixels()) canvas_.reset();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    wayland_.reset();
    usesWindowSurface_ = false;  // the window surface goes with the window
}

void SDLHost::presentationPixelSize(int& width, int& height) const
{
    width = height = 0;
    if (usesWindowSurface_ || wayland_) SDL_GetWindowSizeInPixels(window_, &width, &height);
    else if (renderer_ && SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) width = height = 0;
}

namespace {
// Whether Cairo can draw into the surface's pixels as they are.
bool hasCanvasLayout(const SDL_Surface& surface)
{
    Uint32 format = surface.format->format;
    return (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) && surface.pixels &&
           surface.pitch % 4 == 0 && surface.pitch >= surface.w * 4;
}
}  // namespace

void SDLHost::sizeCanvas(CGSize points, double scale)
{
    // Pixels of its own first (resize() lets go of the window surface's): SDL may free the surface
    // the canvas draws into as it makes the new one. It keeps them where the new one will not do.
    if (!canvas_) canvas_ = std::make_unique<Canvas>(points, scale);
    else canvas_->resize(points, scale);
    presentationDidResize();
    if (!usesWindowSurface_) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface && surface->w == canvas_->pixelWidth() && surface->h == canvas_->pixelHeight() && hasCanvasLayout(*surface))
        canvas_->drawIntoPixels(static_cast<unsigned char*>(surface->pixels), surface->w, surface->h, surface->pitch,
                                points, scale);
}

void SDLHost::presentationDidResize()
{
    windowPixelsStale_ = true;
    // SDL remakes the window surface at the new size when it is next asked for it, and the
    // Wayland presenter its buffers.
    if (!renderer_ || !canvas_) return;
    if (texture_) SDL_DestroyTexture(texture_);
    // Cairo's ARGB32 is a native-endian 32-bit word, which is SDL's ARGB8888.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 canvas_->pixelWidth(), canvas_->pixelHeight());
    if (texture_) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
}

namespace {
const unsigned char* canvasPixel(const Canvas& canvas, int x, int y)
{
    return canvas.data() + static_cast<std::ptrdiff_t>(y) * canvas.stride() + static_cast<std::ptrdiff_t>(x) * 4;
}

// Copies a rectangle of the canvas into the same place of a surface of any pixel format.
void copyToSurface(const Canvas& canvas, SDL_Surface& surface, const SDL_Rect& area)
{
    auto* target = static_cast<unsigned char*>(surface.pixels) + static_cast<std::ptrdiff_t>(area.y) * surface.pitch +
                   static_cast<std::ptrdiff_t>(area.x) * surface.format->BytesPerPixel;
    Uint32 format = surface.format->format;
    // A 24-bit X visual is SDL's RGB888: the canvas's own layout, the top byte unused.
    if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
        std::size_t bytes = static_cast<std::size_t>(area.w) * 4;
        for (int row = 0; row < area.h; ++row)
            std::memcpy(target + static_cast<std::ptrdiff_t>(row) * surface.pitch, canvasPixel(canvas, area.x, area.y + row), bytes);
        return;
    }
    SDL_ConvertPixels(area.w, area.h, SDL_PIXELFORMAT_ARGB8888, canvasPixel(canvas, area.x, area.y), canvas.stride(),
                      format, target, surface.pitch);
}
}  // namespace

void SDLHost::presentCanvas(int x, int y, int width, int height)
{
    if (!canvas_) return;
    SDL_Rect whole{0, 0, canvas_->pixelWidth(), canvas_->pixelHeight()};
    SDL_Rect changed{x, y, width, height};
    if (windowPixelsStale_) changed = whole;
    else if (!SDL_IntersectRect(&changed, &whole, &changed)) return;  // nothing was redrawn

    if (usesWindowSurface_ && !canvas_->ownsPixels()) {
        // The canvas is the surface: the redrawn pixels are there, and only need putting. SDL
        // fails the update while the surface waits to be remade (a size change not handled
        // yet): the window stays stale until the canvas has followed it.
        canvas_->data();  // Cairo's drawing done
        if (SDL_UpdateWindowSurfaceRects(window_, &changed, 1) == 0) windowPixelsStale_ = false;
        return;
    }
    if (usesWindowSurface_) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;  // stays stale: the next frame tries again
        if (surface->w != whole.w || surface->h != whole.h) {
            // A size the canvas has not followed yet: what the canvas covers, the rest black.
            SDL_Rect shown{0, 0, surface->w, surface->h}, covered{};
            SDL_FillRect(surface, nullptr, 0);
            if (SDL_IntersectRect(&whole, &shown, &covered)) copyToSurface(*canvas_, *surface, covered);
            changed = shown;
        } else {
            copyToSurface(*canvas_, *surface, changed);
        }
        if (SDL_UpdateWindowSurfaceRects(window_, &changed, 1) == 0) windowPixelsStale_ = false;
        return;
    }

    if (wayland_) {
        // Without a free buffer the frame stays to be shown: the next one copies all of it.
        if (wayland_->present(*canvas_, changed.x, changed.y, changed.w, changed.h)) windowPixelsStale_ = false;
        return;
    }
    if (!texture_) return;
    SDL_UpdateTexture(texture_, &changed, canvasPixel(*canvas_, changed.x, changed.y), canvas_->stride());
    windowPixelsStale_ = false;
    presentAgain();
}

void SDLHost::presentAgain()
{
    if (usesWindowSurface_) {
        // A stale surface gets its frame soon; until then there is nothing worth showing.
        if (!windowPixelsStale_) SDL_UpdateWindowSurface(window_);
        return;
    }
    // The compositor keeps the Wayland surface's pixels itself.
    if (!renderer_) return;
    SDL_RenderClear(renderer_);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}
