// Reading and writing a saved-events file of 100,000 events: through the store (file to store,
// store to file), at the property-list value level, and, in the same run, libplist's own bare
// XML parse and write of the same file. Prints the ratios at the end: the store's whole read
// should take no longer than libplist's bare parse, the store's write no longer than its bare write.

#include "BenchReporter.h"
#include "BenchEvents.h"
#include "NSPropertyListSerialization.h"
#include "ToDoEvent.h"
#include "ToDoEventStore.h"

#include <benchmark/benchmark.h>
#ifdef MIRELDA_HAVE_LIBPLIST
#include <plist/plist.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using mirelda::bench::kEventCount;

struct Fixture {
    std::string folder;
    std::string savedPath;  // read by the read benchmarks
    std::string writePath;  // replaced by the write benchmarks
    std::string bytes;

    Fixture()
    {
        char pattern[] = "/tmp/mirelda-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        folder = pattern;
        savedPath = folder + "/SavedEvents.plist";
        writePath = folder + "/Written.plist";
        NSPropertyListArray events = mirelda::bench::benchEvents();
        if (!NSPropertyListSerialization::writeToURL(events, NSURL::fileURLWithPath(savedPath), true)) std::abort();
        std::ifstream in(savedPath, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        bytes = contents.str();
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void StoreRead(benchmark::State& state)
{
    NSURL url = NSURL::fileURLWithPath(fixture().savedPath);
    for (auto _ : state) {
        auto store = ToDoEventStore::eventStoreFromPlist(url);
        if (!store || store->events().size() != kEventCount) state.SkipWithError("store did not read");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void ValueRead(benchmark::State& state)
{
    NSURL url = NSURL::fileURLWithPath(fixture().savedPath);
    for (auto _ : state) {
        auto array = NSPropertyListSerialization::arrayWithContentsOfURL(url);
        if (!array || array->size() != kEventCount) state.SkipWithError("file did not read");
        state.PauseTiming();
        array.reset();
        state.ResumeTiming();
    }
}

void StoreWrite(benchmark::State& state)
{
    auto store = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(fixture().savedPath));
    NSURL url = NSURL::fileURLWithPath(fixture().writePath);
    for (auto _ : state)
        if (!store->writeToURL(url)) state.SkipWithError("store did not write");
}

void ValueWrite(benchmark::State& state)
{
    auto array = NSPropertyListSerialization::arrayWithContentsOfURL(NSURL::fileURLWithPath(fixture().savedPath));
    NSURL url = NSURL::fileURLWithPath(fixture().writePath);
    for (auto _ : state)
        if (!NSPropertyListSerialization::writeToURL(*array, url, true)) state.SkipWithError("file did not write");
}

// The in-memory half of the write, without the file and its flushes to disk.
void ValueSerialise(benchmark::State& state)
{
    auto value = NSPropertyListSerialization::propertyListWithData(fixture().bytes);
    for (auto _ : state) benchmark::DoNotOptimize(NSPropertyListSerialization::dataWithPropertyList(*value));
}

#ifdef MIRELDA_HAVE_LIBPLIST
void LibplistParse(benchmark::State& state)
{
    const std::string& bytes = fixture().bytes;
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        if (!root || plist_array_get_size(root) != kEventCount) state.SkipWithError("libplist did not parse");
        state.PauseTiming();
        plist_free(root);
        state.ResumeTiming();
    }
}

void LibplistWrite(benchmark::State& state)
{
    const std::string& bytes = fixture().bytes;
    plist_t root = nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    for (auto _ : state) {
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        benchmark::DoNotOptimize(xml);
        state.PauseTiming();
        plist_to_xml_free(xml);
        state.ResumeTiming();
    }
    plist_free(root);
}
#endif

// Keeps each benchmark's mean time per iteration for the ratios.
class RatioReporter : public BenchConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
    }
};

}  // namespace

BENCHMARK(StoreRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(ValueRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(StoreWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(ValueWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(ValueSerialise)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
#ifdef MIRELDA_HAVE_LIBPLIST
BENCHMARK(LibplistParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(LibplistWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
#endif

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("saved-events file: %d events, %zu bytes\n", kEventCount, fixture().bytes.size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* theirs, const char* what) {
        if (!reporter.seconds.count(ours) || !reporter.seconds.count(theirs)) return;
        std::printf("%-52s %6.2f  (%s %.1f ms / %s %.1f ms)\n", what, reporter.seconds[ours] / reporter.seconds[theirs],
                    ours, reporter.seconds[ours] * 1e3, theirs, reporter.seconds[theirs] * 1e3);
    };
    std::printf("\nratios (below 1.00: faster than libplist)\n");
    ratio("StoreRead", "LibplistParse", "read, file to store / libplist bare parse");
    ratio("ValueRead", "LibplistParse", "read, file to values / libplist bare parse");
    ratio("StoreWrite", "LibplistWrite", "write, store to file on disk / libplist bare write");
    ratio("ValueWrite", "LibplistWrite", "write, values to file on disk / libplist bare write");
    ratio("ValueSerialise", "LibplistWrite", "write, values to memory / libplist bare write");
    benchmark::Shutdown();
    return 0;
}
