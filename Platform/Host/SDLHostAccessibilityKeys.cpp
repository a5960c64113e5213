// SDL's keys as the X server names them, for the assistive technologies that hear every key
// before the application does: a screen reader echoes what was pressed and matches its own
// commands by keysym, hardware code and modifiers, as it does for GTK's windows.

#include "SDLHost.h"

#include "AccessibilityBridge.h"
#include "NSStringUTF8.h"

#include <SDL.h>

#include <cctype>
#include <string>

namespace {
struct NamedKey {
    SDL_Keycode sdl;
    unsigned keysym;
    const char* name;
};

// The keys that type nothing, with their X keysyms and names.
constexpr NamedKey namedKeys[] = {
    {SDLK_RETURN, 0xff0d, "Return"},     {SDLK_KP_ENTER, 0xff8d, "KP_Enter"},   {SDLK_ESCAPE, 0xff1b, "Escape"},
    {SDLK_TAB, 0xff09, "Tab"},           {SDLK_BACKSPACE, 0xff08, "BackSpace"}, {SDLK_DELETE, 0xffff, "Delete"},
    {SDLK_INSERT, 0xff63, "Insert"},     {SDLK_LEFT, 0xff51, "Left"},           {SDLK_UP, 0xff52, "Up"},
    {SDLK_RIGHT, 0xff53, "Right"},       {SDLK_DOWN, 0xff54, "Down"},           {SDLK_HOME, 0xff50, "Home"},
    {SDLK_END, 0xff57, "End"},           {SDLK_PAGEUP, 0xff55, "Prior"},        {SDLK_PAGEDOWN, 0xff56, "Next"},
    {SDLK_SPACE, 0x20, "space"},         {SDLK_LSHIFT, 0xffe1, "Shift_L"},      {SDLK_RSHIFT, 0xffe2, "Shift_R"},
    {SDLK_LCTRL, 0xffe3, "Control_L"},   {SDLK_RCTRL, 0xffe4, "Control_R"},     {SDLK_CAPSLOCK, 0xffe5, "Caps_Lock"},
    {SDLK_LALT, 0xffe9, "Alt_L"},        {SDLK_RALT, 0xffea, "Alt_R"},          {SDLK_LGUI, 0xffeb, "Super_L"},
    {SDLK_RGUI, 0xffec, "Super_R"},      {SDLK_APPLICATION, 0xff67, "Menu"},    {SDLK_NUMLOCKCLEAR, 0xff7f, "Num_Lock"},
    {SDLK_SCROLLLOCK, 0xff14, "Scroll_Lock"}, {SDLK_PAUSE, 0xff13, "Pause"},    {SDLK_PRINTSCREEN, 0xff61, "Print"},
    {SDLK_F1, 0xffbe, "F1"},   {SDLK_F2, 0xffbf, "F2"},   {SDLK_F3, 0xffc0, "F3"},   {SDLK_F4, 0xffc1, "F4"},
    {SDLK_F5, 0xffc2, "F5"},   {SDLK_F6, 0xffc3, "F6"},   {SDLK_F7, 0xffc4, "F7"},   {SDLK_F8, 0xffc5, "F8"},
    {SDLK_F9, 0xffc6, "F9"},   {SDLK_F10, 0xffc7, "F10"}, {SDLK_F11, 0xffc8, "F11"}, {SDLK_F12, 0xffc9, "F12"},
    {SDLK_KP_DIVIDE, 0xffaf, "KP_Divide"}, {SDLK_KP_MULTIPLY, 0xffaa, "KP_Multiply"},
    {SDLK_KP_MINUS, 0xffad, "KP_Subtract"}, {SDLK_KP_PLUS, 0xffab, "KP_Add"},
};

// The keypad's digits: navigation keys with Num Lock off (a screen reader's review keys), digits with it on.
struct KeypadKey {
    SDL_Keycode sdl;
    NamedKey off, on;
};
constexpr KeypadKey keypadKeys[] = {
    {SDLK_KP_7, {0, 0xff95, "KP_Home"}, {0, 0xffb7, "KP_7"}},  {SDLK_KP_8, {0, 0xff97, "KP_Up"}, {0, 0xffb8, "KP_8"}},
    {SDLK_KP_9, {0, 0xff9a, "KP_Prior"}, {0, 0xffb9, "KP_9"}}, {SDLK_KP_4, {0, 0xff96, "KP_Left"}, {0, 0xffb4, "KP_4"}},
    {SDLK_KP_5, {0, 0xff9d, "KP_Begin"}, {0, 0xffb5, "KP_5"}}, {SDLK_KP_6, {0, 0xff98, "KP_Right"}, {0, 0xffb6, "KP_6"}},
    {SDLK_KP_1, {0, 0xff9c, "KP_End"}, {0, 0xffb1, "KP_1"}},   {SDLK_KP_2, {0, 0xff99, "KP_Down"}, {0, 0xffb2, "KP_2"}},
    {SDLK_KP_3, {0, 0xff9b, "KP_Next"}, {0, 0xffb3, "KP_3"}},  {SDLK_KP_0, {0, 0xff9e, "KP_Insert"}, {0, 0xffb0, "KP_0"}},
    {SDLK_KP_PERIOD, {0, 0xff9f, "KP_Delete"}, {0, 0xffae, "KP_Decimal"}},
};

// SDL's scancodes (USB usages) to the kernel's key codes, which X's are 8 above.
struct ScancodeKey {
    SDL_Scancode scancode;
    unsigned evdev;
};
constexpr ScancodeKey scancodeKeys[] = {
    {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_MINUS, 12},       {SDL_SCANCODE_EQUALS, 13},      {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},       {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},     {SDL_SCANCODE_SEMICOLON, 39},   {SDL_SCANCODE_APOSTROPHE, 40},  {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},    {SDL_SCANCODE_BACKSLASH, 43},   {SDL_SCANCODE_COMMA, 51},       {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},     {SDL_SCANCODE_RSHIFT, 54},      {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},     {SDL_SCANCODE_CAPSLOCK, 58},    {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},      {SDL_SCANCODE_KP_8, 72},        {SDL_SCANCODE_KP_9, 73},        {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},      {SDL_SCANCODE_KP_5, 76},        {SDL_SCANCODE_KP_6, 77},        {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},      {SDL_SCANCODE_KP_2, 80},        {SDL_SCANCODE_KP_3, 81},        {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_F11, 87},      {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_KP_ENTER, 96},  {SDL_SCANCODE_RCTRL, 97},       {SDL_SCANCODE_KP_DIVIDE, 98},   {SDL_SCANCODE_PRINTSCREEN, 99},
    {SDL_SCANCODE_RALT, 100},     {SDL_SCANCODE_HOME, 102},       {SDL_SCANCODE_UP, 103},         {SDL_SCANCODE_PAGEUP, 104},
    {SDL_SCANCODE_LEFT, 105},     {SDL_SCANCODE_RIGHT, 106},      {SDL_SCANCODE_END, 107},        {SDL_SCANCODE_DOWN, 108},
    {SDL_SCANCODE_PAGEDOWN, 109}, {SDL_SCANCODE_INSERT, 110},     {SDL_SCANCODE_DELETE, 111},     {SDL_SCANCODE_PAUSE, 119},
    {SDL_SCANCODE_LGUI, 125},     {SDL_SCANCODE_RGUI, 126},       {SDL_SCANCODE_APPLICATION, 127},
};

unsigned keycodeOf(SDL_Scancode scancode)
{
    // The rows of letters, digits and function keys run in order in both numberings.
    constexpr unsigned letters[] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return letters[scancode - SDL_SCANCODE_A] + 8;
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) return static_cast<unsigned>(scancode - SDL_SCANCODE_1) + 2 + 8;
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) return static_cast<unsigned>(scancode - SDL_SCANCODE_F1) + 59 + 8;
    for (const auto& key : scancodeKeys)
        if (key.scancode == scancode) return key.evdev + 8;
    return 0;
}

unsigned modifiersOf(Uint16 mod)
{
    unsigned mask = 0;
    if (mod & KMOD_SHIFT) mask |= 1;
    if (mod & KMOD_CAPS) mask |= 2;
    if (mod & KMOD_CTRL) mask |= 4;
    if (mod & KMOD_ALT) mask |= 8;
    if (mod & KMOD_NUM) mask |= 16;
    if (mod & KMOD_GUI) mask |= 64;
    return mask;
}

// The keysym of a character: Latin-1 as itself, the rest of Unicode above 0x1000000.
char32_t firstCodePoint(const std::string& utf8)
{
    auto byte = [&](std::size_t i) { return i < utf8.size() ? static_cast<unsigned char>(utf8[i]) & 0x3Fu : 0u; };
    unsigned char lead = static_cast<unsigned char>(utf8[0]);
    if (lead < 0x80) return lead;
    if (lead < 0xE0) return ((lead & 0x1Fu) << 6) | byte(1);
    if (lead < 0xF0) return ((lead & 0x0Fu) << 12) | (byte(1) << 6) | byte(2);
    return ((lead & 0x07u) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
}

unsigned keysymOfCharacter(char32_t c) { return c < 0x100 ? static_cast<unsigned>(c) : 0x1000000u | static_cast<unsigned>(c); }
}  // namespace

bool SDLHost::offerKeyToAssistiveTechnologies(const SDL_Event& event)
{
    if (!accessibility_) return false;
    const SDL_Keysym& keysym = event.key.keysym;
    AccessibilityBridge::KeyEvent key;
    key.pressed = event.type == SDL_KEYDOWN;
    key.keycode = keycodeOf(keysym.scancode);
    key.modifiers = modifiersOf(keysym.mod);
    key.milliseconds = event.key.timestamp;
    bool named = false;
    for (const auto& entry : namedKeys)
        if (entry.sdl == keysym.sym) {
            key.keysym = entry.keysym;
            key.text = entry.name;
            named = true;
        }
    for (const auto& entry : keypadKeys)
        if (entry.sdl == keysym.sym) {
            const NamedKey& chosen = (keysym.mod & KMOD_NUM) ? entry.on : entry.off;
            key.keysym = chosen.keysym;
            key.text = chosen.name;
            named = true;
        }
    // Shift+Tab is X's left tab.
    if (keysym.sym == SDLK_TAB && (keysym.mod & KMOD_SHIFT)) {
        key.keysym = 0xfe20;
        key.text = "ISO_Left_Tab";
    }
    if (!named) {
        if (keysym.sym & SDLK_SCANCODE_MASK || keysym.sym < 0x21 || keysym.sym == 0x7F) return false;
        // The character the key types: what the layout gave for this press (the text that SDL
        // queued right behind it), else the key's own with Shift or Caps Lock on a letter.
        char32_t c = static_cast<char32_t>(keysym.sym);
        SDL_Event next;
        if (key.pressed && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT &&
            next.text.text[0]) {
            key.text = next.text.text;
            c = firstCodePoint(key.text);
        } else {
            bool upper = ((keysym.mod & KMOD_SHIFT) != 0) != ((keysym.mod & KMOD_CAPS) != 0);
            if (upper && c < 0x80 && std::islower(static_cast<int>(c))) c = static_cast<char32_t>(std::toupper(static_cast<int>(c)));
            NSAppendUTF8(key.text, c);
        }
        key.keysym = keysymOfCharacter(c);
    }
    return accessibility_->keyEvent(key);
}
