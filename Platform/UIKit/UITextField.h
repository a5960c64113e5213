#pragma once
// A one-line editable text, as a desktop user expects one: a click focuses it and places the caret,
// a blinking caret (on a timer at the blink rate, stopped while the window is not active),
// movement and deletion by grapheme, word and to the ends, selection by drag, Shift+movement,
// double-click (a word), triple-click and Ctrl+A (everything), the clipboard (Ctrl+C/X/V) and the
// primary selection (what is selected; a middle click pastes it where it points), undo and redo (Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y), horizontal scrolling that keeps
// the caret in view, and an input method's composition shown in place, underlined, until it is
// committed. Not being edited, it shows its text from the start, a text too long for it cut with
// an ellipsis at the end. Every change the user makes is first offered to the delegate with its UTF-16 range.
//
// Keys it takes while focused: the editing keys above, arrows, Home/End, Backspace/Delete (Ctrl:
// by word), Return, and plain character keys (their text arrives as insertText). Every other key
// (Tab, Escape, Ctrl+S, Ctrl+N...) travels on along the responder chain.
//
// Secure text entry (a password): each character shows as a bullet, to the screen and to assistive
// tools alike (a password text of bullets); the text is one word to the keys and clicks that go by
// words, cannot be copied or cut, never becomes the primary selection, and takes no input method's
// composition.
//
// Control events: EditingDidBegin when it takes the focus, EditingChanged after each user change,
// EditingDidEnd whenever it gives the focus up (click elsewhere, Tab, Return, code, leaving the
// window), EditingDidEndOnExit on Return before that, and EditingDidEndWithChanges just before
// EditingDidEnd when the user changed the text while editing (typed, deleted, pasted, cleared,
// undid: any change offered to the delegate and applied; code's setText is none).

#include "NSRange.h"
#include "TextLayout.h"
#include "UIControl.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UITextFieldDelegate.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSTimer;
struct NSNotification;

enum UITextBorderStyle { UITextBorderStyleNone, UITextBorderStyleLine, UITextBorderStyleBezel, UITextBorderStyleRoundedRect };
enum UITextFieldViewMode {
    UITextFieldViewModeNever,
    UITextFieldViewModeWhileEditing,
    UITextFieldViewModeUnlessEditing,
    UITextFieldViewModeAlways,
};

class UITextField : public UIControl {
public:
    UITextField();
    ~UITextField() override;
    static std::shared_ptr<UITextField> initWithFrame(CGRect frame);

    const std::string& text() const { return text_; }
    // Replaces the text without asking the delegate or sending events; the caret goes to the end
    // and the undo history is forgotten. Bytes that are not UTF-8 become U+FFFD.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    std::shared_ptr<UIFont> font() const { return font_; }
    void setFont(std::shared_ptr<UIFont> font);  // none: the 17-point system font
    std::shared_ptr<UIColor> textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> color);  // none: black
    // Left, the default, is natural: a text whose first strong character reads right to left is
    // placed at the right.
    UITextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(UITextAlignment alignment);
    UITextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle style);
    UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(UITextFieldViewMode mode);
    bool isSecureTextEntry() const { return secureTextEntry_; }
    void setSecureTextEntry(bool secure);

    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::shared_ptr<UITextFieldDelegate> delegate) { delegate_ = delegate; }

    bool isEditing() const { return editing_; }
    // The selection in UTF-16 units (the caret when its length is 0), and what it covers.
    NSRange selectedRange() const;
    void setSelectedRange(NSRange range);
    std::string selectedText() const;
    // The input method's composition while one shows.
    std::optional<std::string> markedText() const;
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    // Whether the caret is drawn at this moment (it blinks while editing in the active window).
    bool isCaretVisible() const;
    // How far the text is scrolled left to keep the caret in view, in points.
    CGFloat horizontalScrollOffset() const { return scrollX_; }

    // Where things are drawn, in the field's coordinates (the platform's overridable rectangles).
    virtual CGRect textRectForBounds(CGRect bounds) const;
    virtual CGRect clearButtonRectForBounds(CGRect bounds) const;
    // The caret's rectangle in the field's coordinates (at the composition's caret while one shows).
    CGRect caretRect() const;

    // --- Responder ---
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    bool resignFirstResponder() override;
    bool acceptsTextInput() const override { return true; }
    void keyDown(const UIKey& key) override;
    void insertText(const std::string& utf8) override;
    void setMarkedText(const std::string& utf8, std::size_t selectionStart, std::size_t selectionLength) override;
    void unmarkText() override;
    CGRect textInputRect() const override;
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;
    // A middle click: the field takes the focus and the primary selection is pasted at the
    // point, as one undoable paste the delegate is asked about (the caret after it).
    void pastePrimarySelectionRequested(CGPoint locationInWindow) override;
    void setEnabled(bool enabled) override;

    // To assistive tools: an editable text (its text, caret and selection), named by its
    // placeholder; replacing text is a user's edit (the delegate is asked, the events are sent).
    // Into a field not being edited it is a whole edit, begun and ended around the change
    // (should-begin, did-begin, the change, did-end), without moving the focus.
    UIAccessibilityDescription accessibilityDescription() const override;
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override { return {}; }
    bool accessibilityPerformAction(const std::string& action) override;
    bool accessibilityReplaceText(std::size_t start, std::size_t end, const std::string& text) override;
    bool accessibilitySetSelection(std::size_t start, std::size_t end) override;
    std::vector<CGRect> accessibilityTextRects(std::size_t start, std::size_t end) const override;
    std::optional<std::size_t> accessibilityTextIndexAtPoint(CGPoint point) const override;

    void drawRect(Painter& painter, CGRect rect) override;

protected:
    void boundsSizeDidChange(CGSize oldSize) override;

private:
    enum class EditKind { Typing, Deletion, Paste, Cut, Composition, Clear, UndoRedo };
    struct Edit {
        std::size_t start;        // bytes
        std::string removed;
        std::string inserted;
        std::size_t selectionStart, selectionEnd;  // before the edit
        bool typing;
    };

    std::size_t selectionMin() const { return std::min(anchor_, caret_); }
    std::size_t selectionMax() const { return std::max(anchor_, caret_); }
    bool hasSelection() const { return anchor_ != caret_; }
    // The text as shown: the composition in place of what it replaces.
    std::string displayText() const;
    std::size_t displayCaret() const;
    // The shown text's index (the layout's) of an index into the text, and back: the same but for
    // secure text, whose bullets take three bytes a character.
    std::size_t layoutIndex(std::size_t textIndex) const;
    std::size_t textIndex(std::size_t layoutIndex) const;
    // The word around a text index: for secure text, all of it.
    std::pair<std::size_t, std::size_t> wordRangeAt(std::size_t index) const;
    const TextLayout& layout() const;
    CGPoint layoutOrigin() const;
    UITextAlignment alignmentFor(const TextLayout& text) const;
    std::size_t indexAtPoint(CGPoint point) const;
    bool clearButtonShown() const;

    // A user change of [start, end) to replacement, offered to the delegate first; false when it
    // refused or nothing would change.
    bool replace(std::size_t start, std::size_t end, const std::string& replacement, EditKind kind);
    void applyEdit(std::size_t start, std::size_t end, const std::string& replacement);
    void undo();
    void redo();
    void moveCaret(std::size_t index, bool extend);
    void copySelection();
    void paste();
    void clearText();
    void handleReturn();
    bool handleControlKey(const UIKey& key);
    void moveHorizontally(bool right, bool byWord, bool extend);

    void beginEditing();
    void endEditing();
    // The shown text, the caret or the selection changed: lay out again, scroll to the caret, show
    // it solid, redraw and move the candidate window.
    void displayDidChange(bool textChanged);
    void scrollToCaret();
    void restartBlink();
    void stopBlink();
    void blink();
    void applicationActivityChanged(const NSNotification& notification);

    std::string text_;
    std::string placeholder_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    UITextAlignment textAlignment_ = UITextAlignmentLeft;
    UITextBorderStyle borderStyle_ = UITextBorderStyleNone;
    UITextFieldViewMode clearButtonMode_ = UITextFieldViewModeNever;
    bool secureTextEntry_ = false;
    std::weak_ptr<UITextFieldDelegate> delegate_;

    bool editing_ = false;
    std::size_t anchor_ = 0;  // bytes; the selection is between anchor and caret
    std::size_t caret_ = 0;
    struct Composition {
        std::string text;
        std::size_t selectionStart = 0, selectionLength = 0;  // bytes into text
        std::size_t replacedStart = 0, replacedEnd = 0;      // bytes into text_
    };
    std::optional<Composition> composition_;
    std::vector<Edit> undoStack_;
    std::vector<Edit> redoStack_;
    bool typingCoalesces_ = false;
    // The user changed the text since editing last ended (EditingDidEndWithChanges is due).
    bool changedWhileEditing_ = false;

    mutable std::optional<TextLayout> layout_;
    CGFloat scrollX_ = 0;
    std::shared_ptr<NSTimer> blinkTimer_;
    bool caretOn_ = true;
    bool observingActivity_ = false;

    // The press in progress: selecting (by characters or, after a double click, words) or on
    // the clear button.
    enum class Press { None, Characters, Words, ClearButton };
    Press press_ = Press::None;
    std::size_t pressAnchorStart_ = 0, pressAnchorEnd_ = 0;
};
