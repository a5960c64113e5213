// SDL's events become the toolkit's input: the left mouse button and a finger are the one touch,
// the right button asks for a context menu, the middle one pastes the primary selection where it
// points, the wheel scrolls, keys go to the first responder,
// and the window's own events resize, redraw
// and quit.

#include "SDLHost.h"

#include "AccessibilityBridge.h"

#include "NSLog.h"
#include "NSStringUTF8.h"
#include "UIAnimationClock.h"
#include "UIApplication.h"

#include <SDL.h>

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <string>

namespace {
// Points a wheel notch scrolls: about three lines of body text, as desktop toolkits do.
constexpr float pointsPerWheelStep = 40;
// A touchpad's stream of deltas now and then holds a whole number; it is still the touchpad's
// while its events keep coming within this time.
constexpr double preciseStreamGap = 0.3;

std::optional<UIKey::Code> keyCode(SDL_Keycode key, Uint16 modifiers)
{
    // With Num Lock off the keypad's keys are the arrows, Home, End, Page Up and Page Down
    // printed on them, as everywhere on the desktop; with it on they type their digits (text
    // input) and are no key of their own.
    if (!(modifiers & KMOD_NUM)) {
        switch (key) {
        case SDLK_KP_8: return UIKey::Up;
        case SDLK_KP_2: return UIKey::Down;
        case SDLK_KP_4: return UIKey::Left;
        case SDLK_KP_6: return UIKey::Right;
        case SDLK_KP_7: return UIKey::Home;
        case SDLK_KP_1: return UIKey::End;
        case SDLK_KP_9: return UIKey::PageUp;
        case SDLK_KP_3: return UIKey::PageDown;
        case SDLK_KP_PERIOD: return UIKey::Delete;
        default: break;
        }
    }
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return UIKey::Return;
    case SDLK_ESCAPE: return UIKey::Escape;
    case SDLK_TAB: return UIKey::Tab;
    case SDLK_BACKSPACE: return UIKey::Backspace;
    case SDLK_DELETE: return UIKey::Delete;
    case SDLK_LEFT: return UIKey::Left;
    case SDLK_RIGHT: return UIKey::Right;
    case SDLK_UP: return UIKey::Up;
    case SDLK_DOWN: return UIKey::Down;
    case SDLK_HOME: return UIKey::Home;
    case SDLK_END: return UIKey::End;
    case SDLK_PAGEUP: return UIKey::PageUp;
    case SDLK_PAGEDOWN: return UIKey::PageDown;
    case SDLK_SPACE: return UIKey::Space;
    case SDLK_APPLICATION:
    case SDLK_MENU: return UIKey::Menu;
    case SDLK_F10: return UIKey::F10;
    case SDLK_F1: return UIKey::F1;
    default: break;
    }
    // Keys of the layout's characters have their code point as keycode (unshifted).
    if (!(key & SDLK_SCANCODE_MASK) && key >= 0x20 && key != 0x7F && key < 0x110000) return UIKey::Character;
    return std::nullopt;
}

// When SDL saw the event, on the animation clock: a double click queued behind a slow frame is
// still two clicks a moment apart, not two clicks at the same instant.
double eventTime(Uint32 timestamp)
{
    Uint32 age = SDL_GetTicks() - timestamp;  // wraps correctly
    return UIAnimationClock::now() - (age < 60000 ? age : 0) / 1000.0;
}

}  // namespace

// A wheel's notches are whole numbers, a touchpad's deltas fractions (on Wayland; X11 sends a
// touchpad's scrolling as notches too).
bool SDLHostWheelIsPrecise(float dx, float dy, double now, std::optional<double>& lastPreciseTime)
{
    bool fraction = dx != std::trunc(dx) || dy != std::trunc(dy);
    bool inStream = lastPreciseTime && now >= *lastPreciseTime && now - *lastPreciseTime <= preciseStreamGap;
    bool precise = fraction || inStream;
    if (precise) lastPreciseTime = now;
    return precise;
}

SDLHostWheelScroll SDLHostWheelScrollOf(int x, int y, float preciseX, float preciseY, bool flipped)
{
    float dx = preciseX, dy = preciseY;
    if (dx == 0 && dy == 0) {
        dx = static_cast<float>(x);
        dy = static_cast<float>(y);
    }
    // SDL: y > 0 is away from the user (content should come down), x > 0 is to the right. Flipped,
    // the values are the desktop's already, turned against the device's motion.
    return {CGPointMake(dx * pointsPerWheelStep, -dy * pointsPerWheelStep), dx, dy, flipped};
}

CGPoint SDLHost::toPoints(float x, float y) const
{
    return CGPointMake(static_cast<CGFloat>(x / windowUnitsPerPoint_), static_cast<CGFloat>(y / windowUnitsPerPoint_));
}

void SDLHost::handleEvent(const SDL_Event& event, UIApplication& application)
{
    if (event.type == wakeEventType_) {
        if (event.user.code == memoryWarningEventCode) {
            NSLogFormat("Received a memory warning (%s)", static_cast<const char*>(event.user.data1));
            application.sendMemoryWarning();
        } else if (event.user.code == activateEventCode) {
            showWindowInFront();
        } else if (event.user.code == commandEventCode) {
            runPendingCommands(application);
        } else {
            wakePending_.store(false);
        }
        return;
    }
    switch (event.type) {
    case SDL_QUIT: application.terminate(); break;
    case SDL_WINDOWEVENT: handleWindowEvent(event, application); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: handleMouseButton(event, application); break;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;
        if (mousePressed_)
            application.sendTouch(UITouchPhaseMoved, toPoints(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)),
                                  eventTime(event.motion.timestamp));
        else if (!activeFinger_)
            application.sendPointerMotion(toPoints(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: handleFinger(event, application); break;
    case SDL_MOUSEWHEEL: handleWheel(event, application); break;
    case SDL_KEYDOWN: handleKey(event, application); break;
    case SDL_KEYUP: offerKeyToAssistiveTechnologies(event); break;
    case SDL_TEXTINPUT: handleTextInput(event, application); break;
    case SDL_TEXTEDITING: handleTextEditing(event.edit.text, event.edit.start, event.edit.length, application); break;
    case SDL_TEXTEDITING_EXT:
        // The long form's text is the receiver's to free.
        handleTextEditing(event.editExt.text ? event.editExt.text : "", event.editExt.start, event.editExt.length, application);
        SDL_free(event.editExt.text);
        break;
    case SDL_APP_LOWMEMORY: application.sendMemoryWarning(); break;
    case SDL_DROPFILE: handleDrop(event, application); break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: windowPixelsStale_ = true; break;
    default: break;
    }
}

void SDLHost::handleWindowEvent(const SDL_Event& event, UIApplication& application)
{
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SDL drops the window surface on every size change, even to the same size.
        windowPixelsStale_ = true;
        updateSizes(application, true);
        noteWindowFrame();
        break;
    case SDL_WINDOWEVENT_MOVED: noteWindowFrame(); break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: updateSizes(application); break;
    case SDL_WINDOWEVENT_EXPOSED: presentAgain(); break;
    case SDL_WINDOWEVENT_LEAVE: application.sendPointerMotion(std::nullopt); break;
    // The person closing the window may be asked first; SDL_QUIT (a signal) is not asked about.
    case SDL_WINDOWEVENT_CLOSE: application.requestTermination(); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        application.setActive(true);
        if (accessibility_) accessibility_->windowFocusDidChange(true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (accessibility_) accessibility_->windowFocusDidChange(false);
        // A press that the window will never see released (another window took the pointer).
        if (mousePressed_ && !(SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK)) {
            mousePressed_ = false;
            SDL_CaptureMouse(SDL_FALSE);
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            application.sendTouch(UITouchPhaseCancelled, toPoints(static_cast<float>(x), static_cast<float>(y)),
                                  UIAnimationClock::now());
        }
        // The caret stops blinking in a window that does not have the keyboard.
        application.setActive(false);
        break;
    default: break;
    }
}

void SDLHost::handleMouseButton(const SDL_Event& event, UIApplication& application)
{
    if (event.button.which == SDL_TOUCH_MOUSEID || activeFinger_) return;
    if (event.button.button == SDL_BUTTON_RIGHT) {
        // The press asks for a context menu, as on the desktop; the release does nothing.
        if (event.type == SDL_MOUSEBUTTONDOWN && !mousePressed_)
            application.sendContextClick(toPoints(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        return;
    }
    if (event.button.button == SDL_BUTTON_MIDDLE) {
        // As X11 programs do, on the press.
        if (event.type == SDL_MOUSEBUTTONDOWN && !mousePressed_)
            application.sendMiddleClick(toPoints(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
        return;
    }
    if (event.button.button != SDL_BUTTON_LEFT) return;
    CGPoint location = toPoints(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (mousePressed_) return;
        mousePressed_ = true;
        // The pressed view keeps the pointer until release, even outside the window.
        SDL_CaptureMouse(SDL_TRUE);
        application.sendTouch(UITouchPhaseBegan, location, eventTime(event.button.timestamp));
    } else {
        if (!mousePressed_) return;
        mousePressed_ = false;
        SDL_CaptureMouse(SDL_FALSE);
        application.sendTouch(UITouchPhaseEnded, location, eventTime(event.button.timestamp));
    }
}

void SDLHost::handleFinger(const SDL_Event& event, UIApplication& application)
{
    // The toolkit has one touch at a time: the first finger down is it, others are ignored.
    std::int64_t finger = event.tfinger.fingerId;
    CGPoint location = CGPointMake(static_cast<CGFloat>(event.tfinger.x * points_.width),
                                   static_cast<CGFloat>(event.tfinger.y * points_.height));
    double now = eventTime(event.tfinger.timestamp);
    if (event.type == SDL_FINGERDOWN) {
        if (activeFinger_ || mousePressed_) return;
        activeFinger_ = finger;
        application.sendTouch(UITouchPhaseBegan, location, now);
        return;
    }
    if (!activeFinger_ || *activeFinger_ != finger) return;
    if (event.type == SDL_FINGERMOTION) {
        application.sendTouch(UITouchPhaseMoved, location, now);
    } else {
        activeFinger_.reset();
        application.sendTouch(UITouchPhaseEnded, location, now);
    }
}

void SDLHost::handleWheel(const SDL_Event& event, UIApplication& application)
{
    if (event.wheel.which == SDL_TOUCH_MOUSEID) return;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    // Touchpads give fractions through the precise values.
    auto scroll = SDLHostWheelScrollOf(event.wheel.x, event.wheel.y, event.wheel.preciseX, event.wheel.preciseY,
                                       event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
    bool precise = SDLHostWheelIsPrecise(scroll.notchesX, scroll.notchesY, eventTime(event.wheel.timestamp),
                                         lastPreciseWheelTime_);
    application.sendScroll(toPoints(static_cast<float>(x), static_cast<float>(y)), scroll.delta, precise,
                           scroll.invertedFromDevice);
}

namespace {
// Keys that an input method uses to edit, choose and commit its composition.
bool isCompositionKey(UIKey::Code code)
{
    switch (code) {
    case UIKey::Return:
    case UIKey::Escape:
    case UIKey::Tab:
    case UIKey::Backspace:
    case UIKey::Delete:
    case UIKey::Left:
    case UIKey::Right:
    case UIKey::Up:
    case UIKey::Down:
    case UIKey::Home:
    case UIKey::End:
    case UIKey::PageUp:
    case UIKey::PageDown:
    case UIKey::Space: return true;
    default: return false;
    }
}

// Byte offset of the code point at index `characters` of utf8 (SDL counts a composition's
// selection in code points); the end when it is past it.
std::size_t byteOffsetOfCharacter(const std::string& utf8, int characters)
{
    std::size_t at = 0;
    for (int i = 0; i < characters && at < utf8.size(); ++i) {
        ++at;
        while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}

// The composition's commit and its key may come in either order: a key the input method took
// to end its composition arrives this soon after.
constexpr Uint32 compositionKeyGraceTicks = 100;
}  // namespace

void SDLHost::handleTextEditing(const char* text, int start, int length, UIApplication& application)
{
    if (!textInputWanted_) return;
    std::string utf8 = text ? text : "";
    if (utf8.empty()) {
        if (composing_) compositionEndTicks_ = SDL_GetTicks();
        composing_ = false;
        application.sendMarkedText("", 0, 0);
        return;
    }
    composing_ = true;
    std::size_t selectionStart = byteOffsetOfCharacter(utf8, std::max(start, 0));
    std::size_t selectionEnd = byteOffsetOfCharacter(utf8, std::max(start, 0) + std::max(length, 0));
    application.sendMarkedText(utf8, selectionStart, selectionEnd - selectionStart);
}

void SDLHost::handleTextInput(const SDL_Event& event, UIApplication& application)
{
    // Text enters only from here: a commit ends the composition it replaces.
    if (composing_) compositionEndTicks_ = SDL_GetTicks();
    composing_ = false;
    if (!textInputWanted_ || keyTakenByAssistiveTechnology_) return;
    application.sendText(event.text.text);
}

void SDLHost::handleKey(const SDL_Event& event, UIApplication& application)
{
    // A screen reader hears every key first, and keeps those that are its commands.
    keyTakenByAssistiveTechnology_ = offerKeyToAssistiveTechnologies(event);
    if (keyTakenByAssistiveTechnology_) return;
    auto code = keyCode(event.key.keysym.sym, event.key.keysym.mod);
    if (!code) return;
    // While a composition shows (and just after it ended) the editing keys are the input method's:
    // passing them on as well would delete, move or end editing a second time.
    if (isCompositionKey(*code) &&
        (composing_ || (compositionEndTicks_ && SDL_GetTicks() - compositionEndTicks_ < compositionKeyGraceTicks)))
        return;
    UIKey key;
    key.code = *code;
    if (*code == UIKey::Character) NSAppendUTF8(key.characters, static_cast<char32_t>(event.key.keysym.sym));
    else if (*code == UIKey::Space) key.characters = " ";
    Uint16 modifiers = event.key.keysym.mod;
    key.shift = modifiers & KMOD_SHIFT;
    key.control = modifiers & KMOD_CTRL;
    key.alt = modifiers & KMOD_ALT;
    key.meta = modifiers & KMOD_GUI;
    application.sendKey(key);
}
