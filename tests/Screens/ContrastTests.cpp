// Every text the screens draw is readable: each label's and each day header's ink measured against
// what is drawn behind it in the rendered window, at 4.5:1 (3:1 for large text: 24 points, or
// bold from 18.66), as WCAG 2.1 AA asks; the navigation bar's too (its title, prompt, buttons and
// the switcher's segments, on the bar's gloss). Rendered at scale 2, where the glyphs' strokes have
// pixels of full coverage, so the measured ink is the text's own colour.

#include "LaunchedAppFixture.h"
#include "PixelTestSupport.h"

#include "UIControl.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UISegmentedControl.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace mirelda::test;

namespace {

struct Measured {
    std::string text;
    double ratio = 0;
    double needed = 4.5;
    PixelRGBA ink, background;
};

// Which side of the background the text's ink is on: white text on the bar has a dark shadow
// beside it, which is not the text.
enum class Ink { Either, Lighter };
bool lighter(PixelRGBA a, PixelRGBA b)
{
    const PixelRGBA black{0, 0, 0, 255};
    return contrastRatio(a, black) > contrastRatio(b, black);
}

// The background is what the area's top and bottom rows show (the median of each: a highlight's
// gradient differs between them); the ink, the pixel that differs most from both.
PixelRGBA medianOfRow(const Canvas& canvas, int y, int x0, int x1)
{
    std::vector<int> r, g, b;
    for (int x = x0; x < x1; ++x) {
        PixelRGBA p = canvas.pixel(x, y);
        r.push_back(p.r);
        g.push_back(p.g);
        b.push_back(p.b);
    }
    auto median = [](std::vector<int>& v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return static_cast<unsigned char>(v[v.size() / 2]);
    };
    return PixelRGBA{median(r), median(g), median(b), 255};
}

Measured measure(const Canvas& canvas, CGRect area, Ink side = Ink::Either)
{
    double s = canvas.scale();
    int x0 = std::max(0, int(std::ceil(area.origin.x * s))), y0 = std::max(0, int(std::ceil(area.origin.y * s)));
    int x1 = std::min(canvas.pixelWidth(), int(std::floor(CGRectGetMaxX(area) * s)));
    int y1 = std::min(canvas.pixelHeight(), int(std::floor(CGRectGetMaxY(area) * s)));
    Measured m;
    if (x1 - x0 < 2 || y1 - y0 < 3) return m;
    PixelRGBA top = medianOfRow(canvas, y0, x0, x1), bottom = medianOfRow(canvas, y1 - 1, x0, x1);
    m.background = contrastRatio(top, PixelRGBA{255, 255, 255, 255}) < contrastRatio(bottom, PixelRGBA{255, 255, 255, 255}) ? top : bottom;
    for (int y = y0 + 1; y < y1 - 1; ++y)
        for (int x = x0; x < x1; ++x) {
            PixelRGBA p = canvas.pixel(x, y);
            if (side == Ink::Lighter && !(lighter(p, top) && lighter(p, bottom))) continue;
            if (double r = std::min(contrastRatio(p, top), contrastRatio(p, bottom)); r > m.ratio) {
                m.ratio = r;
                m.ink = p;
            }
        }
    return m;
}

bool isLargeText(const UIFont& font)
{
    return font.pointSize() >= 24 || (font.isBold() && font.pointSize() >= 18.66);
}

// The bar's texts, white on its gloss: the title or prompt labels, each enabled button's title
// (the line it is drawn on, between the button's gradient above and below), each segment's.
void collectBar(const Canvas& canvas, const UINavigationBar& bar, std::vector<Measured>& out)
{
    auto add = [&](const std::string& text, CGRect area, double needed) {
        Measured m = measure(canvas, area, Ink::Lighter);
        m.text = "bar " + text;
        m.needed = needed;
        out.push_back(m);
    };
    std::vector<std::shared_ptr<UIView>> views;
    auto gather = [&](auto&& self, const std::shared_ptr<UIView>& view) -> void {
        if (view->isHidden() || view->alpha() < 0.5) return;
        views.push_back(view);
        for (const auto& subview : view->subviews()) self(self, subview);
    };
    for (const auto& subview : bar.subviews()) gather(gather, subview);
    for (const auto& view : views) {
        CGRect frame = HeadlessHarness::frameInWindow(view);
        if (auto label = std::dynamic_pointer_cast<UILabel>(view); label && !label->text().empty()) {
            add(label->text(), frame, label->font() && isLargeText(*label->font()) ? 3 : 4.5);
        } else if (auto segments = std::dynamic_pointer_cast<UISegmentedControl>(view)) {
            for (int i = 0; i < segments->numberOfSegments(); ++i) {
                CGRect part = CGRectInset(segments->rectForSegmentAtIndex(i), 4, 6);
                add(segments->titleForSegmentAtIndex(i).value_or(""), CGRectOffset(part, frame.origin.x, frame.origin.y), 4.5);
            }
        } else if (auto button = std::dynamic_pointer_cast<UIControl>(view); button && button->isEnabled()) {
            // A disabled button's title is dimmed on purpose (and exempt).
            add(button->accessibilityDescription().name, CGRectInset(frame, 8, 6), 4.5);
        }
    }
}

// The labels with text and the day headers that show in the window, each measured.
void collect(const Canvas& canvas, const std::shared_ptr<UIView>& view, double alpha, std::vector<Measured>& out)
{
    if (view->isHidden()) return;
    if (auto bar = std::dynamic_pointer_cast<UINavigationBar>(view)) return collectBar(canvas, *bar, out);
    alpha *= view->alpha();
    if (alpha < 0.5) return;
    CGRect frame = HeadlessHarness::frameInWindow(view);
    if (auto label = std::dynamic_pointer_cast<UILabel>(view); label && !label->text().empty() && frame.size.width >= 4) {
        Measured m = measure(canvas, frame);
        m.text = label->text();
        if (label->font() && isLargeText(*label->font())) m.needed = 3;
        out.push_back(m);
    } else if (view->accessibilityDescription().role == UIAccessibilityRole::Header && !view->accessibilityDescription().name.empty()) {
        Measured m = measure(canvas, frame);
        m.text = "header " + view->accessibilityDescription().name;
        out.push_back(m);
    }
    for (const auto& subview : view->subviews()) collect(canvas, subview, alpha, out);
}

class ContrastTest : public LaunchedAppFixture {
protected:
    // Every text of the window as it is now reaches its ratio; returns how many were measured.
    std::size_t expectReadable(const std::string& screen)
    {
        SCOPED_TRACE(screen);
        auto canvas = harness.render(2);
        std::vector<Measured> measured;
        collect(*canvas, harness.window(), 1, measured);
        for (const auto& m : measured)
            EXPECT_GE(m.ratio, m.needed) << '"' << m.text << "\" ink " << describe(m.ink) << " on " << describe(m.background);
        return measured.size();
    }
};

TEST_F(ContrastTest, EveryTextOfTheListsAndTheEditorIsReadableOnWhatIsDrawnBehindIt)
{
    NSDate now = NSDate::date();
    launchWithEvents({
        {"Water the plants", "Home", now.dateByAddingTimeInterval(3 * 86400), 0.2f},
        {"Renew the passport", "Errands", fixtureDay(0), 0.9f},
        {"Book the dentist", "Health", now.dateByAddingTimeInterval(86400), 0.5f, true},
        {"Return library books", "Errands", fixtureDay(1), 0.5f, true},
        {"Call the plumber", "Home", now.dateByAddingTimeInterval(2 * 86400), 0.6f},
    });
    EXPECT_GE(expectReadable("the categories"), 3u);
    openAllEvents();
    // By date: day headers, normal, overdue, completed rows, and the highlighted one.
    EXPECT_GT(expectReadable("by date"), 10u);
    // The same with a bar button focused: the highlighted row subdued, in its usual colours.
    press(UIKey::Tab);
    EXPECT_GT(expectReadable("by date, a bar button focused"), 10u);
    press(shiftKey(UIKey::Tab));

    auto control = std::dynamic_pointer_cast<UISegmentedControl>(list()->titleView());
    ASSERT_TRUE(control);
    control->setSelectedSegmentIndex(1);
    list()->displayModeSwitcherAction(control);
    harness.finishAnimations();
    // By priority: black titles and their dates, overdue ones in red, the highlighted row in white.
    EXPECT_GE(expectReadable("by priority"), 6u);

    press(controlKey("e"));
    EXPECT_GE(expectReadable("editing mode"), 6u);
    press(controlKey("n"));
    ASSERT_TRUE(editor());
    EXPECT_GT(expectReadable("a new event's editor"), 2u);
}

}  // namespace
