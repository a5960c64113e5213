#include "UITextField.h"

#include "NSClassRegistry.h"
#include "NSNotificationCenter.h"
#include "NSStringUTF8.h"
#include "NSTimer.h"
#include "UINibProperties.h"
#include "UIApplication.h"
#include "UIApplicationHost.h"
#include "UIEvent.h"
#include "UINibProperties.h"
#include "UITouch.h"
#include "UIWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

MIRELDA_REGISTER_SUBCLASS(UITextField, UIControl);
MIRELDA_REGISTER_OUTLET(UITextField, delegate, UITextFieldDelegate, setDelegate);
MIRELDA_REGISTER_PROPERTIES(UITextField, rows)
{
    using namespace UINibDecode;
    rows.property("text", string, &UITextField::setText)
        .property("placeholder", localizedString, &UITextField::setPlaceholder)
        .property("font", font, &UITextField::setFont)
        .property("textColor", color, &UITextField::setTextColor)
        .property("textAlignment", textAlignment(), &UITextField::setTextAlignment)
        .property("borderStyle",
                  named<UITextBorderStyle>("UITextBorderStyle", {{"none", UITextBorderStyleNone},
                                                                 {"line", UITextBorderStyleLine},
                                                                 {"bezel", UITextBorderStyleBezel},
                                                                 {"roundedRect", UITextBorderStyleRoundedRect}}),
                  &UITextField::setBorderStyle)
        .property("clearButtonMode",
                  named<UITextFieldViewMode>("UITextFieldViewMode", {{"never", UITextFieldViewModeNever},
                                                                     {"whileEditing", UITextFieldViewModeWhileEditing},
                                                                     {"unlessEditing", UITextFieldViewModeUnlessEditing},
                                                                     {"always", UITextFieldViewModeAlways}}),
                  &UITextField::setClearButtonMode)
        .property("secureTextEntry", boolean, &UITextField::setSecureTextEntry);
}

namespace {
// Each phase of the caret's blink: a redraw of the caret twice a second, nothing between.
constexpr double kBlinkPhaseSeconds = 0.5;
constexpr CGFloat kCaretWidth = 2;
constexpr CGFloat kClearButtonSize = 19;
// Between the text and the clear button: a text that reads right to left ends just by it.
constexpr CGFloat kClearButtonGap = 6;

const Color kCaretColor{0.16, 0.37, 0.90, 1};
const Color kSelectionColor{0.71, 0.82, 0.99, 1};
const Color kInactiveSelectionColor{0.83, 0.83, 0.83, 1};
const Color kPlaceholderColor{0.7, 0.7, 0.7, 1};

// Null when there is no application yet or it has no host, so each caller checks before using the
// clipboard or the primary selection.
UIApplicationHost* currentHost()
{
    auto application = UIApplication::sharedApplication();
    return application ? application->host() : nullptr;
}

// With no application object the field counts as active, so the caret and the selection colour
// behave as in an active window.
bool applicationIsActive()
{
    auto application = UIApplication::sharedApplication();
    return !application || application->applicationState() == UIApplicationStateActive;
}

// What enters a one-line field: valid UTF-8, line breaks and tabs as spaces, no other controls.
std::string singleLine(const std::string& utf8)
{
    std::string valid = NSValidUTF8(utf8);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        // Testing single bytes is enough: every byte of a multi-byte UTF-8 character is 0x80 or
        // above and passes unchanged. For example "a", CR, LF, "b", tab, "c" comes out as "a b c".
        auto c = static_cast<unsigned char>(valid[i]);
        if (c == '\r' && i + 1 < valid.size() && valid[i + 1] == '\n') continue;  // CR LF: one space
        if (c == '\n' || c == '\r' || c == '\t') out += ' ';
        else if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    }
    return out;
}

// Looks at the last or the first byte of a string; an empty string has no space at either end.
// replace uses it to find where one word stops and the next begins.
bool isSpace(const std::string& s, bool last)
{
    if (s.empty()) return false;
    return std::isspace(static_cast<unsigned char>(last ? s.back() : s.front())) != 0;
}
}  // namespace

UITextField::UITextField() : font_(UIFont::systemFontOfSize(UIFont::labelFontSize())), textColor_(UIColor::blackColor()) {}

UITextField::~UITextField()
{
    // The run loop may still hold the repeating timer, so it is stopped here and not left to fire
    // for a field that is gone.
    if (blinkTimer_) blinkTimer_->invalidate();
}

std::shared_ptr<UITextField> UITextField::initWithFrame(CGRect frame)
{
    auto field = std::make_shared<UITextField>();
    field->setupWithFrame(frame);
    return field;
}

// ---- properties -------------------------------------------------------------------------------------

void UITextField::setText(const std::string& text)
{
    std::string valid = NSValidUTF8(text);
    // Setting the text it already has keeps the caret and the undo history. A composition makes
    // even an equal text count as a change, because it has to be removed from the display.
    if (valid == text_ && !composition_) return;
    text_ = std::move(valid);
    composition_.reset();
    anchor_ = caret_ = text_.size();
    // The history holds byte offsets into the old text, which mean nothing in the new one. A
    // change made in code asks no delegate and sends no editing action either.
    undoStack_.clear();
    redoStack_.clear();
    typingCoalesces_ = false;
    displayDidChange(true);
}

void UITextField::setPlaceholder(const std::string& placeholder)
{
    placeholder_ = NSValidUTF8(placeholder);
    setNeedsDisplay();
}

void UITextField::setFont(std::shared_ptr<UIFont> font)
{
    // Null brings back the default font, so the layout code can use font_ without a check. The new
    // font changes every width, hence the layout is dropped as if the text had changed.
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(UIFont::labelFontSize());
    displayDidChange(true);
}

void UITextField::setTextColor(std::shared_ptr<UIColor> color)
{
    textColor_ = color ? std::move(color) : UIColor::blackColor();
    setNeedsDisplay();
}

void UITextField::setTextAlignment(UITextAlignment alignment)
{
    textAlignment_ = alignment;
    displayDidChange(false);
}

void UITextField::setBorderStyle(UITextBorderStyle style)
{
    borderStyle_ = style;
    displayDidChange(false);
}

void UITextField::setClearButtonMode(UITextFieldViewMode mode)
{
    clearButtonMode_ = mode;
    displayDidChange(false);
}

void UITextField::setEnabled(bool enabled)
{
    UIControl::setEnabled(enabled);
    // A disabled field may not go on taking keys, so it gives the focus up at once.
    if (!enabled && isFirstResponder()) resignFirstResponder();
}

NSRange UITextField::selectedRange() const
{
    // Counts the UTF-16 units before and inside the selection. With a 2-byte accented letter
    // followed by a 4-byte emoji, selecting the emoji (bytes 2 to 6) gives location 1 and length
    // 2.
    std::size_t start = NSUTF16Length(std::string_view(text_).substr(0, selectionMin()));
    return NSMakeRange(start, NSUTF16Length(std::string_view(text_).substr(selectionMin(), selectionMax() - selectionMin())));
}

void UITextField::setSelectedRange(NSRange range)
{
    std::size_t start = NSByteOffsetOfUTF16Offset(text_, range.location);
    // A text never has more UTF-16 units than bytes, so the cap cuts off nothing real; it keeps a
    // huge length meaning "to the end" from wrapping round when it is added to an ordinary
    // location.
    std::size_t end = NSByteOffsetOfUTF16Offset(text_, range.location + std::min(range.length, text_.size() * 2));
    // Onto caret positions: a range may not split a grapheme.
    TextLayout plain(text_, font_->font());
    // Steps back one caret position and forward again: arriving at the same index proves it is a
    // boundary, otherwise the earlier boundary is taken. For "e" plus a 2-byte combining accent,
    // index 1 steps back to 0 and forward to 3, so it becomes 0.
    auto snap = [&](std::size_t index) {
        if (index == 0 || index >= text_.size()) return index;
        std::size_t before = plain.previousCaretPosition(index);
        return plain.nextCaretPosition(before) == index ? index : before;
    };
    anchor_ = snap(start);
    caret_ = snap(end);
    typingCoalesces_ = false;
    displayDidChange(false);
}

std::string UITextField::selectedText() const { return text_.substr(selectionMin(), selectionMax() - selectionMin()); }

std::optional<std::string> UITextField::markedText() const
{
    if (!composition_) return std::nullopt;
    return composition_->text;
}

bool UITextField::isCaretVisible() const
{
    // During a composition the caret shows even if the composition began on a selection, since
    // that selection is replaced on the display by the marked text.
    return editing_ && caretOn_ && applicationIsActive() && (composition_ || !hasSelection());
}

// ---- geometry ---------------------------------------------------------------------------------------

CGRect UITextField::clearButtonRectForBounds(CGRect b) const
{
    CGFloat inset = borderStyle_ == UITextBorderStyleNone ? 0 : 5;
    // At the end of the field: the left one laid out right to left.
    CGFloat x = isLaidOutRightToLeft() ? CGRectGetMinX(b) + inset : CGRectGetMaxX(b) - inset - kClearButtonSize;
    return CGRectMake(x, CGRectGetMidY(b) - kClearButtonSize / 2, kClearButtonSize, kClearButtonSize);
}

CGRect UITextField::textRectForBounds(CGRect b) const
{
    CGFloat inset = 0;
    switch (borderStyle_) {
    case UITextBorderStyleNone: inset = 0; break;
    case UITextBorderStyleLine:
    case UITextBorderStyleBezel: inset = 5; break;
    case UITextBorderStyleRoundedRect: inset = 8; break;
    }
    CGRect r = CGRectInset(b, inset, 0);
    // Room for the caret at the very end; the clear button's place when it shows, and a gap.
    r.size.width = std::max<CGFloat>(0, r.size.width - kCaretWidth);
    if (clearButtonShown())
        r.size.width = std::max<CGFloat>(0, CGRectGetMaxX(b) - inset - kClearButtonSize - kClearButtonGap - r.origin.x);
    // Laid out right to left, the same mirrored: the clear button and the room on the left.
    if (isLaidOutRightToLeft()) r.origin.x = 2 * b.origin.x + b.size.width - r.origin.x - r.size.width;
    return r;
}

bool UITextField::clearButtonShown() const
{
    // Marked text counts as content, although text_ itself may still be empty.
    if (text_.empty() && !composition_) return false;
    switch (clearButtonMode_) {
    case UITextFieldViewModeAlways: return true;
    case UITextFieldViewModeWhileEditing: return editing_;
    case UITextFieldViewModeUnlessEditing: return !editing_;
    default: return false;
    }
}

namespace {

// What secure text shows for each character.
constexpr std::string_view kSecureBullet = "\u25CF";

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t characterCount(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

}  // namespace

void UITextField::setSecureTextEntry(bool secure)
{
    if (secure == secureTextEntry_) return;
    secureTextEntry_ = secure;
    composition_.reset();
    displayDidChange(true);
}

std::size_t UITextField::layoutIndex(std::size_t index) const
{
    if (!secureTextEntry_) return index;
    return characterCount(std::string_view(text_).substr(0, std::min(index, text_.size()))) * kSecureBullet.size();
}

std::size_t UITextField::textIndex(std::size_t index) const
{
    if (!secureTextEntry_) return index;
    std::size_t characters = index / kSecureBullet.size();
    std::size_t at = 0;
    for (; at < text_.size() && characters > 0; --characters)
        for (++at; at < text_.size() && isContinuationByte(text_[at]); ++at) {
        }
    return at;
}

std::pair<std::size_t, std::size_t> UITextField::wordRangeAt(std::size_t index) const
{
    if (secureTextEntry_) return {0, text_.size()};
    return layout().wordRangeAt(index);
}

std::string UITextField::displayText() const
{
    if (secureTextEntry_) {
        std::string bullets;
        for (std::size_t n = characterCount(text_); n > 0; --n) bullets += kSecureBullet;
        return bullets;
    }
    if (!composition_) return text_;
    return text_.substr(0, composition_->replacedStart) + composition_->text + text_.substr(composition_->replacedEnd);
}

std::size_t UITextField::displayCaret() const
{
    if (!composition_) return layoutIndex(caret_);
    return composition_->replacedStart + composition_->selectionStart;
}

const TextLayout& UITextField::layout() const
{
    // Built on first use after a change. Whatever alters the text, the font or the composition has
    // to reset layout_, or drawing and hit testing go on with the old text. The reference returned
    // here is good only until that reset.
    if (!layout_) {
        layout_.emplace(displayText(), font_->font());
        if (composition_) {
            std::size_t start = composition_->replacedStart;
            layout_->addUnderline(start, start + composition_->text.size());
            // The part the input method is converting, as it marks it.
            if (composition_->selectionLength > 0)
                layout_->addUnderline(start + composition_->selectionStart,
                                      start + composition_->selectionStart + composition_->selectionLength, TextUnderline::Double);
        }
    }
    return *layout_;
}

UITextAlignment UITextField::alignmentFor(const TextLayout& text) const
{
    // Left is the natural alignment: a text that reads right to left starts at the right, as
    // labels show it.
    return UITextAlignmentForLayoutDirection(textAlignment_, isLaidOutRightToLeft(), text.isRightToLeft());
}

CGPoint UITextField::layoutOrigin() const
{
    CGRect r = textRectForBounds(bounds());
    CGSize size = layout().size();
    CGFloat lineHeight = std::ceil(font_->lineHeight());
    CGFloat x = r.origin.x - scrollX_;
    // Alignment matters only while the text fits; a longer text starts at the left edge, moved by
    // the scroll offset. In a text area at x 8, 164 wide, a text 60 wide starts at 112 when right
    // aligned and at 60 when centred.
    if (size.width <= r.size.width) {
        UITextAlignment alignment = alignmentFor(layout());
        if (alignment == UITextAlignmentCenter) x = r.origin.x + std::floor((r.size.width - size.width) / 2);
        else if (alignment == UITextAlignmentRight) x = r.origin.x + r.size.width - size.width;
    }
    return CGPointMake(x, r.origin.y + std::floor((r.size.height - lineHeight) / 2));
}

CGRect UITextField::caretRect() const
{
    CGRect caret = layout().caretRect(displayCaret());
    CGPoint origin = layoutOrigin();
    // Falls back to the font's line height when the layout reports a caret with no height, so that
    // the caret can still be seen.
    CGFloat height = caret.size.height > 0 ? caret.size.height : std::ceil(font_->lineHeight());
    return CGRectMake(origin.x + caret.origin.x - kCaretWidth / 2, origin.y + caret.origin.y, kCaretWidth, height);
}

CGRect UITextField::textInputRect() const { return convertRectToView(caretRect(), nullptr); }

std::size_t UITextField::indexAtPoint(CGPoint point) const
{
    CGPoint origin = layoutOrigin();
    CGRect caret = layout().caretRect(0);
    // The line's middle: a press above or below the text still picks by x.
    return textIndex(layout().indexAtPoint(CGPointMake(point.x - origin.x, CGRectGetMidY(caret))));
}

void UITextField::boundsSizeDidChange(CGSize oldSize)
{
    UIControl::boundsSizeDidChange(oldSize);
    // A new width changes how much text fits, so the scroll offset is worked out again; otherwise
    // the caret could end up outside the visible part.
    scrollToCaret();
}

// ---- changes ----------------------------------------------------------------------------------------

bool UITextField::replace(std::size_t start, std::size_t end, const std::string& replacement, EditKind kind)
{
    // Offsets past the end are pulled back to it, and an end before the start gives an empty
    // range, so substr and replace below cannot throw.
    start = std::min(start, text_.size());
    end = std::clamp(end, start, text_.size());
    // Undo and redo must restore the exact bytes that were there, since the other history entries
    // count on their lengths; only new input is filtered.
    std::string inserted = kind == EditKind::UndoRedo ? replacement : singleLine(replacement);
    // Deleting nothing, as when a deletion key finds an empty range, ends here before the delegate
    // is asked.
    if (start == end && inserted.empty()) return false;
    // Holds the field through the calls to the delegate and to action targets, any of which may
    // release its last owner.
    auto keep = weak_from_this().lock();
    if (auto d = delegate()) {
        std::size_t location = NSUTF16Length(std::string_view(text_).substr(0, start));
        NSRange range = NSMakeRange(location, NSUTF16Length(std::string_view(text_).substr(start, end - start)));
        if (!d->shouldChangeCharactersInRange(*this, range, inserted)) return false;
        // The delegate may have changed the text itself (and answered no); a yes applies to the
        // text it was asked about.
        if (end > text_.size()) return false;
    }
    if (kind != EditKind::UndoRedo) {
        bool typing = kind == EditKind::Typing || kind == EditKind::Composition;
        Edit* last = undoStack_.empty() ? nullptr : &undoStack_.back();
        // Typing runs together into one undo step, a word at a time.
        bool coalesce = typing && typingCoalesces_ && last && last->typing && start == end &&
                        last->start + last->inserted.size() == start && !(isSpace(last->inserted, true) && !isSpace(inserted, false));
        // Joining needs a plain insertion right where the last one ended, with no caret move
        // since. Typing "ab cd" gives two steps: the space still joins "ab", but "c" after a space
        // starts anew, so the first undo removes "cd" and the second "ab ".
        if (coalesce) {
            last->inserted += inserted;
        } else {
            // Must come before applyEdit, which overwrites both the removed text and the selection
            // saved here for undo.
            undoStack_.push_back(Edit{start, text_.substr(start, end - start), inserted, selectionMin(), selectionMax(), typing});
        }
        // A new edit makes the undone ones impossible to repeat, as their offsets belong to a text
        // that is no longer coming back.
        redoStack_.clear();
        typingCoalesces_ = typing;
    }
    applyEdit(start, end, inserted);
    return true;
}

void UITextField::applyEdit(std::size_t start, std::size_t end, const std::string& replacement)
{
    text_.replace(start, end - start, replacement);
    // The selection collapses to a caret just after the new text; undo afterwards puts its own
    // saved selection over this.
    anchor_ = caret_ = start + replacement.size();
    changedWhileEditing_ = true;
    displayDidChange(true);
    // Sent last, when the text, the caret and the layout agree, so that a handler reading the
    // field sees the finished change.
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::undo()
{
    if (undoStack_.empty()) return;
    Edit edit = undoStack_.back();
    if (edit.start + edit.inserted.size() > text_.size()) {
        undoStack_.clear();  // the text is no longer the one the history describes
        return;
    }
    // Swaps the inserted text back for the removed one. Typing "abc" into an empty field is stored
    // as start 0, removed "", inserted "abc": undo replaces bytes 0 to 3 with nothing, redo
    // replaces 0 to 0 with "abc". If the delegate refuses, both stacks stay as they are.
    if (!replace(edit.start, edit.start + edit.inserted.size(), edit.removed, EditKind::UndoRedo)) return;
    undoStack_.pop_back();
    redoStack_.push_back(edit);
    typingCoalesces_ = false;
    // Brings back the selection from before the edit, in place of the caret position applyEdit has
    // just set.
    anchor_ = std::min(edit.selectionStart, text_.size());
    caret_ = std::min(edit.selectionEnd, text_.size());
    displayDidChange(false);
}

void UITextField::redo()
{
    if (redoStack_.empty()) return;
    Edit edit = redoStack_.back();
    if (edit.start + edit.removed.size() > text_.size()) {
        redoStack_.clear();
        return;
    }
    // The mirror of undo: the removed text is what stands there now. The caret stays where
    // applyEdit puts it, after the inserted text.
    if (!replace(edit.start, edit.start + edit.removed.size(), edit.inserted, EditKind::UndoRedo)) return;
    redoStack_.pop_back();
    undoStack_.push_back(edit);
    typingCoalesces_ = false;
}

void UITextField::moveCaret(std::size_t index, bool extend)
{
    caret_ = std::min(index, text_.size());
    if (!extend) anchor_ = caret_;
    typingCoalesces_ = false;
    // What is selected becomes the primary selection, as X11 programs do.
    if (extend && hasSelection() && !secureTextEntry_)
        if (auto host = currentHost()) host->setPrimarySelectionText(selectedText());
    displayDidChange(false);
}

void UITextField::copySelection()
{
    // A password stays where it was typed.
    if (!hasSelection() || secureTextEntry_) return;
    if (auto host = currentHost()) host->setClipboardText(selectedText());
}

void UITextField::paste()
{
    auto host = currentHost();
    auto text = host ? host->clipboardText() : std::nullopt;
    // Replaces the selection, or inserts at the caret when there is none. Line breaks in the
    // clipboard become spaces inside replace.
    if (text) replace(selectionMin(), selectionMax(), *text, EditKind::Paste);
}

void UITextField::pastePrimarySelectionRequested(CGPoint locationInWindow)
{
    if (!isEnabled() || composition_) return;
    // Read before the caret moves: moving it may drop this field's own selection.
    auto host = currentHost();
    auto text = host ? host->primarySelectionText() : std::nullopt;
    auto keep = weak_from_this().lock();
    if (!becomeFirstResponder() || !editing_) return;
    std::size_t index = indexAtPoint(convertPointFromView(locationInWindow, nullptr));
    moveCaret(index, false);
    if (text && !text->empty()) replace(index, index, *text, EditKind::Paste);
}

void UITextField::clearText()
{
    if (text_.empty()) return;
    // Clearing has a delegate question of its own, so it does not go through replace, which would
    // ask about changed characters instead. It therefore records its undo step itself.
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
    undoStack_.push_back(Edit{0, text_, "", selectionMin(), selectionMax(), false});
    redoStack_.clear();
    typingCoalesces_ = false;
    applyEdit(0, text_.size(), "");
}

void UITextField::insertText(const std::string& utf8)
{
    if (!editing_) return;
    bool composed = composition_.has_value();
    // Marked text is committed over the range fixed when the composition began, plain typing over
    // the current selection.
    std::size_t start = composed ? composition_->replacedStart : selectionMin();
    std::size_t end = composed ? composition_->replacedEnd : selectionMax();
    // Dropped before replace runs, so that the delegate and the action handlers find a field
    // without marked text.
    composition_.reset();
    // When replace does nothing or is refused, the display has not been refreshed and the cached
    // layout still contains the marked text, so it is rebuilt here.
    if (!replace(start, end, utf8, composed ? EditKind::Composition : EditKind::Typing) && composed) displayDidChange(true);
}

void UITextField::setMarkedText(const std::string& utf8, std::size_t selectionStart, std::size_t selectionLength)
{
    if (!editing_ || secureTextEntry_) return;
    if (utf8.empty()) {
        // Cancelled: the text is as it was, and nobody was asked anything.
        if (!composition_) return;
        composition_.reset();
        displayDidChange(true);
        return;
    }
    Composition c;
    c.text = singleLine(utf8);
    TextLayout marked(c.text, font_->font());
    auto onCaret = [&](std::size_t index) {
        index = std::min(index, c.text.size());
        if (index == 0 || index == c.text.size()) return index;
        std::size_t before = marked.previousCaretPosition(index);
        return marked.nextCaretPosition(before) == index ? index : before;
    };
    c.selectionStart = onCaret(selectionStart);
    c.selectionLength = onCaret(selectionStart + std::min(selectionLength, c.text.size())) - c.selectionStart;
    // The composition stands in for the selection it began on.
    c.replacedStart = composition_ ? composition_->replacedStart : selectionMin();
    c.replacedEnd = composition_ ? composition_->replacedEnd : selectionMax();
    composition_ = std::move(c);
    typingCoalesces_ = typingCoalesces_ && !undoStack_.empty();
    displayDidChange(true);
}

void UITextField::unmarkText()
{
    if (!composition_) return;
    // Copied first, because insertText resets composition_ and a reference into it would then be
    // left dangling.
    std::string committed = composition_->text;
    insertText(committed);
}

// ---- keys -------------------------------------------------------------------------------------------

void UITextField::moveHorizontally(bool right, bool byWord, bool extend)
{
    const TextLayout& l = layout();
    if (hasSelection() && !extend && !byWord) {
        // Collapse to the selection's edge on that side of the screen.
        CGFloat minX = l.caretRect(layoutIndex(selectionMin())).origin.x;
        CGFloat maxX = l.caretRect(layoutIndex(selectionMax())).origin.x;
        bool maxIsRight = maxX >= minX;
        moveCaret(right == maxIsRight ? selectionMax() : selectionMin(), false);
        return;
    }
    std::size_t target;
    if (byWord) {
        bool forward = right != l.isRightToLeft();
        if (secureTextEntry_) target = forward ? text_.size() : 0;
        else target = forward ? l.nextWordEnd(caret_) : l.previousWordStart(caret_);
    } else {
        target = textIndex(l.caretPositionMovedVisually(layoutIndex(caret_), right));
    }
    moveCaret(target, extend);
}

bool UITextField::handleControlKey(const UIKey& key)
{
    if (key.code != UIKey::Character || key.characters.size() != 1) return false;
    switch (std::tolower(static_cast<unsigned char>(key.characters[0]))) {
    case 'a':
        anchor_ = 0;
        moveCaret(text_.size(), true);
        return true;
    case 'c': copySelection(); return true;
    case 'x':
        copySelection();
        if (hasSelection() && !secureTextEntry_) replace(selectionMin(), selectionMax(), "", EditKind::Cut);
        return true;
    case 'v': paste(); return true;
    case 'z':
        if (key.shift) redo();
        else undo();
        return true;
    case 'y': redo(); return true;
    default: return false;
    }
}

void UITextField::keyDown(const UIKey& key)
{
    if (!editing_) {
        UIControl::keyDown(key);
        return;
    }
    auto keep = weak_from_this().lock();
    bool command = key.control && !key.alt;
    // While a composition shows, its keys are the input method's (Escape cancels it, Return
    // commits it); only shortcuts with Ctrl go on.
    if (composition_ && !(key.control && key.code == UIKey::Character)) return;
    switch (key.code) {
    case UIKey::Left:
    case UIKey::Right:
        if (key.alt || key.meta) break;
        moveHorizontally(key.code == UIKey::Right, key.control, key.shift);
        return;
    case UIKey::Up:
    case UIKey::Home:
        if (key.alt || key.meta) break;
        moveCaret(0, key.shift);
        return;
    case UIKey::Down:
    case UIKey::End:
        if (key.alt || key.meta) break;
        moveCaret(text_.size(), key.shift);
        return;
    case UIKey::Backspace:
        if (hasSelection()) replace(selectionMin(), selectionMax(), "", EditKind::Deletion);
        else if (key.control && secureTextEntry_) replace(0, caret_, "", EditKind::Deletion);
        else replace(key.control ? layout().previousWordStart(caret_) : textIndex(layout().backspaceDeletionStart(layoutIndex(caret_))), caret_, "", EditKind::Deletion);
        return;
    case UIKey::Delete:
        if (hasSelection()) replace(selectionMin(), selectionMax(), "", EditKind::Deletion);
        else if (key.control && secureTextEntry_) replace(caret_, text_.size(), "", EditKind::Deletion);
        else replace(caret_, key.control ? layout().nextWordEnd(caret_) : textIndex(layout().nextCaretPosition(layoutIndex(caret_))), "", EditKind::Deletion);
        return;
    case UIKey::Return:
        if (key.control || key.alt || key.meta) break;
        handleReturn();
        return;
    case UIKey::Space:
    case UIKey::Character:
        if (command && handleControlKey(key)) return;
        // A character key's text comes as insertText: the key itself stops here.
        if (!key.control && !key.alt && !key.meta) return;
        break;
    default: break;
    }
    UIControl::keyDown(key);
}

void UITextField::handleReturn()
{
    auto keep = weak_from_this().lock();
    // A delegate that answers no stops everything: no action is sent and the focus stays.
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
    // The action is sent while the field is still being edited, so its handlers run before those
    // of the ended edit. They may already have moved the focus, hence the check.
    if (isFirstResponder()) resignFirstResponder();
}

// ---- focus ------------------------------------------------------------------------------------------

bool UITextField::canBecomeFirstResponder() const { return isEnabled() && isUserInteractionEnabled(); }

bool UITextField::becomeFirstResponder()
{
    if (isFirstResponder()) return true;
    // A field outside a window cannot take the focus, and in that case the delegate is not asked.
    if (!canBecomeFirstResponder() || !window()) return false;
    auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    // Editing begins only after the delegate has agreed and the base class has taken the focus; a
    // failure of either leaves the field untouched.
    if (!UIControl::becomeFirstResponder()) return false;
    beginEditing();
    return true;
}

bool UITextField::canResignFirstResponder() const
{
    auto d = delegate();
    // The delegate is asked only during an edit. Its method takes a field it may change, while
    // this one is const, hence the cast.
    return !d || !editing_ || d->textFieldShouldEndEditing(const_cast<UITextField&>(*this));
}

bool UITextField::resignFirstResponder()
{
    if (!UIControl::resignFirstResponder()) return false;
    // Runs once the base class has let the focus go; a refusal there leaves the edit open.
    if (editing_) endEditing();
    return true;
}

void UITextField::beginEditing()
{
    // Set before anything else, because the scrolling, the blinking and the caret drawn below
    // depend on it.
    editing_ = true;
    // Every edit starts with the caret at the end; when a press began it, touchesBegan then moves
    // the caret to the place pressed.
    anchor_ = caret_ = text_.size();
    typingCoalesces_ = false;
    // The flag keeps a field from being registered twice, which would deliver each notification
    // twice. endEditing clears it when it removes the observer.
    if (!observingActivity_) {
        observingActivity_ = true;
        auto self = std::static_pointer_cast<UITextField>(shared_from_this());
        auto& center = NSNotificationCenter::defaultCenter();
        center.addObserver(self, &UITextField::applicationActivityChanged, std::string(UIApplicationDidBecomeActiveNotification), nullptr);
        center.addObserver(self, &UITextField::applicationActivityChanged, std::string(UIApplicationWillResignActiveNotification), nullptr);
    }
    displayDidChange(false);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
}

void UITextField::endEditing()
{
    auto keep = weak_from_this().lock();
    // Cleared first, so that handlers called below find the edit over and restartBlink starts no
    // new timer.
    editing_ = false;
    press_ = Press::None;
    // A composition not committed is dropped with the focus (the host's input method resets).
    bool composed = composition_.has_value();
    composition_.reset();
    typingCoalesces_ = false;
    stopBlink();
    if (observingActivity_) {
        observingActivity_ = false;
        NSNotificationCenter::defaultCenter().removeObserver(this);
    }
    // A field at rest shows the start of its text, so the offset that followed the caret is given
    // up.
    scrollX_ = 0;
    // Only a layout with marked text in it is out of date here; otherwise text_ has not changed
    // and the cached one can stay.
    if (composed) layout_.reset();
    setNeedsDisplay();
    // A clear button pressed while not editing changes the text just before the edit begins: it
    // counts for the edit that follows.
    if (std::exchange(changedWhileEditing_, false)) sendActionsForControlEvents(UIControlEventEditingDidEndWithChanges);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
}

void UITextField::applicationActivityChanged(const NSNotification& notification)
{
    if (!editing_) return;
    if (notification.name == UIApplicationWillResignActiveNotification) {
        // An inactive window shows no caret and wakes nobody.
        stopBlink();
        // Not only the caret goes: the selection is drawn in grey while the application is
        // inactive.
        setNeedsDisplay();
    } else {
        restartBlink();
        setNeedsDisplay();
    }
}

// ---- display ----------------------------------------------------------------------------------------

UIAccessibilityDescription UITextField::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIControl::accessibilityDescription();
    description.role = secureTextEntry_ ? UIAccessibilityRole::PasswordText : UIAccessibilityRole::TextField;
    // Named by its label where it has one, the placeholder saying what goes in; else by the placeholder.
    if (!accessibilityLabel()) {
        auto label = accessibilityLabelledBy();
        description.name = label ? label->accessibilityDescription().name : placeholder_;
        if (label) description.description = placeholder_;
    }
    if (isEnabled()) description.states |= UIAccessibilityStateEditable;
    description.actions = {"activate"};
    // Secure text reads as it shows: a bullet a character.
    if (secureTextEntry_)
        description.text = UIAccessibilityText{displayText(), layoutIndex(caret_), layoutIndex(selectionMin()),
                                               layoutIndex(selectionMax()), isEnabled()};
    else
        description.text = UIAccessibilityText{text_, caret_, selectionMin(), selectionMax(), isEnabled()};
    return description;
}

std::vector<CGRect> UITextField::accessibilityTextRects(std::size_t start, std::size_t end) const
{
    // The rectangles of what is shown: an input method's composition moves what follows it.
    if (composition_) return {caretRect()};
    CGPoint origin = layoutOrigin();
    std::vector<CGRect> rects = layout().rectsForRange(start, end);
    for (auto& rect : rects) rect = CGRectOffset(rect, origin.x, origin.y);
    return rects;
}

std::optional<std::size_t> UITextField::accessibilityTextIndexAtPoint(CGPoint point) const
{
    if (composition_) return caret_;
    return layoutIndex(indexAtPoint(point));
}

bool UITextField::accessibilityPerformAction(const std::string& action)
{
    return action == "activate" && isEnabled() && becomeFirstResponder();
}

bool UITextField::accessibilityReplaceText(std::size_t start, std::size_t end, const std::string& text)
{
    if (secureTextEntry_) {
        if (end > displayText().size()) return false;
        start = textIndex(start);
        end = textIndex(end);
    }
    if (!isEnabled() || start > end || end > text_.size()) return false;
    std::string valid = NSValidUTF8(text);
    typingCoalesces_ = false;
    if (editing_) return replace(start, end, valid, EditKind::Paste);
    // A field that is not being edited gets an edit of its own around the change, as the user's
    // would be (asked, begun, changed, ended), so that whoever acts on ended edits sees it; the
    // focus stays where it is.
    auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    beginEditing();
    bool changed = replace(start, end, valid, EditKind::Paste);
    if (editing_) endEditing();
    return changed;
}

bool UITextField::accessibilitySetSelection(std::size_t start, std::size_t end)
{
    if (secureTextEntry_) {
        if (end > displayText().size()) return false;
        start = textIndex(start);
        end = textIndex(end);
    }
    if (start > end || end > text_.size()) return false;
    std::size_t location = NSUTF16Length(std::string_view(text_).substr(0, start));
    setSelectedRange(NSMakeRange(location, NSUTF16Length(std::string_view(text_).substr(start, end - start))));
    return true;
}

void UITextField::displayDidChange(bool textChanged)
{
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
    // Has to come before scrollToCaret, which measures the layout and would otherwise use the old
    // text.
    if (textChanged) layout_.reset();
    scrollToCaret();
    setNeedsDisplay();
    if (!editing_) return;
    // Starting the blink afresh keeps the caret lit right after a key or a move, when the eye is
    // following it.
    restartBlink();
    // An accessibility change can edit a field without the focus; the input method must then not
    // be pointed at it.
    if (isFirstResponder())
        if (auto application = UIApplication::sharedApplication()) application->updateTextInput();
}

void UITextField::scrollToCaret()
{
    CGRect r = textRectForBounds(bounds());
    CGFloat width = layout().size().width;
    if (!editing_ || width <= r.size.width) {
        scrollX_ = 0;
        return;
    }
    // Moves the text only as far as needed to show the caret. With room for 100 and a text 250
    // wide, a caret at 180 scrolls to 80; moving it back to 50 scrolls to 50. The offset stays
    // between 0 and 150.
    CGFloat x = layout().caretRect(displayCaret()).origin.x;
    if (x - scrollX_ > r.size.width) scrollX_ = x - r.size.width;
    if (x - scrollX_ < 0) scrollX_ = x;
    // No empty room after the end while the text fills the field.
    scrollX_ = std::clamp<CGFloat>(scrollX_, 0, width - r.size.width);
}

void UITextField::restartBlink()
{
    stopBlink();
    caretOn_ = true;
    // Checked after the old timer is stopped, so a field at rest or in an inactive application has
    // no timer running.
    if (!editing_ || !applicationIsActive()) return;
    // The timer holds the field weakly; a strong reference would keep a field alive for as long as
    // it blinks.
    std::weak_ptr<UITextField> weakSelf = std::static_pointer_cast<UITextField>(shared_from_this());
    blinkTimer_ = NSTimer::scheduledTimerWithTimeInterval(kBlinkPhaseSeconds, true, [weakSelf](NSTimer& timer) {
        if (auto self = weakSelf.lock()) self->blink();
        else timer.invalidate();
    });
}

void UITextField::stopBlink()
{
    if (blinkTimer_) blinkTimer_->invalidate();
    blinkTimer_.reset();
}

void UITextField::blink()
{
    caretOn_ = !caretOn_;
    // Only the caret's few pixels are drawn again.
    setNeedsDisplayInRect(CGRectInset(caretRect(), -1, -1));
}

void UITextField::drawRect(Painter& painter, CGRect)
{
    CGRect b = bounds();
    switch (borderStyle_) {
    case UITextBorderStyleNone: break;
    case UITextBorderStyleLine: painter.strokeRect(b, Color{0.2, 0.2, 0.2, 1}); break;
    case UITextBorderStyleBezel:
        painter.fillRect(b, Color::white(1));
        painter.strokeRect(b, Color{0.55, 0.55, 0.55, 1});
        // Sunk into the page: a darker top edge.
        painter.fillRect(CGRectMake(b.origin.x + 1, b.origin.y + 1, b.size.width - 2, 1), Color{0.35, 0.35, 0.35, 1});
        break;
    case UITextBorderStyleRoundedRect:
        painter.fillRoundedRect(b, 7, Color::white(1));
        painter.strokeRoundedRect(b, 7, Color{0.62, 0.62, 0.62, 1});
        break;
    }
    // The field being typed into shows it as the other controls do.
    drawFocusRing(painter, borderStyle_ == UITextBorderStyleRoundedRect ? 7 : 0);

    CGRect textRect = textRectForBounds(b);
    {
        PainterStateSaver saver(painter);
        // The caret may stand just outside the text on either side.
        painter.clipToRect(CGRectInset(textRect, -kCaretWidth, 0));
        const TextLayout& l = layout();
        CGPoint origin = layoutOrigin();
        if (l.text().empty() && !placeholder_.empty()) {
            TextLayout placeholder(placeholder_, font_->font());
            CGFloat x = textRect.origin.x;
            CGFloat w = placeholder.size().width;
            UITextAlignment alignment = alignmentFor(placeholder);
            if (w <= textRect.size.width && alignment == UITextAlignmentCenter) x += std::floor((textRect.size.width - w) / 2);
            else if (w <= textRect.size.width && alignment == UITextAlignmentRight) x += textRect.size.width - w;
            painter.drawTextLayout(placeholder, CGPointMake(x, origin.y), kPlaceholderColor);
        }
        if (editing_ && hasSelection() && !composition_)
            for (CGRect r : l.rectsForRange(layoutIndex(selectionMin()), layoutIndex(selectionMax())))
                painter.fillRect(CGRectOffset(r, origin.x, origin.y), applicationIsActive() ? kSelectionColor : kInactiveSelectionColor);
        Color color = textColor_->color();
        if (!isEnabled()) color = color.withAlpha(0.44);
        if (!editing_ && l.size().width > textRect.size.width) {
            // Not being edited, a text too long for the field shows its start, cut with an
            // ellipsis where it stops, on the line the edited text takes.
            TextStyle style;
            style.font = font_->font();
            style.color = color;
            style.lineBreak = LineBreak::TailTruncation;
            style.centerVertically = false;
            style.rightToLeft = isLaidOutRightToLeft();
            painter.drawText(l.text(), CGRectMake(textRect.origin.x, origin.y, textRect.size.width, std::ceil(font_->lineHeight())), style);
        } else {
            painter.drawTextLayout(l, origin, color);
        }
        if (isCaretVisible()) painter.fillRect(caretRect(), kCaretColor);
    }

    if (clearButtonShown()) {
        CGRect r = clearButtonRectForBounds(b);
        painter.fillEllipse(r, Color{0.7, 0.7, 0.7, 1});
        CGRect x = CGRectInset(r, 6, 6);
        painter.line(x.origin, CGPointMake(CGRectGetMaxX(x), CGRectGetMaxY(x)), Color::white(1), 1.5);
        painter.line(CGPointMake(CGRectGetMaxX(x), x.origin.y), CGPointMake(x.origin.x, CGRectGetMaxY(x)), Color::white(1), 1.5);
    }
}

// ---- touches ----------------------------------------------------------------------------------------

void UITextField::touchesBegan(const UITouchSet& touches, const UIEvent& event)
{
    if (touches.empty() || !isEnabled()) return;
    auto keep = weak_from_this().lock();
    const UITouch& touch = **touches.begin();
    CGPoint p = touch.locationInView(this);
    press_ = Press::None;
    if (clearButtonShown() && CGRectContainsPoint(CGRectInset(clearButtonRectForBounds(bounds()), -3, -3), p)) {
        press_ = Press::ClearButton;
    } else if (becomeFirstResponder() && !composition_) {
        std::size_t index = indexAtPoint(p);
        int taps = touch.tapCount();
        if (taps >= 3) {
            pressAnchorStart_ = 0;
            pressAnchorEnd_ = text_.size();
            press_ = Press::Words;
        } else if (taps == 2) {
            auto word = wordRangeAt(index);
            pressAnchorStart_ = word.first;
            pressAnchorEnd_ = word.second;
            press_ = Press::Words;
        } else {
            pressAnchorStart_ = pressAnchorEnd_ = index;
            press_ = Press::Characters;
        }
        anchor_ = pressAnchorStart_;
        moveCaret(pressAnchorEnd_, true);
    }
    UIControl::touchesBegan(touches, event);
}

void UITextField::touchesMoved(const UITouchSet& touches, const UIEvent& event)
{
    if (!touches.empty() && (press_ == Press::Characters || press_ == Press::Words) && editing_ && !composition_) {
        std::size_t index = indexAtPoint((*touches.begin())->locationInView(this));
        if (press_ == Press::Words) {
            // Whole words from the one first chosen.
            auto word = wordRangeAt(index);
            if (index < pressAnchorStart_) {
                anchor_ = pressAnchorEnd_;
                moveCaret(word.first, true);
            } else {
                anchor_ = pressAnchorStart_;
                moveCaret(std::max(word.second, pressAnchorEnd_), true);
            }
        } else {
            anchor_ = pressAnchorStart_;
            moveCaret(index, true);
        }
    }
    UIControl::touchesMoved(touches, event);
}

void UITextField::touchesEnded(const UITouchSet& touches, const UIEvent& event)
{
    auto keep = weak_from_this().lock();
    // Taken out and reset before clearText calls the delegate and the handlers, so that the press
    // is over whatever they do.
    Press press = press_;
    press_ = Press::None;
    // The release has to fall on the button as well; sliding off it before letting go leaves the
    // text alone.
    if (press == Press::ClearButton && !touches.empty() &&
        CGRectContainsPoint(CGRectInset(clearButtonRectForBounds(bounds()), -3, -3), (*touches.begin())->locationInView(this))) {
        clearText();
        becomeFirstResponder();
    }
    UIControl::touchesEnded(touches, event);
}

void UITextField::touchesCancelled(const UITouchSet& touches, const UIEvent& event)
{
    // A cancelled press clears nothing and selects no further; a selection already made stays.
    press_ = Press::None;
    UIControl::touchesCancelled(touches, event);
}
