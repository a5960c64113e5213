// The desktop's scale on X11, where SDL2 reports every window in device pixels and says nothing
// of the scale the user chose. GTK's GDK_SCALE comes first (an integer the user set for exactly
// this), then the Xft.dpi resource that desktops set for their text scaling (96 is 1x).
//
// libX11 is opened at run time, as SDL itself does, so that the host needs no link to it and a
// machine without it simply draws at 1x.

#include "SDLHost.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <dlfcn.h>

namespace {
std::optional<double> parseNumber(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    const char* begin = text->data();
    const char* end = begin + text->size();
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n')) --end;
    double value = 0;
    auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// The Xft.dpi resource of the default display, read through a short-lived connection of our own.
std::optional<std::string> xftDpiResource()
{
    void* library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!library) return std::nullopt;
    using OpenDisplay = void* (*)(const char*);
    using GetDefault = char* (*)(void*, const char*, const char*);
    using CloseDisplay = int (*)(void*);
    auto openDisplay = reinterpret_cast<OpenDisplay>(::dlsym(library, "XOpenDisplay"));
    auto getDefault = reinterpret_cast<GetDefault>(::dlsym(library, "XGetDefault"));
    auto closeDisplay = reinterpret_cast<CloseDisplay>(::dlsym(library, "XCloseDisplay"));
    std::optional<std::string> result;
    if (openDisplay && getDefault && closeDisplay) {
        if (void* display = openDisplay(nullptr)) {
            if (const char* value = getDefault(display, "Xft", "dpi")) result = std::string(value);
            closeDisplay(display);
        }
    }
    ::dlclose(library);
    return result;
}
}  // namespace

double SDLHostDesktopScale(const std::optional<std::string>& gdkScale, const std::optional<std::string>& xftDpi)
{
    double scale = 1;
    if (auto gdk = parseNumber(gdkScale); gdk && *gdk >= 1) {
        scale = std::floor(*gdk);  // GTK takes only whole scales here
    } else if (auto dpi = parseNumber(xftDpi); dpi && *dpi > 0) {
        // Quarter steps: a dpi of 120 or 144 means 1.25x or 1.5x, and a stray 97 means 1x.
        scale = std::round(*dpi / 96.0 * 4) / 4;
    }
    return std::clamp(scale, 1.0, 4.0);
}

double SDLHostX11DesktopScale()
{
    return SDLHostDesktopScale(environment("GDK_SCALE"), xftDpiResource());
}
