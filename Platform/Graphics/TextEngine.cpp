#include "TextEngine.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <unordered_map>

namespace {
struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct ContextDeleter {
    void operator()(PangoContext* context) const { g_object_unref(context); }
};
struct DescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};

// Beyond this many distinct layouts the cache starts over: a screen has a few hundred texts.
constexpr std::size_t kLayoutCacheLimit = 2048;

// The wrap and clip modes map to NONE, which createLayout reads as "no ellipsis asked for" and
// handles differently for one line and for several.
PangoEllipsizeMode ellipsizeFor(LineBreak mode)
{
    switch (mode) {
    case LineBreak::HeadTruncation: return PANGO_ELLIPSIZE_START;
    case LineBreak::TailTruncation: return PANGO_ELLIPSIZE_END;
    case LineBreak::MiddleTruncation: return PANGO_ELLIPSIZE_MIDDLE;
    default: return PANGO_ELLIPSIZE_NONE;
    }
}
}  // namespace

struct TextEngine::Impl {
    // The engine's own font map rather than the thread's default (Pango gives each thread one):
    // fonts found and opened on one thread serve the next.
    PangoFontMap* fontMap = nullptr;
    std::map<double, std::unique_ptr<PangoContext, ContextDeleter>> contexts;
    std::unordered_map<std::string, std::unique_ptr<PangoFontDescription, DescriptionDeleter>> descriptions;
    std::unordered_map<std::string, std::unique_ptr<PangoLayout, LayoutDeleter>> layouts;
    std::unordered_map<std::string, FontMetrics> metrics;

    PangoContext* context(double scale)
    {
        auto it = contexts.find(scale);
        if (it != contexts.end()) return it->second.get();
        if (!fontMap) fontMap = pango_cairo_font_map_new();
        PangoContext* ctx = pango_font_map_create_context(fontMap);
        // Points are the user unit: a 17-point font is 17 units tall, at any scale.
        pango_cairo_context_set_resolution(ctx, 72);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        // Unhinted metrics keep layout in points the same at every scale; the outlines are
        // still hinted for the device pixel size the matrix gives.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(ctx, FALSE);
        PangoMatrix matrix = PANGO_MATRIX_INIT;
        matrix.xx = scale;
        matrix.yy = scale;
        pango_context_set_matrix(ctx, &matrix);
        contexts.emplace(scale, std::unique_ptr<PangoContext, ContextDeleter>(ctx));
        return ctx;
    }

    // The first font seen with a key decides the description, so cacheKey() must differ whenever
    // family, size, bold or italic do.
    PangoFontDescription* description(const Font& font)
    {
        std::string key = font.cacheKey();
        auto it = descriptions.find(key);
        if (it != descriptions.end()) return it->second.get();
        PangoFontDescription* d = pango_font_description_new();
        // Fontconfig falls back along the list for missing families and glyphs.
        std::string family = font.family.empty() ? std::string("DejaVu Sans") : font.family;
        // "Serif" becomes "Serif,DejaVu Sans,Sans"; "Sans" is already the last resort and stays
        // alone.
        if (family != "Sans") family += ",DejaVu Sans,Sans";
        pango_font_description_set_family(d, family.c_str());
        // A size of 0 becomes 1, 5000 becomes 1000, and NaN or infinity becomes 17. The absolute
        // size is in Pango units, so 17 is passed as 17408.
        double size = std::isfinite(font.pointSize) ? std::clamp(static_cast<double>(font.pointSize), 1.0, 1000.0) : 17.0;
        pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
        pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        descriptions.emplace(key, std::unique_ptr<PangoFontDescription, DescriptionDeleter>(d));
        return d;
    }
};

namespace {
// A warm-up of the shared engine under way on another thread, from beginWarmUp to warmUp's end.
std::atomic<bool> warmingUp{false};
}  // namespace

TextEngine& TextEngine::instance()
{
    static TextEngine engine;
    return engine;
}

TextEngine& TextEngine::shared()
{
    if (warmingUp.load(std::memory_order_acquire)) warmingUp.wait(true, std::memory_order_acquire);
    return instance();
}

TextEngine::TextEngine() : impl_(std::make_unique<Impl>()) {}

TextEngine::~TextEngine()
{
    impl_->layouts.clear();
    impl_->contexts.clear();
    if (impl_->fontMap) g_object_unref(impl_->fontMap);
}

// The returned layout is shared by everyone who asks with the same key, so it must not be
// modified; use createLayout() for one that will be.
PangoLayout* TextEngine::layout(const std::string& utf8, const TextLayoutRequest& request, double scale)
{
    // Normalised before the key is made, so widths of NaN, -5 and 0 all find the same entry.
    TextLayoutRequest r = request;
    // Widths that are not a number or absurdly large mean unbounded; scales likewise mean 1.
    if (!std::isfinite(r.width) || r.width < 0 || r.width > 1e6) r.width = 0;
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    // The key is built from raw bytes: formatting numbers here cost more than the lookup.
    std::string key;
    key.reserve(utf8.size() + r.font.family.size() + 32);
    auto append = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    append(scale);
    append(r.font.pointSize);
    append(r.width);
    append(r.numberOfLines);
    // Everything createLayout reads must be in the key, or two different requests would share one
    // layout. A new request field has to be added here too.
    key += static_cast<char>('a' + static_cast<int>(r.lineBreak));
    key += static_cast<char>('a' + static_cast<int>(r.alignment));
    key += static_cast<char>(r.font.bold ? 'b' : '-');
    key += static_cast<char>(r.font.italic ? 'i' : '-');
    key += r.font.family;
    // The separator keeps family "A" with text "BC" apart from family "AB" with text "C".
    key += '\0';
    key += utf8;
    auto it = impl_->layouts.find(key);
    if (it != impl_->layouts.end()) return it->second.get();
    // Clearing unrefs every cached layout, so it must come before the new one is stored. Contexts
    // and descriptions are kept.
    if (impl_->layouts.size() >= kLayoutCacheLimit) impl_->layouts.clear();

    PangoLayout* layout = createLayout(utf8, r, scale);
    impl_->layouts.emplace(std::move(key), std::unique_ptr<PangoLayout, LayoutDeleter>(layout));
    return layout;
}

PangoLayout* TextEngine::createLayout(const std::string& utf8, const TextLayoutRequest& request, double scale)
{
    TextLayoutRequest r = request;
    // Repeated here because callers may come straight to this function without passing through
    // layout().
    if (!std::isfinite(r.width) || r.width < 0 || r.width > 1e6) r.width = 0;
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    PangoLayout* layout = pango_layout_new(impl_->context(scale));
    pango_layout_set_font_description(layout, impl_->description(r.font));
    // Bytes that are not UTF-8 show as replacement characters rather than cutting the text short.
    if (g_utf8_validate(utf8.c_str(), static_cast<gssize>(utf8.size()), nullptr)) {
        pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    } else {
        gchar* valid = g_utf8_make_valid(utf8.c_str(), static_cast<gssize>(utf8.size()));
        pango_layout_set_text(layout, valid, -1);
        g_free(valid);
    }
    // A layout with no width set is unbounded, which is what 0 asks for. A width of 100 is passed
    // as 102400 units.
    if (r.width > 0) pango_layout_set_width(layout, static_cast<int>(std::lround(r.width * PANGO_SCALE)));
    bool singleLine = r.numberOfLines == 1;
    if (singleLine) {
        // Line breaks in the text are shown as characters on the same line instead of starting a
        // new one.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        if (r.width > 0) pango_layout_set_ellipsize(layout, ellipsizeFor(r.lineBreak));
        // Clip and wrap modes on one line: the text runs on and the view's bounds cut it.
        if (r.width > 0 && ellipsizeFor(r.lineBreak) == PANGO_ELLIPSIZE_NONE) pango_layout_set_width(layout, -1);
    } else {
        pango_layout_set_wrap(layout, r.lineBreak == LineBreak::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        // With 0 lines neither a height nor an ellipsis is set, so the text wraps to as many lines
        // as it needs.
        if (r.numberOfLines > 1) {
            // A negative height is a number of lines per paragraph to Pango: 3 is passed as -3.
            pango_layout_set_height(layout, -r.numberOfLines);
            PangoEllipsizeMode mode = ellipsizeFor(r.lineBreak);
            // Pango heeds the line limit only when it may ellipsize, so a wrap mode takes an
            // ellipsis at the end here.
            pango_layout_set_ellipsize(layout, mode == PANGO_ELLIPSIZE_NONE ? PANGO_ELLIPSIZE_END : mode);
        }
    }
    PangoAlignment alignment = r.alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                               : r.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(layout, alignment);
    return layout;
}

CGFloat TextEngine::offsetOfIndex(const std::string& utf8, const Font& font, std::size_t byteIndex)
{
    PangoLayout* l = layout(utf8, TextLayoutRequest{font, 0, 1, LineBreak::Clip, TextAlignment::Left}, 1);
    byteIndex = std::min(byteIndex, utf8.size());
    PangoRectangle strong;
    // The strong cursor is where text of the paragraph's base direction would be inserted; the
    // weak one is not asked for.
    pango_layout_get_cursor_pos(l, static_cast<int>(byteIndex), &strong, nullptr);
    return static_cast<CGFloat>(strong.x) / PANGO_SCALE;
}

std::size_t TextEngine::indexAtOffset(const std::string& utf8, const Font& font, CGFloat x)
{
    if (utf8.empty() || !std::isfinite(x) || x <= 0) return 0;
    PangoLayout* l = layout(utf8, TextLayoutRequest{font, 0, 1, LineBreak::Clip, TextAlignment::Left}, 1);
    int index = 0, trailing = 0;
    // index is the first byte of the character hit; trailing is 0 on its leading half, else the
    // characters to step over.
    pango_layout_xy_to_index(l, static_cast<int>(x * PANGO_SCALE), 0, &index, &trailing);
    // Past the middle of a character the caret goes after it.
    const char* p = pango_layout_get_text(l) + index;
    // On the right half of a two-byte "é" at the start, trailing is 1 and the result moves from
    // byte 0 to byte 2. The terminating null stops the walk.
    for (; trailing > 0 && *p; --trailing) p = g_utf8_next_char(p);
    return std::min(static_cast<std::size_t>(p - pango_layout_get_text(l)), utf8.size());
}

// Logical extents include the line's full height and any spaces, unlike ink extents, so blank text
// still has a height.
CGSize TextEngine::logicalSize(PangoLayout* layout)
{
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return CGSizeMake(static_cast<CGFloat>(logical.width) / PANGO_SCALE,
                      static_cast<CGFloat>(logical.height) / PANGO_SCALE);
}

void TextEngine::beginWarmUp()
{
    instance();
    warmingUp.store(true, std::memory_order_release);
}

void TextEngine::warmUp(const std::vector<Font>& fonts, double scale)
{
    struct End {
        ~End()
        {
            warmingUp.store(false, std::memory_order_release);
            warmingUp.notify_all();
        }
    } end;
    // The letters, digits and marks most texts are made of, drawn once in each font at the scale:
    // Cairo rasterises their glyphs now and keeps them for every later drawing.
    constexpr const char* sample = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;!?'\"()-/&+%";
    TextEngine& engine = instance();
    for (const Font& font : fonts) {
        engine.metrics(font);
        if (!std::isfinite(scale) || scale <= 0) continue;
        PangoLayout* layout = engine.layout(sample, TextLayoutRequest{font}, scale);
        CGSize size = logicalSize(layout);
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(size.width * scale)) + 1, static_cast<int>(std::ceil(size.height * scale)) + 1);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        pango_cairo_show_layout(cr, layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

FontMetrics TextEngine::metrics(const Font& font)
{
    std::string key = font.cacheKey();
    auto it = impl_->metrics.find(key);
    if (it != impl_->metrics.end()) return it->second;
    // Scale 1 serves for every scale, since the contexts leave metrics unhinted.
    PangoFontMetrics* m = pango_context_get_metrics(impl_->context(1), impl_->description(font), nullptr);
    FontMetrics result;
    result.ascender = static_cast<CGFloat>(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    // The descender is negative, below the baseline. With ascent 14 and descent 4, a font that
    // reports no height gets 14 - (-4) = 18 as its line height.
    result.descender = -static_cast<CGFloat>(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    int height = pango_font_metrics_get_height(m);
    result.lineHeight = height > 0 ? static_cast<CGFloat>(height) / PANGO_SCALE : result.ascender - result.descender;
    pango_font_metrics_unref(m);
    impl_->metrics.emplace(key, result);
    return result;
}
