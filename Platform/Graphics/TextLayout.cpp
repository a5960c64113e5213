/*
 * Keeps one laid-out text and answers questions about carets, selections, words and underlines by
 * byte index into its own UTF-8 copy. layout_, made at scale 1, serves all measuring and
 * navigation; drawn_ is a second layout made on demand for the scale last drawn at. Incoming
 * indexes are first clamped to a character boundary, then turned into character offsets where
 * Pango's per-character attributes are read, and turned back into bytes for the caller. Underlines
 * are kept in a list, so they can be put on both layouts and on any drawn_ made later.
 */
#include "TextLayout.h"

#include "TextEngine.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// A usable width wraps with no line limit, so no text is ever hidden behind an ellipsis; otherwise
// the text is a single unbounded line.
TextLayoutRequest requestFor(const Font& font, CGFloat width)
{
    bool wraps = width > 0 && std::isfinite(width);
    return TextLayoutRequest{font, wraps ? width : 0, wraps ? 0 : 1, wraps ? LineBreak::WordWrap : LineBreak::Clip,
                             TextAlignment::Left};
}

CGFloat points(int pangoUnits) { return static_cast<CGFloat>(pangoUnits) / PANGO_SCALE; }
// Clamping first keeps the result within an int: 1e6 points are 1,024,000,000 units. 2.5 points
// become 2560.
int pangoUnits(CGFloat points) { return static_cast<int>(std::lround(std::clamp<double>(points, -1e6, 1e6) * PANGO_SCALE)); }
}  // namespace

// Byte indexes refer to text_, not to the argument: replacing one invalid byte with a three-byte
// replacement character moves everything after it.
TextLayout::TextLayout(const std::string& utf8, const Font& font, CGFloat width)
    : font_(font), width_(width > 0 && std::isfinite(width) ? width : 0)
{
    if (g_utf8_validate(utf8.c_str(), static_cast<gssize>(utf8.size()), nullptr)) {
        text_ = utf8;
    } else {
        gchar* valid = g_utf8_make_valid(utf8.c_str(), static_cast<gssize>(utf8.size()));
        text_ = valid;
        g_free(valid);
    }
    // An own layout, not a cached one: it must outlive later engine calls and may be given
    // underlines.
    layout_ = TextEngine::shared().createLayout(text_, requestFor(font_, width_), 1);
}

// Both pointers may be null, layout_ after a move and drawn_ until something is drawn.
TextLayout::~TextLayout()
{
    if (layout_) g_object_unref(layout_);
    if (drawn_) g_object_unref(drawn_);
}

// The source's pointers are nulled so that each layout is released once. A moved-from object has
// no layout and may only be destroyed or assigned to.
TextLayout::TextLayout(TextLayout&& other) noexcept
    : text_(std::move(other.text_)), font_(std::move(other.font_)), width_(other.width_),
      underlines_(std::move(other.underlines_)), layout_(std::exchange(other.layout_, nullptr)),
      drawn_(std::exchange(other.drawn_, nullptr)), drawnScale_(other.drawnScale_)
{
}

TextLayout& TextLayout::operator=(TextLayout&& other) noexcept
{
    // Without this check a self-move would release the layout and then keep the dead pointer.
    if (this == &other) return *this;
    if (layout_) g_object_unref(layout_);
    if (drawn_) g_object_unref(drawn_);
    text_ = std::move(other.text_);
    font_ = std::move(other.font_);
    width_ = other.width_;
    underlines_ = std::move(other.underlines_);
    layout_ = std::exchange(other.layout_, nullptr);
    drawn_ = std::exchange(other.drawn_, nullptr);
    drawnScale_ = other.drawnScale_;
    return *this;
}

CGSize TextLayout::size() const { return TextEngine::logicalSize(layout_); }

// The first line stands for the whole text, and empty text counts as left-to-right.
bool TextLayout::isRightToLeft() const
{
    // The layout resolves the paragraph's direction from its first strong character.
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, 0);
    return line && !text_.empty() && line->resolved_dir == PANGO_DIRECTION_RTL;
}

// ---- indexes ---------------------------------------------------------------------------------------

std::size_t TextLayout::clampIndex(std::size_t index) const
{
    // Onto a character boundary at or before the index.
    index = std::min(index, text_.size());
    while (index > 0 && index < text_.size() && (static_cast<unsigned char>(text_[index]) & 0xC0) == 0x80) --index;
    // Bytes of the form 10xxxxxx continue a character. In "aé" index 2 steps back to 1, while 3 is
    // the end and stays.
    return index;
}

// Pango's attributes are numbered by character, so every search through them starts with this
// conversion.
long TextLayout::characterOffset(std::size_t index) const
{
    return g_utf8_pointer_to_offset(text_.c_str(), text_.c_str() + clampIndex(index));
}

long TextLayout::characterOffsetBefore(std::size_t index) const
{
    // An index inside a character's bytes lies after that character's start.
    long c = characterOffset(index);
    // In "aé" index 3 gives 1, the character before the end; index 2 is inside "é" and also gives
    // 1, its start. Index 0 gives -1, which ends a backward search at once.
    return clampIndex(index) < std::min(index, text_.size()) ? c : c - 1;
}

// The inverse of characterOffset. GLib does not check bounds, so the offset must lie between 0 and
// the number of characters.
std::size_t TextLayout::byteIndex(long characterOffset) const
{
    return static_cast<std::size_t>(g_utf8_offset_to_pointer(text_.c_str(), characterOffset) - text_.c_str());
}

// A caret has no width; its height is that of the strong cursor at this position.
CGRect TextLayout::caretRect(std::size_t index) const
{
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout_, static_cast<int>(clampIndex(index)), &strong, nullptr);
    return CGRectMake(points(strong.x), points(strong.y), 0, points(strong.height));
}

// The ends may come in either order, and an empty range gives no rectangles. A range over several
// lines gives at least one for each line on which it covers some width.
std::vector<CGRect> TextLayout::rectsForRange(std::size_t start, std::size_t end) const
{
    start = clampIndex(start);
    end = clampIndex(end);
    if (start > end) std::swap(start, end);
    std::vector<CGRect> rects;
    if (start == end) return rects;
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        auto lineStart = static_cast<std::size_t>(line->start_index);
        auto lineEnd = lineStart + static_cast<std::size_t>(line->length);
        // Here continue jumps to the loop's condition, which still advances the iterator.
        if (lineEnd < start || lineStart > end) continue;
        int y0 = 0, y1 = 0;
        // The vertical ranges of neighbouring lines meet, so a selection shows no gaps between
        // them.
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        int* ranges = nullptr;
        int count = 0;
        // Indexes beyond the line would make Pango stretch the range to the layout's edge, so they
        // are cut to the line. Text of mixed direction can give several ranges on one line.
        pango_layout_line_get_x_ranges(line, static_cast<int>(std::max(start, lineStart)),
                                       static_cast<int>(std::min(end, lineEnd)), &ranges, &count);
        for (int i = 0; i < count; ++i) {
            int x0 = ranges[2 * i], x1 = ranges[2 * i + 1];
            // Drops a line that the range only touches: a line of bytes 0 to 5 adds nothing to a
            // range from 5 to 8.
            if (x1 > x0) rects.push_back(CGRectMake(points(x0), points(y0), points(x1 - x0), points(y1 - y0)));
        }
        g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return rects;
}

std::size_t TextLayout::indexAtPoint(CGPoint point) const
{
    if (text_.empty()) return 0;
    int index = 0, trailing = 0;
    // Outside the text Pango still answers with the nearest line and its nearest end.
    pango_layout_xy_to_index(layout_, pangoUnits(point.x), pangoUnits(point.y), &index, &trailing);
    // A trailing edge: after the grapheme, whose length in characters trailing gives.
    long offset = g_utf8_pointer_to_offset(text_.c_str(), text_.c_str() + index) + trailing;
    // On the right half of "b" in "ab", index 1 and trailing 1 make offset 2, so the caret goes to
    // the end.
    return std::min(byteIndex(offset), text_.size());
}

// ---- caret positions and words ----------------------------------------------------------------------

namespace {
// The array belongs to the layout and must not be freed. It has one entry more than there are
// characters; entry c describes the position before character c, and the last one the end.
const PangoLogAttr* logAttributes(PangoLayout* layout, long& count)
{
    int n = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &n);
    count = n;
    return attrs;
}
}  // namespace

// Looks strictly before the index and falls back to the start of the text. In "one two", word
// starts from 7 find 4, and from 4 find 0.
std::size_t TextLayout::boundaryBefore(std::size_t index, bool (*isBoundary)(const PangoLogAttr&)) const
{
    long n = 0;
    const PangoLogAttr* attrs = logAttributes(layout_, n);
    for (long c = characterOffsetBefore(index); c > 0; --c)
        if (c < n && isBoundary(attrs[c])) return byteIndex(c);
    return 0;
}

// Starts one character on, so it moves forward unless already at the end, which is also the
// fallback. In "one two", word ends from 0 find 3, and from 3 find 7.
std::size_t TextLayout::boundaryAfter(std::size_t index, bool (*isBoundary)(const PangoLogAttr&)) const
{
    long n = 0;
    const PangoLogAttr* attrs = logAttributes(layout_, n);
    for (long c = characterOffset(index) + 1; c < n; ++c)
        if (isBoundary(attrs[c])) return byteIndex(c);
    return text_.size();
}

namespace {
// Plain functions instead of lambdas with state, since the searches take a function pointer.
bool isCaretPosition(const PangoLogAttr& a) { return a.is_cursor_position; }
bool isWordStart(const PangoLogAttr& a) { return a.is_word_start; }
bool isWordEnd(const PangoLogAttr& a) { return a.is_word_end; }
}  // namespace

std::size_t TextLayout::previousCaretPosition(std::size_t index) const { return boundaryBefore(index, isCaretPosition); }
std::size_t TextLayout::nextCaretPosition(std::size_t index) const { return boundaryAfter(index, isCaretPosition); }
std::size_t TextLayout::previousWordStart(std::size_t index) const { return boundaryBefore(index, isWordStart); }
std::size_t TextLayout::nextWordEnd(std::size_t index) const { return boundaryAfter(index, isWordEnd); }

// Backspace may remove less than a caret step. For a two-character grapheme at the start, the
// result is 1 if the flag is set and 0 if the whole grapheme goes.
std::size_t TextLayout::backspaceDeletionStart(std::size_t index) const
{
    long n = 0;
    const PangoLogAttr* attrs = logAttributes(layout_, n);
    long c = characterOffset(index);
    if (c <= 0) return 0;
    // The flag is meaningful on grapheme boundaries: at the end of the grapheme being deleted.
    if (c < n && attrs[c].is_cursor_position && attrs[c].backspace_deletes_character) return byteIndex(c - 1);
    return previousCaretPosition(index);
}

std::size_t TextLayout::caretPositionMovedVisually(std::size_t index, bool right) const
{
    int newIndex = 0, trailing = 0;
    int old = static_cast<int>(clampIndex(index));
    // Moves by what is seen, so in right-to-left text a step to the right can lower the index.
    // TRUE follows the strong cursor.
    pango_layout_move_cursor_visually(layout_, TRUE, old, 0, right ? 1 : -1, &newIndex, &trailing);
    if (newIndex < 0 || newIndex == G_MAXINT) return clampIndex(index);  // off the line's visual end
    // The new position is given as a character plus the number of characters to pass, so both are
    // combined before going back to bytes.
    long offset = g_utf8_pointer_to_offset(text_.c_str(), text_.c_str() + newIndex) + trailing;
    return std::min(byteIndex(offset), text_.size());
}

// In "one two", 5 gives 4 to 7. In "one, two", 4 touches no word and gives just the space, 4 to 5.
std::pair<std::size_t, std::size_t> TextLayout::wordRangeAt(std::size_t index) const
{
    long n = 0;
    const PangoLogAttr* attrs = logAttributes(layout_, n);
    long characters = n - 1;  // one attribute more than characters: the end
    long c = characterOffset(index);
    // Whether the character at k is inside a word: after a word start with no word end since.
    auto insideWord = [&](long k) {
        bool inside = false;
        for (long p = 0; p <= k && p < n; ++p) {
            // The end is tested before the start: where one word ends and the next begins at the
            // same position, the character is inside the new word.
            if (attrs[p].is_word_end) inside = false;
            if (attrs[p].is_word_start) inside = true;
        }
        return inside;
    };
    // The word after the index wins over the one before it. At 3 in "one two" the space is no
    // word, so character 2 is taken and the result is 0 to 3.
    long at = c < characters && insideWord(c) ? c : (c > 0 && insideWord(c - 1) ? c - 1 : -1);
    if (at < 0) {
        std::size_t start = clampIndex(index);
        // At the end there is no character to the right, so the last grapheme is taken; empty text
        // gives 0 to 0.
        if (start >= text_.size()) return {previousCaretPosition(start), text_.size()};
        return {start, nextCaretPosition(start)};
    }
    // The character at is inside a word, so a word start lies at or before it; the end search
    // stops at the end of the text if it meets no word end.
    long start = at, end = at + 1;
    while (start > 0 && !attrs[start].is_word_start) --start;
    while (end < characters && !attrs[end].is_word_end) ++end;
    return {byteIndex(start), byteIndex(end)};
}

// ---- drawing ----------------------------------------------------------------------------------------

void TextLayout::addUnderline(std::size_t start, std::size_t end, TextUnderline style)
{
    start = clampIndex(start);
    end = clampIndex(end);
    // A reversed range is ignored here, not swapped as in rectsForRange.
    if (start >= end) return;
    underlines_.push_back(Underline{start, end, style});
    applyAttributes(layout_);
    if (drawn_) applyAttributes(drawn_);
}

// Builds the whole list each time, because setting attributes replaces what the layout had.
void TextLayout::applyAttributes(PangoLayout* layout) const
{
    PangoAttrList* list = pango_attr_list_new();
    for (const Underline& u : underlines_) {
        PangoAttribute* attr = pango_attr_underline_new(u.style == TextUnderline::Double ? PANGO_UNDERLINE_DOUBLE : PANGO_UNDERLINE_SINGLE);
        attr->start_index = static_cast<guint>(u.start);
        attr->end_index = static_cast<guint>(u.end);
        // The list takes ownership of the attribute, and the layout keeps its own reference to the
        // list, so only our reference is dropped below. Attribute ranges are in bytes, with the
        // end excluded.
        pango_attr_list_insert(list, attr);
    }
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
}

// The result stays owned by this object and is valid until a call with another scale, a move or
// destruction.
PangoLayout* TextLayout::layoutForScale(double scale) const
{
    // Must come before the comparison: a NaN never equals itself, so the layout would be rebuilt
    // on every call.
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    if (drawn_ && drawnScale_ == scale) return drawn_;
    if (drawn_) g_object_unref(drawn_);
    // Laid out again on the scale's context: glyphs hinted for the device's pixels, extents in points.
    drawn_ = TextEngine::shared().createLayout(text_, requestFor(font_, width_), scale);
    drawnScale_ = scale;
    // A fresh layout has no attributes, so underlines added earlier are put on again.
    if (!underlines_.empty()) applyAttributes(drawn_);
    return drawn_;
}
