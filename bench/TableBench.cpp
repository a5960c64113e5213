// A table's costs at 2x: one scrolling frame (the offset moved by 37 points, the newly visible
// rows laid out and drawn) with 100 rows and with 100,000 rows in 365 sections, that frame
// beside a full-screen render, a frame of a glide or a touchpad's scroll (a fractional 2.7
// points) beside it too, and reloadData at both sizes. The ratios at the end must stay under 1.2
// (a frame costs the same however long the list), 1.0 (a scroll redraws only what it reveals,
// fractional or not) and 5 (a reload costs the visible rows and the per-section counts, not the rows).
// For a screen reader counting the rows: a child's role asked for costs the same in the long
// list as in the short one (under 2), naming one out of sight costs a cell made (its ratio to the
// role says how much), and the heap kept once every child of the long list has been asked for is
// the short list's (under 2: only the last few elements are kept).

#include "BenchReporter.h"
#include "Canvas.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UITableView.h"
#include "UIWindow.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Rows spread evenly over the sections, each a subtitle cell with a title and a time.
class BenchSource : public UITableViewDataSource {
public:
    BenchSource(std::size_t rows, std::size_t sections) : rows_(rows), sections_(sections) {}
    std::size_t numberOfSectionsInTableView(UITableView&) override { return sections_; }
    std::size_t numberOfRowsInSection(UITableView&, std::size_t section) override
    {
        return rows_ / sections_ + (section < rows_ % sections_ ? 1 : 0);
    }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPath& ip) override
    {
        static const char* titles[] = {"Buy groceries", "Call the plumber about the kitchen sink", "Pay rent",
                                       "Dentist", "Renew passport", "Write quarterly report", "Water the plants"};
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) cell = UITableViewCell::initWithStyle(UITableViewCellStyleSubtitle, "Cell");
        cell->textLabel()->setText(titles[(ip.row() + ip.section()) % 7]);
        cell->detailTextLabel()->setText(std::to_string(1 + ip.row() % 12) + ":30 PM");
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(UITableView&, std::size_t section) override
    {
        return "Day " + std::to_string(section + 1);
    }

private:
    std::size_t rows_;
    std::size_t sections_;
};

struct Screen {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<BenchSource> source;
};

// A phone screen: a bar, and the table below it.
Screen makeScreen(std::size_t rows, std::size_t sections)
{
    Screen s;
    s.window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 480));
    s.window->setBackgroundColor(UIColor::whiteColor());
    auto bar = UIView::initWithFrame(CGRectMake(0, 0, 320, 44));
    bar->setBackgroundColor(UIColor::navigationBarTintColor());
    auto title = UILabel::initWithFrame(CGRectMake(80, 0, 160, 44));
    title->setText("All Events");
    title->setFont(UIFont::boldSystemFontOfSize(20));
    title->setTextColor(UIColor::whiteColor());
    title->setTextAlignment(UITextAlignmentCenter);
    bar->addSubview(title);
    s.window->addSubview(bar);
    s.source = std::make_shared<BenchSource>(rows, sections);
    s.table = UITableView::initWithFrame(CGRectMake(0, 44, 320, 436));
    s.table->setDataSource(s.source);
    s.window->addSubview(s.table);
    s.window->makeKeyAndVisible();
    s.table->reloadData();
    return s;
}

// Scrolls back and forth by a step over a stretch of the list (far down a long one).
class Stepper {
public:
    explicit Stepper(const UITableView& table, double step = 37) : step_(step)
    {
        double max = table.maximumContentOffset().y;
        low_ = max > 100000 ? max / 2 : 0;
        high_ = std::min(max, low_ + 3000);
        offset_ = low_;
    }
    double next()
    {
        if (offset_ + step_ > high_ || offset_ + step_ < low_) step_ = -step_;
        offset_ += step_;
        return offset_;
    }
    double start() const { return low_; }

private:
    double step_;
    double low_ = 0, high_ = 0, offset_ = 0;
};

void scrollFrame(benchmark::State& state, std::size_t rows, std::size_t sections, double step = 37)
{
    Screen s = makeScreen(rows, sections);
    Canvas canvas(CGSizeMake(320, 480), 2);
    Stepper stepper(*s.table, step);
    s.table->setExactContentOffset(UIScrollOffset{0, stepper.start()});
    s.window->renderInto(canvas);
    for (auto _ : state) {
        s.table->setExactContentOffset(UIScrollOffset{0, stepper.next()});
        s.window->renderInto(canvas);
        benchmark::DoNotOptimize(canvas.data());
    }
}
void BM_ScrollFrame100(benchmark::State& state) { scrollFrame(state, 100, 1); }
void BM_ScrollFrame100000(benchmark::State& state) { scrollFrame(state, 100000, 365); }
BENCHMARK(BM_ScrollFrame100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollFrame100000)->Unit(benchmark::kMicrosecond);
void BM_FractionalScrollFrame100000(benchmark::State& state) { scrollFrame(state, 100000, 365, 2.7); }
BENCHMARK(BM_FractionalScrollFrame100000)->Unit(benchmark::kMicrosecond);

void BM_FullRender(benchmark::State& state)
{
    Screen s = makeScreen(100000, 365);
    Canvas canvas(CGSizeMake(320, 480), 2);
    s.table->setExactContentOffset(UIScrollOffset{0, Stepper(*s.table).start()});
    s.window->renderInto(canvas);
    for (auto _ : state) {
        s.window->invalidateRect(s.window->bounds());
        s.window->renderInto(canvas);
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(BM_FullRender)->Unit(benchmark::kMicrosecond);

void reload(benchmark::State& state, std::size_t rows, std::size_t sections)
{
    Screen s = makeScreen(rows, sections);
    for (auto _ : state) {
        s.table->reloadData();
        benchmark::DoNotOptimize(s.table->numberOfSections());
    }
}
void BM_Reload100(benchmark::State& state) { reload(state, 100, 1); }
void BM_Reload100000(benchmark::State& state) { reload(state, 100000, 365); }
BENCHMARK(BM_Reload100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reload100000)->Unit(benchmark::kMicrosecond);

// A screen reader counting the rows: every child of the list asked for in turn and its role read,
// one child an iteration (all 100,365 of the long list, headers included, round and round), and
// the name of a row out of sight, which needs a cell made.
void everyChildsRole(benchmark::State& state, std::size_t rows, std::size_t sections)
{
    Screen s = makeScreen(rows, sections);
    std::size_t count = *s.table->accessibilityChildCount(), index = 0;
    for (auto _ : state) {
        auto child = s.table->accessibilityChildAtIndex(index);
        benchmark::DoNotOptimize(child->accessibilityRoleAlone());
        index = index + 1 == count ? 0 : index + 1;
    }
}
void BM_ChildRole100(benchmark::State& state) { everyChildsRole(state, 100, 1); }
void BM_ChildRole100000(benchmark::State& state) { everyChildsRole(state, 100000, 365); }
BENCHMARK(BM_ChildRole100);
BENCHMARK(BM_ChildRole100000);

void BM_ChildName100000(benchmark::State& state)
{
    Screen s = makeScreen(100000, 365);
    std::size_t index = 1000;
    for (auto _ : state) {
        auto child = s.table->accessibilityChildAtIndex(index);
        benchmark::DoNotOptimize(child->accessibilityDescription().name);
        index = index + 1 == 100365 ? 1000 : index + 1;
    }
}
BENCHMARK(BM_ChildName100000);

// The heap a list holds once every child has been asked for (and named), beside the heap of the
// list itself: the long list's growth over the short one's (what asking keeps does not grow with
// the rows).
std::size_t heapInUse() { return mallinfo2().uordblks; }
std::size_t heapKeptByAskingEveryChild(std::size_t rows, std::size_t sections)
{
    Screen s = makeScreen(rows, sections);
    std::size_t before = heapInUse();
    for (std::size_t i = 0; i < *s.table->accessibilityChildCount(); ++i)
        benchmark::DoNotOptimize(s.table->accessibilityChildAtIndex(i)->accessibilityDescription().name);
    return heapInUse() - std::min(before, heapInUse());
}

// Prints the runs as usual, then the ratios (of CPU times, which other work on the machine
// disturbs less than wall time), each last on a line of its own.
class RatioReporter : public BenchTimesReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("scroll-frame-100000-vs-100", "BM_ScrollFrame100000", "BM_ScrollFrame100");
        ratio("scroll-frame-vs-full-render", "BM_ScrollFrame100000", "BM_FullRender");
        ratio("fractional-scroll-frame-vs-full-render", "BM_FractionalScrollFrame100000", "BM_FullRender");
        ratio("reload-100000-vs-100", "BM_Reload100000", "BM_Reload100");
        ratio("child-role-100000-vs-100", "BM_ChildRole100000", "BM_ChildRole100");
        ratio("child-name-vs-role", "BM_ChildName100000", "BM_ChildRole100000");
        double kept100 = static_cast<double>(std::max<std::size_t>(1, heapKeptByAskingEveryChild(100, 1)));
        std::printf("heap-kept-asking-every-child-100000-vs-100: %.3f\n",
                    static_cast<double>(heapKeptByAskingEveryChild(100000, 365)) / kept100);
    }

private:
    void ratio(const char* label, const char* numerator, const char* denominator) const
    {
        auto n = cpuTime(numerator), d = cpuTime(denominator);
        if (!n || !d || *d <= 0) return;
        std::printf("%s: %.3f\n", label, *n / *d);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The screen the canvases are drawn for.
    UIScreen::mainScreen().setScale(2);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
