#pragma once
// Keys as the window hosts send them, made in a line: a plain key, a character with Ctrl (and
// Shift), a key with Shift, a key with Alt.

#include "UIKey.h"

#include <string>

namespace mirelda::test {

inline UIKey plainKey(UIKey::Code code)
{
    UIKey key;
    key.code = code;
    return key;
}

inline UIKey controlKey(const std::string& characters, bool shift = false)
{
    UIKey key;
    key.characters = characters;
    key.control = true;
    key.shift = shift;
    return key;
}

inline UIKey shiftKey(UIKey::Code code)
{
    UIKey key = plainKey(code);
    key.shift = true;
    return key;
}

inline UIKey altKey(UIKey::Code code)
{
    UIKey key = plainKey(code);
    key.alt = true;
    return key;
}

}  // namespace mirelda::test
