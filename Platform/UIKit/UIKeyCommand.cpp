/*
 * Pairs a key and its exact modifiers with an action: matches() compares a pressed key against the
 * stored values and perform() runs the action, and it is up to the caller to ask the first before
 * the second.
 */
#include "UIKeyCommand.h"

#include <algorithm>

namespace {
bool equalIgnoringASCIICase(const std::string& a, const std::string& b)
{
    // Folds A to Z alone; the bytes of other UTF-8 characters must be identical.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}
}  // namespace

std::shared_ptr<UIKeyCommand> UIKeyCommand::keyCommandWithInput(UIKey::Code code, std::string characters,
                                                                unsigned modifierFlags, std::function<void()> action)
{
    auto command = std::make_shared<UIKeyCommand>();
    command->input_ = code;
    command->characters_ = std::move(characters);
    command->modifierFlags_ = modifierFlags;
    command->action_ = std::move(action);
    return command;
}

unsigned UIKeyCommand::modifierFlagsOfKey(const UIKey& key)
{
    return (key.shift ? UIKeyModifierShift : 0u) | (key.control ? UIKeyModifierControl : 0u) |
           (key.alt ? UIKeyModifierAlternate : 0u) | (key.meta ? UIKeyModifierCommand : 0u);
}

bool UIKeyCommand::matches(const UIKey& key) const
{
    // The flags must be equal, not merely included: Control+Shift+N does not match a command for
    // Control+N.
    if (key.code != input_ || modifierFlagsOfKey(key) != modifierFlags_) return false;
    return input_ != UIKey::Character || equalIgnoringASCIICase(key.characters, characters_);
}

void UIKeyCommand::perform() const
{
    // Calling an empty std::function would throw, so a command without an action does nothing.
    if (action_) action_();
}
