#pragma once
// A laid-out text that can say where its characters are, for views that edit text: the caret's
// rectangle at an index, the rectangles a range covers, the index nearest a point (across lines),
// and the caret positions and words Pango finds (grapheme clusters, the script's word rules; never
// counted in bytes). Indexes are byte offsets into text(); every one this class returns falls on a
// caret position. Geometry is in points, the layout's top-left at (0, 0); Painter::drawTextLayout
// draws it.

#include "CGGeometry.h"
#include "Font.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _PangoLayout PangoLayout;
struct _PangoLogAttr;

enum class TextUnderline { Single, Double };

class TextLayout {
public:
    // One line, unbounded, when width is 0; otherwise wrapped at width (by words, then characters).
    // Bytes that are not UTF-8 are laid out (and kept in text()) as replacement characters.
    TextLayout(const std::string& utf8, const Font& font, CGFloat width = 0);
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    const std::string& text() const { return text_; }
    const Font& font() const { return font_; }
    // The logical extent: the lines' advance widths, whole line heights.
    CGSize size() const;
    // Whether the paragraph reads right to left (its first strong character is).
    bool isRightToLeft() const;

    // The caret before the character at index (its strong position, where typed text would go):
    // zero width, the line's full height.
    CGRect caretRect(std::size_t index) const;
    // The rectangles, one a line run, that [start, end) covers; bidirectional text may give
    // several on one line.
    std::vector<CGRect> rectsForRange(std::size_t start, std::size_t end) const;
    // The caret position nearest the point: the nearest line, then the nearer edge of the
    // grapheme under it; points beyond the text give its ends.
    std::size_t indexAtPoint(CGPoint point) const;

    // Caret positions (grapheme cluster boundaries) before and after index; the index itself at the ends.
    std::size_t previousCaretPosition(std::size_t index) const;
    std::size_t nextCaretPosition(std::size_t index) const;
    // Where Backspace at index deletes from: the start of the grapheme before it, or only its last
    // character where the script composes graphemes from typed parts (Indic, Thai).
    std::size_t backspaceDeletionStart(std::size_t index) const;
    // The caret moved one grapheme left or right on screen (in right-to-left runs that is the
    // other way through the text); the index itself at a line's visual end.
    std::size_t caretPositionMovedVisually(std::size_t index, bool right) const;
    // The start of the word at or before index, and the end of the word at or after it (the ends
    // of the text when there is none).
    std::size_t previousWordStart(std::size_t index) const;
    std::size_t nextWordEnd(std::size_t index) const;
    // The word the index is in or just after (a double click's selection); outside words, the
    // grapheme at index.
    std::pair<std::size_t, std::size_t> wordRangeAt(std::size_t index) const;

    // Underlines [start, end) when drawn (an input method's composition).
    void addUnderline(std::size_t start, std::size_t end, TextUnderline style = TextUnderline::Single);

    // For the painter: the layout to draw at the canvas's scale, with its underlines.
    PangoLayout* layoutForScale(double scale) const;

private:
    std::size_t clampIndex(std::size_t index) const;
    long characterOffset(std::size_t index) const;
    // The offset of the last character that starts before index.
    long characterOffsetBefore(std::size_t index) const;
    std::size_t byteIndex(long characterOffset) const;
    void applyAttributes(PangoLayout* layout) const;
    // The nearest character boundary before (after) index where Pango's log attribute holds;
    // the text's start (end) when there is none.
    std::size_t boundaryBefore(std::size_t index, bool (*isBoundary)(const _PangoLogAttr&)) const;
    std::size_t boundaryAfter(std::size_t index, bool (*isBoundary)(const _PangoLogAttr&)) const;

    struct Underline {
        std::size_t start, end;
        TextUnderline style;
    };
    std::string text_;
    Font font_;
    CGFloat width_ = 0;
    std::vector<Underline> underlines_;
    PangoLayout* layout_ = nullptr;          // at scale 1: all geometry
    mutable PangoLayout* drawn_ = nullptr;   // at the last drawing scale
    mutable double drawnScale_ = 0;
};
