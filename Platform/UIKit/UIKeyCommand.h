#pragma once
// A key with modifiers and the action it runs, offered by a responder (keyCommands()) and found
// along the responder chain when no view nearer the focus takes the key.

#include "NSObject.h"
#include "UIKey.h"

#include <functional>
#include <memory>
#include <string>

// The platform's values.
enum UIKeyModifierFlags : unsigned {
    UIKeyModifierShift = 1 << 17,
    UIKeyModifierControl = 1 << 18,
    UIKeyModifierAlternate = 1 << 19,
    UIKeyModifierCommand = 1 << 20,
};

class UIKeyCommand : public NSObject {
public:
    UIKeyCommand() = default;

    // characters matters for UIKey::Character only (compared without case: "n" matches the N key
    // with or without Shift, Shift being a modifier of its own); the modifiers must be exactly these.
    static std::shared_ptr<UIKeyCommand> keyCommandWithInput(UIKey::Code code, std::string characters,
                                                             unsigned modifierFlags, std::function<void()> action);

    UIKey::Code input() const { return input_; }
    const std::string& characters() const { return characters_; }
    unsigned modifierFlags() const { return modifierFlags_; }

    bool matches(const UIKey& key) const;
    void perform() const;

    // The modifiers a key was pressed with, as flags.
    static unsigned modifierFlagsOfKey(const UIKey& key);

private:
    UIKey::Code input_ = UIKey::Character;
    std::string characters_;
    unsigned modifierFlags_ = 0;
    std::function<void()> action_;
};
