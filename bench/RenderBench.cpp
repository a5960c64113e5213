// How long a full phone screen takes to draw at 2x, beside one plain Cairo fill of the same
// surface: a frame must take a small fraction of the 16.7 ms a 60 Hz display allows.

#include "BenchReporter.h"
#include "Canvas.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIWindow.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <string>

namespace {

// A screen like the app's event list: a bar with a title and two buttons, ten rows of two
// texts each over separators, and two rounded-rect buttons.
std::shared_ptr<UIWindow> makeScreen(std::vector<std::shared_ptr<UILabel>>* times = nullptr)
{
    // The parts are stacked without overlap in 480 points of height: the bar takes 0 to 44, the
    // ten rows 44 to 404, and the buttons 420 to 457.
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 480));
    window->setBackgroundColor(UIColor::whiteColor());
    auto bar = UIView::initWithFrame(CGRectMake(0, 0, 320, 44));
    bar->setBackgroundColor(UIColor::navigationBarTintColor());
    window->addSubview(bar);
    auto title = UILabel::initWithFrame(CGRectMake(80, 0, 160, 44));
    title->setText("All Events");
    title->setFont(UIFont::boldSystemFontOfSize(20));
    title->setTextColor(UIColor::whiteColor());
    title->setTextAlignment(UITextAlignmentCenter);
    title->setShadowColor(UIColor::colorWithWhite(0, 0.5));
    bar->addSubview(title);
    for (auto [x, text] : {std::pair<CGFloat, const char*>{5, "Categories"}, {255, "Edit"}}) {
        auto item = UIButton::buttonWithType(UIButtonTypeRoundedRect);
        item->setTitle(text, UIControlStateNormal);
        item->setFrame(CGRectMake(x, 7, 60, 30));
        bar->addSubview(item);
    }
    const char* titles[] = {"Buy groceries", "Call the plumber about the kitchen sink", "Pay rent", "Dentist",
                            "Renew passport", "Write quarterly report", "Water the plants", "Book flights",
                            "Return library books", "Birthday present for Sam"};
    for (int i = 0; i < 10; ++i) {
        // Row i starts at 44 + 36 * i, so row 4 covers 188 to 224 and the last row ends at 404.
        auto row = UIView::initWithFrame(CGRectMake(0, 44 + i * 36, 320, 36));
        row->setBackgroundColor(UIColor::whiteColor());
        row->setOpaque(true);
        auto t = UILabel::initWithFrame(CGRectMake(10, 0, 210, 35));
        t->setText(titles[i]);
        t->setFont(UIFont::boldSystemFontOfSize(17));
        t->setTextColor(i == 2 ? UIColor::redColor() : UIColor::blackColor());
        auto d = UILabel::initWithFrame(CGRectMake(230, 0, 80, 35));
        d->setText(std::to_string(8 + i) + ":30 AM");
        d->setFont(UIFont::systemFontOfSize(14));
        d->setTextColor(UIColor::colorWithWhite(0.35, 1));
        d->setTextAlignment(UITextAlignmentRight);
        // Fills the row's last point, which the two labels leave free by being 35 high in a row of
        // 36.
        auto separator = UIView::initWithFrame(CGRectMake(0, 35, 320, 1));
        separator->setBackgroundColor(UIColor::separatorColor());
        row->addSubview(t);
        row->addSubview(d);
        row->addSubview(separator);
        window->addSubview(row);
        // Hands out the labels that are in the window, in row order, so a caller can change one
        // later and have the change show in the next render.
        if (times) times->push_back(d);
    }
    for (auto [x, text] : {std::pair<CGFloat, const char*>{20, "Cancel"}, {170, "Save"}}) {
        auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
        button->setTitle(text, UIControlStateNormal);
        button->setFrame(CGRectMake(x, 420, 130, 37));
        window->addSubview(button);
    }
    window->makeKeyAndVisible();
    return window;
}

void BM_RenderFullScreen2x(benchmark::State& state)
{
    auto window = makeScreen();
    Canvas canvas(CGSizeMake(320, 480), 2);
    // The first drawing of the screen happens before the loop, so one-time work in it is not
    // counted.
    window->renderInto(canvas);
    for (auto _ : state) {
        // Marks the whole window as changed. renderInto draws what has been invalidated, so
        // without this the later passes would not measure a full screen.
        window->invalidateRect(window->bounds());
        window->renderInto(canvas);
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(BM_RenderFullScreen2x)->Unit(benchmark::kMicrosecond);

// One row's time changes: only its rect is drawn again.
void BM_RenderOneChangedRow2x(benchmark::State& state)
{
    std::vector<std::shared_ptr<UILabel>> times;
    auto window = makeScreen(&times);
    Canvas canvas(CGSizeMake(320, 480), 2);
    // Draws everything once, so that inside the loop only the changed label is left to draw.
    window->renderInto(canvas);
    int i = 0;
    for (auto _ : state) {
        // The two texts alternate, so each pass makes a real change: the first sets "9:46 PM" over
        // the row's starting text, the second "9:45 PM", and so on.
        times[4]->setText((i++ & 1) ? "9:45 PM" : "9:46 PM");
        window->renderInto(canvas);
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(BM_RenderOneChangedRow2x)->Unit(benchmark::kMicrosecond);

void BM_CairoFill2x(benchmark::State& state)
{
    Canvas canvas(CGSizeMake(320, 480), 2);
    for (auto _ : state) {
        // The context is created and destroyed in each pass, so its small cost is part of the
        // fill's time.
        cairo_t* cr = cairo_create(canvas.surface());
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Has Cairo finish any pending drawing on the surface, so that the fill is complete within
        // the timed pass.
        cairo_surface_flush(canvas.surface());
        benchmark::DoNotOptimize(canvas.data());
    }
}
// The same unit as the two render benchmarks, which the ratios in Finalize depend on, since they
// divide the reported numbers directly.
BENCHMARK(BM_CairoFill2x)->Unit(benchmark::kMicrosecond);

// Prints the runs as usual, then the ratios to the plain fill.
class RatioReporter : public BenchTimesReporter {
public:
    // Runs once all the benchmarks have been reported, when the base class holds their times:
    // single runs, or medians if repetitions were asked for.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto fill = realTime("BM_CairoFill2x");
        // The fill is the divisor of every line, so without it, for instance when a filter leaves
        // it out, no ratio is printed.
        if (!fill || *fill <= 0) return;
        for (const char* name : {"BM_RenderFullScreen2x", "BM_RenderOneChangedRow2x"}) {
            auto time = realTime(name);
            // A render benchmark that did not run is passed over, and the other still gets its
            // line.
            if (!time) continue;
            // 16700 is the 16.7 ms frame in microseconds. A render of 835 us beside a fill of 167
            // us prints as 5.0 x the fill and 5.00% of a frame.
            std::printf("%s: %.1f us = %.1f x one Cairo fill (%.1f us), %.2f%% of a 16.7 ms frame\n", name, *time,
                        *time / *fill, *fill, *time / 16700 * 100);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Has to outlive the run below, which feeds it the results and then calls its Finalize.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
