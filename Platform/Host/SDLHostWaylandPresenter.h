#pragma once
// The canvas onto a Wayland window through shared memory: SDL 2.26 has no framebuffer of its own
// on Wayland (its window surface would be a GL texture, with the whole GL stack behind it), so the
// host attaches wl_shm buffers of its own to the surface SDL made for the window. A frame copies
// the rectangle it redrew into a buffer the compositor has let go of, and damages only that.
// SDL keeps everything else of the surface: its role, its configuration, its buffer scale.

#include <memory>
#include <vector>

class Canvas;
struct SDL_Window;
struct wl_buffer;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;

class SDLHostWaylandPresenter {
public:
    // None where the window is not on Wayland or the compositor offers no shared memory.
    static std::unique_ptr<SDLHostWaylandPresenter> presenterForWindow(SDL_Window* window);
    ~SDLHostWaylandPresenter();
    SDLHostWaylandPresenter(const SDLHostWaylandPresenter&) = delete;
    SDLHostWaylandPresenter& operator=(const SDLHostWaylandPresenter&) = delete;

    // Shows the canvas, whose pixels inside the rectangle (device pixels) changed since the last
    // call. False when no buffer was free to take it: the rectangle is kept for the next call.
    bool present(const Canvas& canvas, int x, int y, int width, int height);

    // One of the compositor's wl_buffer.release events (called from the Wayland listener).
    void bufferReleased(wl_buffer* buffer);

private:
    SDLHostWaylandPresenter() = default;
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        bool empty() const { return width <= 0 || height <= 0; }
        void unite(const Rect& other);
    };
    struct Buffer {
        wl_buffer* buffer = nullptr;
        unsigned char* pixels = nullptr;
        std::size_t bytes = 0;
        bool busy = false;  // attached, not yet released by the compositor
        Rect stale;         // where it lags behind the canvas
    };
    // A buffer the compositor does not hold, made anew (up to three) when all are held; none when
    // every one is still held after asking the compositor.
    Buffer* freeBuffer(int width, int height, int stride);
    bool addBuffer(int width, int height, int stride);
    void dropBuffers();

    wl_display* display_ = nullptr;
    wl_surface* surface_ = nullptr;
    // The presenter's objects have a queue of their own, so that their events never run inside
    // SDL's dispatching and SDL's never inside the presenter's.
    wl_event_queue* queue_ = nullptr;
    wl_display* displayOnQueue_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    int width_ = 0, height_ = 0;
    // What changed since the surface's last commit: a frame with no free buffer adds to it.
    Rect damage_;
};
