#pragma once
// Drawing into a Canvas in points: the canvas's scale is applied once, at the root, so every
// line, image and glyph is rasterised at the device's pixel size.

#include "Bitmap.h"
#include "CGGeometry.h"
#include "Canvas.h"
#include "Color.h"
#include "Font.h"
#include "TextLayout.h"

#include <string>
#include <vector>

typedef struct _cairo cairo_t;

struct TextStyle {
    Font font;
    Color color{0, 0, 0, 1};
    TextAlignment alignment = TextAlignment::Left;
    LineBreak lineBreak = LineBreak::TailTruncation;
    int numberOfLines = 1;  // 0: as many as fit
    bool centerVertically = true;  // as a label draws: the text block centred in the rect
    // Left is where a paragraph starts: the left, or the right for a text that reads right to
    // left. For an interface laid out right to left the sides swap for every text: left (start)
    // is the right, right the left.
    bool rightToLeft = false;
};

// A path as a list of commands, in current coordinates. MoveTo and LineTo go to point; CurveTo
// is a cubic Bezier to point through control1 and control2; ArcTo is the arc of the circle about
// point with radius from startAngle to endAngle (radians; with y pointing down, growing angles
// turn clockwise on screen, and counterclockwise turns the other way), joined to the current
// point by a line; Close closes the current figure. Made with the helpers below or as
// {PathCommand::LineTo, point}.
enum class PathCommand { MoveTo, LineTo, CurveTo, ArcTo, Close };
struct PathElement {
    PathCommand command;
    CGPoint point{};
    CGPoint control1{};
    CGPoint control2{};
    double radius = 0;
    double startAngle = 0;
    double endAngle = 0;
    bool counterclockwise = false;

    static PathElement moveTo(CGPoint p) { return {PathCommand::MoveTo, p}; }
    static PathElement lineTo(CGPoint p) { return {PathCommand::LineTo, p}; }
    static PathElement curveTo(CGPoint control1, CGPoint control2, CGPoint end)
    {
        return {PathCommand::CurveTo, end, control1, control2};
    }
    static PathElement arcTo(CGPoint centre, double radius, double startAngle, double endAngle,
                             bool counterclockwise = false)
    {
        return {PathCommand::ArcTo, centre, {}, {}, radius, startAngle, endAngle, counterclockwise};
    }
    static PathElement close() { return {PathCommand::Close}; }
};

// A linear gradient from start (startColor) to end (endColor), in current coordinates; beyond
// its ends the end colours extend.
struct LinearGradient {
    CGPoint start;
    CGPoint end;
    Color startColor;
    Color endColor;
};

// How a stroke turns at the corners of a path.
enum class LineJoin { Round, Miter };

class Painter {
public:
    explicit Painter(Canvas& canvas);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    Canvas& canvas() { return canvas_; }
    double scale() const { return canvas_.scale(); }

    void save();
    void restore();
    void translate(CGFloat dx, CGFloat dy);
    // What follows is drawn under the transform, applied about the anchor (in current
    // coordinates): a view turned or scaled about its centre.
    void concatTransform(const CGAffineTransform& transform, CGPoint anchor = CGPointZero);
    // Intersects the clip with the rectangle (in current coordinates).
    void clipToRect(CGRect rect);
    void clipToRoundedRect(CGRect rect, CGFloat radius);
    // The clip in current coordinates; what falls outside cannot show.
    CGRect clipBounds() const;
    // Everything drawn until the matching end is composited at once with alpha (view alpha).
    void beginTransparencyLayer(double alpha);
    void endTransparencyLayer();

    void fillRect(CGRect rect, Color color);
    // Replaces the pixels (no blending): the background under a redraw.
    void clearRect(CGRect rect, Color color = Color::clear());
    void strokeRect(CGRect rect, Color color, CGFloat lineWidth = 1);
    void fillRoundedRect(CGRect rect, CGFloat radius, Color color);
    void strokeRoundedRect(CGRect rect, CGFloat radius, Color color, CGFloat lineWidth = 1);
    // A vertical linear gradient from top to bottom colour.
    void fillRectWithVerticalGradient(CGRect rect, Color top, Color bottom);
    void fillRoundedRectWithVerticalGradient(CGRect rect, CGFloat radius, Color top, Color bottom);
    void fillEllipse(CGRect rect, Color color);
    void fillEllipseWithVerticalGradient(CGRect rect, Color top, Color bottom);
    void strokeEllipse(CGRect rect, Color color, CGFloat lineWidth = 1);
    void line(CGPoint from, CGPoint to, Color color, CGFloat lineWidth = 1);
    void fillPath(const std::vector<PathElement>& path, Color color);
    void fillPath(const std::vector<PathElement>& path, const LinearGradient& gradient);
    // Round joins and caps unless asked otherwise.
    void strokePath(const std::vector<PathElement>& path, Color color, CGFloat lineWidth = 1,
                    LineJoin join = LineJoin::Round);

    // Scaled into rect with good filtering; alpha multiplies the image's own.
    void drawImage(const Bitmap& image, CGRect rect, double alpha = 1);
    // The image's shape filled with colour (a highlighted image's dark overlay, a tinted glyph).
    void fillImageMask(const Bitmap& image, CGRect rect, Color color);

    // Lays the text out in rect (wrapped to its width when more than one line is allowed,
    // truncated as the style says) and draws it.
    void drawText(const std::string& utf8, CGRect rect, const TextStyle& style);
    // A laid-out text with its top-left at origin (snapped to device pixels, as drawText does).
    void drawTextLayout(const TextLayout& layout, CGPoint origin, Color color);

private:
    Canvas& canvas_;
    cairo_t* cr_;
    std::vector<double> layerAlpha_;
};

// Restores the painter's state when it goes out of scope.
class PainterStateSaver {
public:
    explicit PainterStateSaver(Painter& painter) : painter_(painter) { painter_.save(); }
    ~PainterStateSaver() { painter_.restore(); }
    PainterStateSaver(const PainterStateSaver&) = delete;
    PainterStateSaver& operator=(const PainterStateSaver&) = delete;

private:
    Painter& painter_;
};
