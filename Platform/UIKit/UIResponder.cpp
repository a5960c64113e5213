#include "UIResponder.h"

#include "UIEvent.h"
#include "UIKeyCommand.h"

void UIResponder::touchesBegan(const UITouchSet& touches, const UIEvent& event)
{
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const UITouchSet& touches, const UIEvent& event)
{
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const UITouchSet& touches, const UIEvent& event)
{
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const UITouchSet& touches, const UIEvent& event)
{
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

void UIResponder::scrollWheel(const UIEvent& event)
{
    if (auto next = nextResponder()) next->scrollWheel(event);
}

void UIResponder::keyDown(const UIKey& key)
{
    if (performKeyCommand(key)) return;
    if (auto next = nextResponder()) next->keyDown(key);
}

std::vector<std::shared_ptr<UIKeyCommand>> UIResponder::keyCommands() { return {}; }

void UIResponder::contextMenuRequested(std::optional<CGPoint> locationInWindow)
{
    if (auto next = nextResponder()) next->contextMenuRequested(locationInWindow);
}

void UIResponder::pastePrimarySelectionRequested(CGPoint locationInWindow)
{
    if (auto next = nextResponder()) next->pastePrimarySelectionRequested(locationInWindow);
}

std::shared_ptr<NSUndoManager> UIResponder::undoManager() const
{
    auto next = nextResponder();
    return next ? next->undoManager() : nullptr;
}

bool UIResponder::performKeyCommand(const UIKey& key)
{
    // The vector lives until the loop ends, so the command stays alive while it performs; order
    // decides between two that match.
    for (const auto& command : keyCommands()) {
        if (command && command->matches(key)) {
            command->perform();
            return true;
        }
    }
    return false;
}

void UIResponder::insertText(const std::string& utf8)
{
    if (auto next = nextResponder()) next->insertText(utf8);
}
