// iCalendar files beside the saved-events file, for the benchmarks' 100,000 events: exporting
// them all (written atomically, as a save is) against the store's own write, and importing them
// all into an empty store (every one added through addEvent) against the store's own read.
// The ratios are of wall time: both sides may use the machine's cores as they see fit.

#include "BenchEvents.h"
#include "BenchReporter.h"
#include "ToDoEventICalendar.h"
#include "ToDoEventStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct Files {
    std::string folder;
    NSURL saved = NSURL::fileURLWithPath("/");
    NSURL calendar = NSURL::fileURLWithPath("/");
    std::shared_ptr<ToDoEventStore> store;

    Files()
    {
        folder = (std::filesystem::temp_directory_path() / "mirelda-icsbench-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        saved = NSURL::fileURLWithPath(folder + "/SavedEvents.plist");
        calendar = NSURL::fileURLWithPath(folder + "/events.ics");
        if (!NSPropertyListSerialization::writeToURL(mirelda::bench::benchEvents(), saved, true, nullptr))
            std::abort();
        store = ToDoEventStore::eventStoreFromPlist(saved);
        if (!store || !ToDoEventICalendar::writeEventsToURL(store->dateOrderedEvents(), calendar)) std::abort();
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

Files& files()
{
    static Files made;
    return made;
}

void BM_StoreWrite(benchmark::State& state)
{
    NSURL out = NSURL::fileURLWithPath(files().folder + "/written.plist");
    for (auto _ : state)
        if (!files().store->writeToURL(out)) state.SkipWithError("write failed");
}
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ICalendarExport(benchmark::State& state)
{
    NSURL out = NSURL::fileURLWithPath(files().folder + "/written.ics");
    for (auto _ : state)
        if (!ToDoEventICalendar::writeEventsToURL(files().store->dateOrderedEvents(), out))
            state.SkipWithError("export failed");
    state.counters["file_bytes"] = double(std::filesystem::file_size(out.path()));
}
BENCHMARK(BM_ICalendarExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StoreRead(benchmark::State& state)
{
    for (auto _ : state) {
        auto store = ToDoEventStore::eventStoreFromPlist(files().saved);
        if (!store) state.SkipWithError("read failed");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ICalendarImport(benchmark::State& state)
{
    for (auto _ : state) {
        auto store = std::make_shared<ToDoEventStore>();
        auto result = ToDoEventICalendar::importContentsOfURL(files().calendar, *store);
        if (result.added != std::size_t(mirelda::bench::kEventCount)) state.SkipWithError(result.message.c_str());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ICalendarImport)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public BenchTimesReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("ics-export-vs-store-write", "BM_ICalendarExport", "BM_StoreWrite", 2.0);
        ratio("ics-import-vs-store-read", "BM_ICalendarImport", "BM_StoreRead", 2.0);
    }

private:
    void ratio(const char* label, const char* numerator, const char* denominator, double limit) const
    {
        auto n = realTime(numerator), d = realTime(denominator);
        if (!n || !d || *d <= 0) return;
        std::printf("%s: %.3f (under %.1f: %s)\n", label, *n / *d, limit, *n / *d < limit ? "yes" : "NO");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    files();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
