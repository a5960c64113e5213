#include "Painter.h"

#include "TextEngine.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace {
void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void rectPath(cairo_t* cr, CGRect r) { cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height); }

void roundedRectPath(cairo_t* cr, CGRect rect, CGFloat radius)
{
    CGRect r = CGRectStandardize(rect);
    double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // The radius is held to half the shorter side, so corners cannot overlap: a 100 by 20
    // rectangle asked for radius 50 gets 10 and round ends. A negative radius gives square
    // corners.
    double rad = std::clamp<double>(radius, 0, std::min(w, h) / 2);
    if (rad <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // cairo_arc draws a line from the current point to its start, so a fresh sub-path is needed to
    // keep a stray line out of the shape.
    cairo_new_sub_path(cr);
    // The corners run clockwise from the top right, and Cairo joins each arc to the next with the
    // straight side between them.
    cairo_arc(cr, x + w - rad, y + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x + rad, y + h - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x + rad, y + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void elementsPath(cairo_t* cr, const std::vector<PathElement>& path)
{
    // Drops whatever path is still in the context, so the shape holds just these elements.
    cairo_new_path(cr);
    for (const PathElement& e : path) {
        switch (e.command) {
        case PathCommand::MoveTo: cairo_move_to(cr, e.point.x, e.point.y); break;
        case PathCommand::LineTo: cairo_line_to(cr, e.point.x, e.point.y); break;
        case PathCommand::CurveTo:
            cairo_curve_to(cr, e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.point.x, e.point.y);
            break;
        // Here point is the centre, not the end. Cairo adds a line from the current point to the
        // start of the arc, and the flag decides which way round it runs.
        case PathCommand::ArcTo:
            if (e.counterclockwise)
                cairo_arc_negative(cr, e.point.x, e.point.y, e.radius, e.startAngle, e.endAngle);
            else
                cairo_arc(cr, e.point.x, e.point.y, e.radius, e.startAngle, e.endAngle);
            break;
        case PathCommand::Close: cairo_close_path(cr); break;
        }
    }
}

void gradientSource(cairo_t* cr, const LinearGradient& g)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
    cairo_pattern_add_color_stop_rgba(p, 0, g.startColor.r, g.startColor.g, g.startColor.b, g.startColor.a);
    cairo_pattern_add_color_stop_rgba(p, 1, g.endColor.r, g.endColor.g, g.endColor.b, g.endColor.a);
    cairo_set_source(cr, p);
    // The context holds its own reference after cairo_set_source, so ours is released at once.
    cairo_pattern_destroy(p);
}

void verticalGradientSource(cairo_t* cr, CGRect r, Color top, Color bottom)
{
    // Both ends share x = 0 because a linear gradient does not change across its axis; only the y
    // positions matter.
    gradientSource(cr, {{0, r.origin.y}, {0, r.origin.y + r.size.height}, top, bottom});
}

// A pattern that maps the image onto rect: smooth when scaled, exact at one pixel per pixel.
cairo_pattern_t* imagePattern(cairo_t* cr, const Bitmap& image, CGRect rect)
{
    cairo_pattern_t* p = cairo_pattern_create_for_surface(image.surface());
    cairo_matrix_t m;
    // A pattern matrix maps drawing space to image pixels, the reverse of what one might expect. A
    // 200-pixel image in a rectangle 100 wide at x 10 has sx = 2, so x = 60 reads pixel column (60
    // - 10) * 2 = 100. The rectangle must not be empty, which both callers check, and the caller
    // must destroy the returned pattern.
    double sx = image.pixelWidth() / static_cast<double>(rect.size.width);
    double sy = image.pixelHeight() / static_cast<double>(rect.size.height);
    cairo_matrix_init_scale(&m, sx, sy);
    cairo_matrix_translate(&m, -rect.origin.x, -rect.origin.y);
    cairo_pattern_set_matrix(p, &m);
    // Repeats the border pixels outwards, so smooth scaling does not blend the edges with
    // transparency.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // The ratio is 1 when one image pixel covers one device pixel, as with a canvas scale of 2 and
    // sx = 2. Nearest sampling then copies pixels without blurring them.
    bool exact = std::fabs(ctm.xx / sx - 1) < 1e-6 && std::fabs(ctm.yy / sy - 1) < 1e-6;
    cairo_pattern_set_filter(p, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    return p;
}
}  // namespace

Painter::Painter(Canvas& canvas) : canvas_(canvas), cr_(cairo_create(canvas.surface()))
{
    // From here on a unit is a point. The context stays bound to the surface it was created on, so
    // a canvas that reallocates in resize() needs a new painter.
    cairo_scale(cr_, canvas.scale(), canvas.scale());
}

// Open layers are blended first, or their drawing would be lost with the context. The flush then
// makes the pixels current for direct reading, so the canvas must still exist at this point.
Painter::~Painter()
{
    while (!layerAlpha_.empty()) endTransparencyLayer();
    cairo_destroy(cr_);
    cairo_surface_flush(canvas_.surface());
}

void Painter::save() { cairo_save(cr_); }
void Painter::restore() { cairo_restore(cr_); }
void Painter::translate(CGFloat dx, CGFloat dy) { cairo_translate(cr_, dx, dy); }

void Painter::concatTransform(const CGAffineTransform& t, CGPoint anchor)
{
    // A transform that flattens everything (zero scale) would leave Cairo's matrix singular.
    if (t.a * t.d - t.b * t.c == 0) {
        // An empty clip makes later drawing invisible until the caller's restore(), while the
        // matrix stays usable.
        cairo_rectangle(cr_, 0, 0, 0, 0);
        cairo_clip(cr_);
        return;
    }
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    // Cairo applies the last call to a point first, so points are moved relative to the anchor,
    // transformed and moved back. Scaling by 2 about (10, 10) takes (20, 10) to (30, 10) and
    // leaves the anchor in place.
    cairo_translate(cr_, anchor.x, anchor.y);
    cairo_transform(cr_, &m);
    cairo_translate(cr_, -anchor.x, -anchor.y);
}

void Painter::clipToRect(CGRect rect)
{
    rectPath(cr_, rect);
    // Clips intersect with the one in force, so they can only shrink; restore() is the way back to
    // a larger one.
    cairo_clip(cr_);
}

void Painter::clipToRoundedRect(CGRect rect, CGFloat radius)
{
    roundedRectPath(cr_, rect, radius);
    cairo_clip(cr_);
}

CGRect Painter::clipBounds() const
{
    double x0, y0, x1, y1;
    // The extents are in the current coordinates, so the result changes with translate() and
    // concatTransform() as well as with the clip.
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    return CGRectMake(static_cast<CGFloat>(x0), static_cast<CGFloat>(y0), static_cast<CGFloat>(x1 - x0),
                      static_cast<CGFloat>(y1 - y0));
}

void Painter::beginTransparencyLayer(double alpha)
{
    // push_group saves the state; the group is composited once, so overlapping children of a
    // translucent view do not show through each other.
    cairo_push_group(cr_);
    // This stack mirrors Cairo's group stack one for one. A save() made inside a layer must be
    // restored before the layer ends.
    layerAlpha_.push_back(std::clamp(alpha, 0.0, 1.0));
}

void Painter::endTransparencyLayer()
{
    if (layerAlpha_.empty()) return;
    double alpha = layerAlpha_.back();
    layerAlpha_.pop_back();
    // Popping also restores the state saved at the push, so transforms and clips set inside the
    // layer are gone and the group is painted under the outer clip.
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, alpha);
    // Leave no pattern holding the group.
    cairo_set_source_rgb(cr_, 0, 0, 0);
}

void Painter::fillRect(CGRect rect, Color color)
{
    if (color.isClear()) return;
    setColor(cr_, color);
    rectPath(cr_, rect);
    cairo_fill(cr_);
}

void Painter::clearRect(CGRect rect, Color color)
{
    cairo_save(cr_);
    // SOURCE writes the colour and its alpha over the old pixels, so a clear colour erases them
    // where fillRect() would do nothing. The save and restore keep the operator from reaching
    // later drawing.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    setColor(cr_, color);
    rectPath(cr_, rect);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Painter::strokeRect(CGRect rect, Color color, CGFloat lineWidth)
{
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    // Inset by half the line so the stroke lies inside the rectangle, on whole pixels.
    CGRect r = CGRectInset(rect, lineWidth / 2, lineWidth / 2);
    rectPath(cr_, r);
    cairo_stroke(cr_);
}

void Painter::fillRoundedRect(CGRect rect, CGFloat radius, Color color)
{
    setColor(cr_, color);
    roundedRectPath(cr_, rect, radius);
    cairo_fill(cr_);
}

void Painter::strokeRoundedRect(CGRect rect, CGFloat radius, Color color, CGFloat lineWidth)
{
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    // The radius shrinks with the inset, so the line's outer edge has the requested radius. Should
    // it turn negative, roundedRectPath() draws square corners.
    roundedRectPath(cr_, CGRectInset(rect, lineWidth / 2, lineWidth / 2), radius - lineWidth / 2);
    cairo_stroke(cr_);
}

void Painter::fillRectWithVerticalGradient(CGRect rect, Color top, Color bottom)
{
    verticalGradientSource(cr_, rect, top, bottom);
    rectPath(cr_, rect);
    cairo_fill(cr_);
}

void Painter::fillRoundedRectWithVerticalGradient(CGRect rect, CGFloat radius, Color top, Color bottom)
{
    verticalGradientSource(cr_, rect, top, bottom);
    roundedRectPath(cr_, rect, radius);
    cairo_fill(cr_);
}

namespace {
void ellipsePath(cairo_t* cr, CGRect r)
{
    cairo_new_path(cr);
    // The scale turns a unit circle into the ellipse and is undone before any stroke, so the line
    // keeps an even width. The path survives the restore because Cairo does not keep it in the
    // saved state. Both sides must be non-zero, or the matrix would be singular; the callers check
    // that.
    cairo_save(cr);
    cairo_translate(cr, CGRectGetMidX(r), CGRectGetMidY(r));
    cairo_scale(cr, r.size.width / 2, r.size.height / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}
}  // namespace

void Painter::fillEllipse(CGRect rect, Color color)
{
    CGRect r = CGRectStandardize(rect);
    if (CGRectIsEmpty(r)) return;
    ellipsePath(cr_, r);
    setColor(cr_, color);
    cairo_fill(cr_);
}

void Painter::fillEllipseWithVerticalGradient(CGRect rect, Color top, Color bottom)
{
    CGRect r = CGRectStandardize(rect);
    if (CGRectIsEmpty(r)) return;
    ellipsePath(cr_, r);
    verticalGradientSource(cr_, r, top, bottom);
    cairo_fill(cr_);
}

void Painter::strokeEllipse(CGRect rect, Color color, CGFloat lineWidth)
{
    // The inset comes before the empty test, so a line at least as thick as the ellipse draws
    // nothing.
    CGRect r = CGRectInset(CGRectStandardize(rect), lineWidth / 2, lineWidth / 2);
    if (CGRectIsEmpty(r)) return;
    ellipsePath(cr_, r);
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void Painter::line(CGPoint from, CGPoint to, Color color, CGFloat lineWidth)
{
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    cairo_stroke(cr_);
}

void Painter::fillPath(const std::vector<PathElement>& path, Color color)
{
    elementsPath(cr_, path);
    setColor(cr_, color);
    cairo_fill(cr_);
}

void Painter::fillPath(const std::vector<PathElement>& path, const LinearGradient& gradient)
{
    elementsPath(cr_, path);
    gradientSource(cr_, gradient);
    cairo_fill(cr_);
}

void Painter::strokePath(const std::vector<PathElement>& path, Color color, CGFloat lineWidth, LineJoin join)
{
    elementsPath(cr_, path);
    setColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    // Join and cap are put back after the stroke, so line() and the rectangle strokes keep the
    // context's own settings. The line width is set outside the save and stays, but each stroking
    // method sets its own.
    cairo_save(cr_);
    if (join == LineJoin::Round) {
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    } else {
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    }
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void Painter::drawImage(const Bitmap& image, CGRect rect, double alpha)
{
    if (CGRectIsEmpty(rect) || alpha <= 0) return;
    cairo_pattern_t* p = imagePattern(cr_, image, rect);
    cairo_save(cr_);
    cairo_set_source(cr_, p);
    rectPath(cr_, rect);
    cairo_clip(cr_);
    // Painting through a clip, not filling, because cairo_fill has no alpha argument.
    cairo_paint_with_alpha(cr_, std::min(alpha, 1.0));
    cairo_restore(cr_);
    // The restore has already dropped the context's hold on the pattern, so this releases the last
    // reference taken here.
    cairo_pattern_destroy(p);
}

void Painter::fillImageMask(const Bitmap& image, CGRect rect, Color color)
{
    if (CGRectIsEmpty(rect)) return;
    cairo_pattern_t* p = imagePattern(cr_, image, rect);
    cairo_save(cr_);
    rectPath(cr_, rect);
    cairo_clip(cr_);
    setColor(cr_, color);
    // Only the image's alpha counts: the colour is laid down where the image is opaque, and the
    // image's own colours are ignored.
    cairo_mask(cr_, p);
    cairo_restore(cr_);
    cairo_pattern_destroy(p);
}

namespace {
void showLayout(cairo_t* cr, PangoLayout* layout, double x, double y, const Color& color)
{
    // The layout's first baseline falls on a device pixel boundary of the origin we choose, so
    // snap the origin to whole device pixels: glyph stems then stay sharp.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // The origin is taken to device pixels, rounded, and the difference brought back to points. At
    // scale 1.5 with no offset, x = 10.1 is pixel 15.15, which rounds to 15 and moves x to 10.
    double dx = x * ctm.xx + ctm.x0, dy = y * ctm.yy + ctm.y0;
    x += (std::round(dx) - dx) / ctm.xx;
    y += (std::round(dy) - dy) / ctm.yy;
    cairo_save(cr);
    setColor(cr, color);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}
}  // namespace

void Painter::drawText(const std::string& utf8, CGRect rect, const TextStyle& style)
{
    if (utf8.empty() || style.color.isClear()) return;
    TextLayoutRequest request{style.font, std::max<CGFloat>(0, rect.size.width), style.numberOfLines,
                              style.lineBreak, style.alignment};
    double s = canvas_.scale();
    PangoLayout* layout = TextEngine::shared().layout(utf8, request, s);
    // Pango swaps the sides itself for a paragraph that reads right to left: only the others swap.
    if (style.rightToLeft && style.alignment != TextAlignment::Center) {
        PangoLayoutLine* first = pango_layout_get_line_readonly(layout, 0);
        if (!first || first->resolved_dir != PANGO_DIRECTION_RTL) {
            request.alignment = style.alignment == TextAlignment::Left ? TextAlignment::Right : TextAlignment::Left;
            layout = TextEngine::shared().layout(utf8, request, s);
        }
    }
    CGSize size = TextEngine::logicalSize(layout);
    double y = rect.origin.y;
    if (style.centerVertically) y += (rect.size.height - size.height) / 2;
    showLayout(cr_, layout, rect.origin.x, y, style.color);
    if (auto* texts = canvas_.drawnTexts()) {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        double x0 = rect.origin.x + static_cast<double>(logical.x) / PANGO_SCALE;
        double y0 = y + static_cast<double>(logical.y) / PANGO_SCALE;
        double x1 = x0 + static_cast<double>(logical.width) / PANGO_SCALE;
        double y1 = y0 + static_cast<double>(logical.height) / PANGO_SCALE;
        constexpr double slack = 0.5;
        bool overflows = rect.size.width > 0 && (x0 < rect.origin.x - slack || x1 > CGRectGetMaxX(rect) + slack);
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
        // Across only: the lines' logical height holds their leading, which a label sized to
        // its text and its shadow a point above may lose to the clip without losing ink.
        bool clipped = x0 < cx0 - slack || x1 > cx1 + slack;
        cairo_user_to_device(cr_, &x0, &y0);
        cairo_user_to_device(cr_, &x1, &y1);
        texts->push_back({utf8,
                          CGRectMake(static_cast<CGFloat>(std::min(x0, x1) / s), static_cast<CGFloat>(std::min(y0, y1) / s),
                                     static_cast<CGFloat>(std::abs(x1 - x0) / s), static_cast<CGFloat>(std::abs(y1 - y0) / s)),
                          pango_layout_is_ellipsized(layout) || overflows || clipped, canvas_.textSource()});
    }
}

void Painter::drawTextLayout(const TextLayout& layout, CGPoint origin, Color color)
{
    if (layout.text().empty() || color.isClear()) return;
    // The layout is asked for at this canvas's scale, so one TextLayout can be drawn on canvases
    // of different scales.
    showLayout(cr_, layout.layoutForScale(canvas_.scale()), origin.x, origin.y, color);
}
