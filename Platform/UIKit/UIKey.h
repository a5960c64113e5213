#pragma once
// A key press as the hosts report it; text typed arrives separately as insertText.

#include <string>

struct UIKey {
    enum Code {
        Return, Escape, Tab, Backspace, Delete, Left, Right, Up, Down, Home, End, PageUp, PageDown, Space, Character,
        Menu,  // the context menu key
        F10,
        F1  // help
    };
    Code code = Character;
    std::string characters;  // UTF-8, for Character (and what the key types, if anything)
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
};
