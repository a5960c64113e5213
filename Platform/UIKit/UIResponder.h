#pragma once
// Objects that take part in input: touches go to the touched view, then up the chain of next
// responders; keys and text go to the first responder, then up the chain, where each responder's
// key commands are looked at in turn.

#include "CGGeometry.h"
#include "NSObject.h"
#include "UIKey.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class NSUndoManager;
class UIEvent;
class UIKeyCommand;
class UITouch;

using UITouchSet = std::set<std::shared_ptr<UITouch>>;

class UIResponder : public NSObject {
public:
    UIResponder() = default;

    virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }

    // Each passes the input to the next responder unless overridden.
    virtual void touchesBegan(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesMoved(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesEnded(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesCancelled(const UITouchSet& touches, const UIEvent& event);
    // A wheel or touchpad scroll (UIEvent::scrollingDelta): to the view under the pointer, then up.
    virtual void scrollWheel(const UIEvent& event);
    // The default runs the first of keyCommands() that matches the key, else passes the key on.
    // A responder that takes a key does not call it (or the base's) for that key.
    virtual void keyDown(const UIKey& key);
    // The shortcuts this responder offers now; none unless overridden. Asked each time a key
    // travels past, so a command can come and go with what the responder shows.
    virtual std::vector<std::shared_ptr<UIKeyCommand>> keyCommands();
    // Runs the first of keyCommands() matching the key; false when none does.
    bool performKeyCommand(const UIKey& key);
    virtual void insertText(const std::string& utf8);
    // A context menu asked for: by a right click at a point of the window (to the view under it,
    // then up the chain), or by the keyboard (none: the Menu key or Shift+F10, to the first
    // responder, then up). The default passes it on; a responder that shows a menu stops it.
    virtual void contextMenuRequested(std::optional<CGPoint> locationInWindow);
    // A middle click at a point of the window, X11's paste of the primary selection: to the view
    // under it, then up the chain; a text field pastes there.
    virtual void pastePrimarySelectionRequested(CGPoint locationInWindow);
    // The undo manager whose steps Ctrl+Z and Ctrl+Y take back and do again here: the next
    // responder's unless overridden, so the application's app-wide one at the chain's end.
    virtual std::shared_ptr<NSUndoManager> undoManager() const;

    // Text input beyond committed text, for the first responder only (none of these travel up
    // the chain). The host's text input (and with it an input method) is on only while the key
    // window's first responder accepts text input.
    virtual bool acceptsTextInput() const { return false; }
    // The input method's composition in progress, shown in place of the selection until it is
    // committed (insertText) or cancelled (empty text). The selection is in bytes of utf8: the
    // caret when its length is 0. Called again for every change of the composition.
    virtual void setMarkedText(const std::string& utf8, std::size_t selectionStart, std::size_t selectionLength) {}
    // Accepts the composition shown as it stands, as though it had been committed.
    virtual void unmarkText() {}
    // The caret's rectangle in window points, where the input method places its candidates.
    virtual CGRect textInputRect() const { return CGRectZero; }
};
