// The app's own costs with a saved file of 100,000 events, each beside the part of it that cannot
// be avoided, printed as ratios after the runs:
// - launch to the root screen's first drawn frame, against reading the store alone (under 1.3);
// - opening "All Events" (the push, the list's section data, its first frame), against building
//   that section data alone (under 2);
// - one scrolling frame of that list, against a full-screen render (under 1.0);
// - the main thread's part of saving a change (the change taken in, the snapshot handed to the
//   writer), as a fraction of a 60 Hz frame (under 0.25);
// - the whole save on the writer thread, against the store writing itself (under 1.2);
// - a keystroke in the list's find field, to its frame, as a fraction of a 60 Hz frame (under 1.0),
//   and the first one, which keys every event for finding;
// and the resident memory once the list is open, beside the file's size.

#include "BenchReporter.h"
#include "CategoriesViewController.h"
#include "HeadlessHarness.h"
#include "MireldaAppDelegate.h"
#include "UIApplication.h"
#include "NSProcessInfo.h"
#include "NSRunLoop.h"
#include "ToDoEventSaver.h"
#include "ToDoEventSectionData.h"
#include "ToDoEventStore.h"
#include "ToDoListViewController.h"
#include "UINavigationController.h"
#include "UIWindow.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kEvents = 100000;

// A documents folder holding a saved file of kEvents events over three years, in 20 categories.
std::string prepareSavedFile()
{
    // The measuring child reuses its parent's file.
    if (std::filesystem::exists(MireldaAppDelegate::savedEventsURL().path()) && std::getenv("MIRELDA_APPBENCH_CHILD"))
        return MireldaAppDelegate::savedEventsURL().path();
    std::string home = (std::filesystem::temp_directory_path() / "mirelda-appbench-XXXXXX").string();
    if (!mkdtemp(home.data())) std::abort();
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    // No sync account either: a benchmark never reaches a server.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    std::filesystem::create_directories(home + "/mirelda");
    ToDoEventSet events;
    for (int i = 0; i < kEvents; ++i) {
        auto event = ToDoEvent::initWithTitle("Event number " + std::to_string(i),
                                              NSDate::dateWithTimeIntervalSince1970(1798000000.0 + 947.0 * i));
        event->setCategory("Category " + std::to_string(i % 20));
        event->setPriority(float(i % 4) + 0.5f);
        event->setCompleted(i % 3 == 0);
        events.insert(event);
    }
    auto store = std::make_shared<ToDoEventStore>();
    store->setEvents(events);
    if (!store->writeToURL(MireldaAppDelegate::savedEventsURL())) std::abort();
    return MireldaAppDelegate::savedEventsURL().path();
}

const std::string& savedFile()
{
    static const std::string path = prepareSavedFile();
    return path;
}

std::unique_ptr<HeadlessHarness> launchedApp()
{
    auto harness = std::make_unique<HeadlessHarness>(CGSizeMake(320, 480));
    if (!harness->launchWithMainNib()) std::abort();
    return harness;
}

std::shared_ptr<UINavigationController> navigationOf(const HeadlessHarness& harness)
{
    auto delegate = std::dynamic_pointer_cast<MireldaAppDelegate>(harness.application()->delegate());
    return delegate ? delegate->navigationController() : nullptr;
}

void BM_ReadStore(benchmark::State& state)
{
    NSURL url = NSURL::fileURLWithPath(savedFile());
    for (auto _ : state) {
        auto store = ToDoEventStore::eventStoreFromPlist(url);
        benchmark::DoNotOptimize(store.get());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadStore)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LaunchToFirstFrame(benchmark::State& state)
{
    savedFile();
    for (auto _ : state) {
        auto harness = launchedApp();
        auto frame = harness->render(2);
        benchmark::DoNotOptimize(frame->data());
        state.PauseTiming();
        frame.reset();
        harness.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildSectionData(benchmark::State& state)
{
    auto store = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(savedFile()));
    ToDoEventArray events(store->events().begin(), store->events().end());
    for (auto _ : state) {
        auto data = ToDoEventSectionData::initWithSourceEvents(events);
        data->setOrder(ToDoEventOrderByDate);
        data->setGroupIntoSections(true);
        data->setHideCompletedEvents(false);
        benchmark::DoNotOptimize(data->countOfSections());
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildSectionData)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenAllEvents(benchmark::State& state)
{
    auto harness = launchedApp();
    auto navigation = navigationOf(*harness);
    auto categories = std::dynamic_pointer_cast<CategoriesViewController>(navigation->topViewController());
    for (auto _ : state) {
        categories->didSelectRowAtIndexPath(*categories->tableView(), NSIndexPath(0, 0));
        auto frame = harness->render(2);
        benchmark::DoNotOptimize(frame->data());
        state.PauseTiming();
        frame.reset();
        harness->finishAnimations();
        navigation->popViewControllerAnimated(false);
        harness->finishAnimations();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAllEvents)->Unit(benchmark::kMillisecond)->Iterations(10);

// The open list, drawn into one canvas as the window host does.
struct OpenList {
    std::unique_ptr<HeadlessHarness> harness = launchedApp();
    std::shared_ptr<UITableView> table;
    std::unique_ptr<Canvas> canvas = std::make_unique<Canvas>(CGSizeMake(320, 480), 2);
    OpenList()
    {
        auto navigation = navigationOf(*harness);
        auto categories = std::dynamic_pointer_cast<CategoriesViewController>(navigation->topViewController());
        categories->didSelectRowAtIndexPath(*categories->tableView(), NSIndexPath(0, 0));
        harness->finishAnimations();
        table = std::dynamic_pointer_cast<ToDoListViewController>(navigation->topViewController())->tableView();
        table->setExactContentOffset(UIScrollOffset{0, table->maximumContentOffset().y / 2});
        harness->window()->renderInto(*canvas);
    }
};

void BM_ListScrollFrame(benchmark::State& state)
{
    OpenList list;
    double start = list.table->exactContentOffset().y, step = 37;
    int steps = 0;
    for (auto _ : state) {
        if (++steps % 80 == 0) step = -step;  // back and forth over a stretch far down the list
        list.table->setExactContentOffset(UIScrollOffset{0, start += step});
        list.harness->window()->renderInto(*list.canvas);
        benchmark::DoNotOptimize(list.canvas->data());
    }
}
BENCHMARK(BM_ListScrollFrame)->Unit(benchmark::kMicrosecond);

void BM_ListFullRender(benchmark::State& state)
{
    OpenList list;
    for (auto _ : state) {
        list.harness->window()->invalidateRect(list.harness->window()->bounds());
        list.harness->window()->renderInto(*list.canvas);
        benchmark::DoNotOptimize(list.canvas->data());
    }
}
BENCHMARK(BM_ListFullRender)->Unit(benchmark::kMicrosecond);

// One keystroke in the open list's find field, to the frame that shows the list it narrows to:
// in turn a letter typed ("ev" after "e", every event still found) and taken back, the
// worst case (nothing left out, all 100,000 events and their day sections rebuilt).
void BM_FindKeystroke(benchmark::State& state)
{
    OpenList list;
    auto screen = std::dynamic_pointer_cast<ToDoListViewController>(navigationOf(*list.harness)->topViewController());
    screen->showFind();
    list.harness->typeText("e");
    list.harness->window()->renderInto(*list.canvas);
    bool typed = false;
    for (auto _ : state) {
        if (typed)
            list.harness->pressKey(UIKey::Backspace);
        else
            list.harness->typeText("v");
        typed = !typed;
        list.harness->window()->renderInto(*list.canvas);
        benchmark::DoNotOptimize(list.canvas->data());
    }
    state.counters["shown"] = static_cast<double>(screen->tableView()->numberOfSections());
}
BENCHMARK(BM_FindKeystroke)->Unit(benchmark::kMillisecond);

// The find's first letter, typed into the focused list: the field shown, every event's title and
// category keyed for finding (once per list), the list narrowed and drawn.
void BM_FindFirstKeystroke(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<OpenList>();
        state.ResumeTiming();
        list->harness->pressKey(UIKey::Character, "e");
        list->harness->typeText("e");
        list->harness->window()->renderInto(*list->canvas);
        benchmark::DoNotOptimize(list->canvas->data());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FindFirstKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3);

// The loaded store and a saver writing to a file of its own beside the saved one.
struct SavingStore {
    SavingStore()
    {
        store = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(savedFile()));
        if (!store) std::abort();
        saver = ToDoEventSaver::saverForStore(store, target);
    }
    // An editor's save of one event: out of the store, changed, back in.
    void change()
    {
        auto event = *store->events().begin();
        store->removeEvent(event);
        event->setTitle(event->title() == "Changed" ? "Changed again" : "Changed");
        store->addEvent(event);
    }
    NSURL target = NSURL::fileURLWithPath(savedFile() + ".bench");
    std::shared_ptr<ToDoEventStore> store;
    std::shared_ptr<ToDoEventSaver> saver;
};

// What the main thread spends on a save: the change taken in and, when the save's timer fires,
// the snapshot handed over. The write itself runs on the writer thread, outside the timing.
void BM_AutosaveMainThread(benchmark::State& state)
{
    SavingStore saving;
    for (auto _ : state) {
        saving.change();
        NSRunLoop::mainRunLoop().fireDueTimers(NSProcessInfo::systemUptime() + ToDoEventSaver::kSaveDelay + 1);
        state.PauseTiming();
        saving.saver->waitUntilIdle();
        state.ResumeTiming();
    }
    NSRunLoop::mainRunLoop().invalidateAllTimers();
}
// The main thread's own CPU time: on a loaded machine its wall time also counts other processes.
BENCHMARK(BM_AutosaveMainThread)->Unit(benchmark::kMicrosecond)->Iterations(20);

// The whole save of a change, start to end on disk, as the writer thread runs it.
void BM_AutosaveWrite(benchmark::State& state)
{
    SavingStore saving;
    for (auto _ : state) {
        saving.change();
        if (!saving.saver->saveNow()) std::abort();
    }
    NSRunLoop::mainRunLoop().invalidateAllTimers();
}
BENCHMARK(BM_AutosaveWrite)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

// The store writing itself, as the termination save did before changes were saved as they came.
void BM_StoreWrite(benchmark::State& state)
{
    SavingStore saving;
    for (auto _ : state) {
        saving.change();
        if (!saving.store->writeToURL(saving.target)) std::abort();
    }
    NSRunLoop::mainRunLoop().invalidateAllTimers();
}
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

class RatioReporter : public BenchTimesReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("launch-to-first-frame-vs-store-read", "BM_LaunchToFirstFrame", "BM_ReadStore", 1.3);
        ratio("open-all-events-vs-section-data", "BM_OpenAllEvents", "BM_BuildSectionData", 2.0);
        ratio("list-scroll-frame-vs-full-render", "BM_ListScrollFrame", "BM_ListFullRender", 1.0);
        if (auto keystroke = cpuTime("BM_FindKeystroke"))
            std::printf("find-keystroke-100000-vs-frame: %.3f (under 1.0: %s)\n", *keystroke / (1e3 / 60),
                        *keystroke / (1e3 / 60) < 1.0 ? "yes" : "NO");
        if (auto first = cpuTime("BM_FindFirstKeystroke"))
            std::printf("find-first-keystroke-100000-vs-frame: %.3f\n", *first / (1e3 / 60));
        // Each last on a line of its own.
        if (auto main = cpuTime("BM_AutosaveMainThread"))
            std::printf("autosave-main-thread-vs-frame: %.3f\n", *main / (1e6 / 60));
        auto write = realTime("BM_AutosaveWrite"), storeWrite = realTime("BM_StoreWrite");
        if (write && storeWrite && *storeWrite > 0)
            std::printf("autosave-write-vs-store-write: %.3f\n", *write / *storeWrite);
    }

private:
    void ratio(const char* label, const char* numerator, const char* denominator, double limit) const
    {
        auto n = cpuTime(numerator), d = cpuTime(denominator);
        if (!n || !d || *d <= 0) return;
        std::printf("%s: %.3f (under %.1f: %s)\n", label, *n / *d, limit, *n / *d < limit ? "yes" : "NO");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // The memory is measured in a process of its own that does nothing else: this one's heap
    // keeps the pages of the runs.
    if (argc == 2 && std::string(argv[1]) == "--measure-memory") {
        OpenList list;
        std::printf("resident-after-opening-all-events: %.1f MB (saved file %.1f MB, %d events)\n",
                    residentKilobytes() / 1024.0, std::filesystem::file_size(savedFile()) / 1048576.0, kEvents);
        return 0;
    }
    std::string file = savedFile();  // made before the runs, and its folder named in XDG_DATA_HOME
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    setenv("MIRELDA_APPBENCH_CHILD", "1", 1);
    if (std::system(("'" + self + "' --measure-memory").c_str()) != 0) std::printf("the memory was not measured\n");
    std::filesystem::remove_all(std::filesystem::path(file).parent_path().parent_path());
    return 0;
}
