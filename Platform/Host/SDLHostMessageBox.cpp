// The host's own message box, for when SDL's cannot show one. SDL 2.26 tries zenity first and
// then its X11 box, which draws with the server's core fonts: on a desktop without zenity and
// without those fonts (Xvfb, many current installations) neither appears, and the user is told
// nothing. This one is a small SDL window drawn with the toolkit's own graphics (Pango, the
// fonts the app uses): the message, wrapped, and an OK button; Return, Escape, Space, a click on
// OK or closing the window dismiss it.

#include "SDLHost.h"

#include "NSLocalizedString.h"

#include "Canvas.h"
#include "Painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr CGFloat kWidthPoints = 360;
constexpr CGFloat kMargin = 20;
constexpr CGFloat kButtonWidth = 88;
constexpr CGFloat kButtonHeight = 32;

CGRect buttonRect(CGSize points)
{
    return CGRectMake(points.width - kMargin - kButtonWidth, points.height - kMargin - kButtonHeight, kButtonWidth,
                      kButtonHeight);
}

void drawMessage(Canvas& canvas, const std::string& message)
{
    CGSize points = canvas.pointSize();
    canvas.clear(Color::white(0.96));
    Painter painter(canvas);
    TextStyle text{Font::system(15)};
    text.lineBreak = LineBreak::WordWrap;
    text.numberOfLines = 0;
    text.centerVertically = false;
    painter.drawText(message, CGRectMake(kMargin, kMargin, points.width - 2 * kMargin, points.height - 3 * kMargin - kButtonHeight),
                     text);
    CGRect button = buttonRect(points);
    painter.fillRoundedRectWithVerticalGradient(button, 6, Color{0.35, 0.55, 0.95, 1}, Color{0.12, 0.35, 0.85, 1});
    TextStyle label{Font::boldSystem(15), Color::white(1)};
    label.alignment = TextAlignment::Center;
    painter.drawText(NSLocalizedString("OK"), button, label);
}
}  // namespace

bool SDLHost::showOwnMessageBox(const std::string& title, const std::string& message)
{
    bool initialised = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!initialised && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // Only where someone would see it: SDL may fall back to a driver that shows nothing.
    bool visible = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    if (!visible) {
        if (!initialised) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    double unitsPerPoint = driver && std::strcmp(driver, "x11") == 0 ? SDLHostX11DesktopScale() : 1.0;
    // The message's height decides the window's.
    CGFloat textHeight = TextLayout(message, Font::system(15), kWidthPoints - 2 * kMargin).size().height;
    CGSize points = CGSizeMake(kWidthPoints, std::ceil(textHeight) + 3 * kMargin + kButtonHeight);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          static_cast<int>(std::lround(points.width * unitsPerPoint)),
                                          static_cast<int>(std::lround(points.height * unitsPerPoint)),
                                          SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    bool shown = false;
    if (renderer) {
        int outputWidth = 0, outputHeight = 0;
        SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
        double scale = std::max(outputWidth, 1) / static_cast<double>(points.width);
        Canvas canvas(points, scale);
        drawMessage(canvas, message);
        SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                                 canvas.pixelWidth(), canvas.pixelHeight());
        if (texture) {
            SDL_UpdateTexture(texture, nullptr, canvas.data(), canvas.stride());
            shown = true;
            CGRect button = buttonRect(points);
            bool done = false;
            while (!done) {
                SDL_RenderClear(renderer);
                SDL_RenderCopy(renderer, texture, nullptr, nullptr);
                SDL_RenderPresent(renderer);
                SDL_Event event;
                if (!SDL_WaitEvent(&event)) break;
                switch (event.type) {
                case SDL_QUIT: done = true; break;
                case SDL_WINDOWEVENT: done = event.window.event == SDL_WINDOWEVENT_CLOSE; break;
                case SDL_KEYDOWN: {
                    SDL_Keycode key = event.key.keysym.sym;
                    done = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE || key == SDLK_SPACE;
                    break;
                }
                case SDL_MOUSEBUTTONUP: {
                    CGPoint at = CGPointMake(static_cast<CGFloat>(event.button.x / unitsPerPoint),
                                             static_cast<CGFloat>(event.button.y / unitsPerPoint));
                    done = event.button.button == SDL_BUTTON_LEFT && CGRectContainsPoint(button, at);
                    break;
                }
                default: break;
                }
            }
            SDL_DestroyTexture(texture);
        }
        SDL_DestroyRenderer(renderer);
    }
    if (window) SDL_DestroyWindow(window);
    if (!initialised) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shown;
}
