#include "SDLHostWaylandPresenter.h"

#include "Canvas.h"
#include "NSLog.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace {
// Three buffers at most: one shown, one the compositor may still be reading, one to draw into.
constexpr std::size_t maximumBuffers = 3;

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto** shm = static_cast<wl_shm**>(data);
    if (!*shm && std::string_view(interface) == wl_shm_interface.name)
        *shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onRelease(void* data, wl_buffer* buffer) { static_cast<SDLHostWaylandPresenter*>(data)->bufferReleased(buffer); }
const wl_buffer_listener bufferListener{onRelease};
}  // namespace

void SDLHostWaylandPresenter::Rect::unite(const Rect& other)
{
    if (other.empty()) return;
    if (empty()) {
        *this = other;
        return;
    }
    int right = std::max(x + width, other.x + other.width), bottom = std::max(y + height, other.y + other.height);
    x = std::min(x, other.x);
    y = std::min(y, other.y);
    width = right - x;
    height = bottom - y;
}

std::unique_ptr<SDLHostWaylandPresenter> SDLHostWaylandPresenter::presenterForWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND || !info.info.wl.display ||
        !info.info.wl.surface)
        return nullptr;
    std::unique_ptr<SDLHostWaylandPresenter> presenter(new SDLHostWaylandPresenter);
    presenter->display_ = info.info.wl.display;
    presenter->surface_ = info.info.wl.surface;
    presenter->queue_ = wl_display_create_queue(presenter->display_);
    presenter->displayOnQueue_ = static_cast<wl_display*>(wl_proxy_create_wrapper(presenter->display_));
    if (!presenter->queue_ || !presenter->displayOnQueue_) return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(presenter->displayOnQueue_), presenter->queue_);
    presenter->registry_ = wl_display_get_registry(presenter->displayOnQueue_);
    wl_registry_add_listener(presenter->registry_, &registryListener, &presenter->shm_);
    if (wl_display_roundtrip_queue(presenter->display_, presenter->queue_) < 0 || !presenter->shm_) return nullptr;
    return presenter;
}

SDLHostWaylandPresenter::~SDLHostWaylandPresenter()
{
    dropBuffers();
    if (shm_) wl_shm_destroy(shm_);
    if (registry_) wl_registry_destroy(registry_);
    if (displayOnQueue_) wl_proxy_wrapper_destroy(displayOnQueue_);
    if (display_) wl_display_flush(display_);
    if (queue_) wl_event_queue_destroy(queue_);
}

void SDLHostWaylandPresenter::bufferReleased(wl_buffer* buffer)
{
    for (auto& b : buffers_)
        if (b->buffer == buffer) b->busy = false;
}

void SDLHostWaylandPresenter::dropBuffers()
{
    for (auto& b : buffers_) {
        if (b->buffer) wl_buffer_destroy(b->buffer);
        if (b->pixels) munmap(b->pixels, b->bytes);
    }
    buffers_.clear();
}

bool SDLHostWaylandPresenter::addBuffer(int width, int height, int stride)
{
    auto b = std::make_unique<Buffer>();
    b->bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    int fd = memfd_create("mirelda-frame", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(b->bytes)) == 0)
        pixels = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    b->pixels = static_cast<unsigned char*>(pixels);
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(b->bytes));
    // Opaque: the compositor need not blend the window with what is below it.
    b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b->buffer, &bufferListener, this);
    b->stale = Rect{0, 0, width, height};
    buffers_.push_back(std::move(b));
    return true;
}

SDLHostWaylandPresenter::Buffer* SDLHostWaylandPresenter::freeBuffer(int width, int height, int stride)
{
    if (width != width_ || height != height_) {
        dropBuffers();
        width_ = width;
        height_ = height;
    }
    auto find = [&]() -> Buffer* {
        for (auto& b : buffers_)
            if (!b->busy) return b.get();
        return nullptr;
    };
    // Releases that SDL's reading of the connection has queued for us.
    wl_display_dispatch_queue_pending(display_, queue_);
    if (Buffer* b = find()) return b;
    if (buffers_.size() < maximumBuffers && addBuffer(width, height, stride)) return buffers_.back().get();
    // All held: ask the compositor, which releases one once it has shown the newer.
    if (wl_display_roundtrip_queue(display_, queue_) < 0) return nullptr;
    return find();
}

bool SDLHostWaylandPresenter::present(const Canvas& canvas, int x, int y, int width, int height)
{
    int stride = canvas.stride();
    Rect changed{x, y, width, height};
    for (auto& b : buffers_) b->stale.unite(changed);
    damage_.unite(changed);
    Buffer* b = freeBuffer(canvas.pixelWidth(), canvas.pixelHeight(), stride);
    if (!b) return false;
    // Cairo's ARGB32 rows are the compositor's XRGB8888 rows: copied as they are.
    const Rect& stale = b->stale;
    if (!stale.empty()) {
        std::size_t offset = static_cast<std::size_t>(stale.y) * static_cast<std::size_t>(stride) +
                             static_cast<std::size_t>(stale.x) * 4;
        for (int row = 0; row < stale.height; ++row, offset += static_cast<std::size_t>(stride))
            std::memcpy(b->pixels + offset, canvas.data() + offset, static_cast<std::size_t>(stale.width) * 4);
    }
    b->stale = Rect{};
    wl_surface_attach(surface_, b->buffer, 0, 0);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
        wl_surface_damage_buffer(surface_, damage_.x, damage_.y, damage_.width, damage_.height);
    else
        wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);  // surface units: all of it
    wl_surface_commit(surface_);
    b->busy = true;
    damage_ = Rect{};
    wl_display_flush(display_);
    return true;
}
