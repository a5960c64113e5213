// The date mode of the event list over 100,000 events spread over a year: the ordered list and
// the day sections built from scratch, as the list screen does after every change of the store,
// beside a plain std::sort of the same due dates (the floor). Prints the ratio at the end;
// the target is a build within 3 times the sort.

#include "BenchReporter.h"
#include "NSCalendar.h"
#include "NSDateAdditions.h"
#include "ToDoEventSectionData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kEvents = 100000;

struct Fixture {
    ToDoEventArray events;
    std::vector<double> dueDates;

    Fixture()
    {
        // A zone with daylight saving, away from UTC, so day boundaries are real work.
        setenv("TZ", "Europe/Berlin", 1);
        std::mt19937_64 random(2026);
        auto calendar = NSCalendar::currentCalendar();
        NSDateComponents start;
        start.setYear(2026);
        start.setMonth(1);
        start.setDay(1);
        NSDate yearStart = *calendar->dateFromComponents(start);
        std::uniform_real_distribution<double> offset(0, 365 * 86400.0);
        std::uniform_real_distribution<float> priority(0.0f, 3.0f);
        events.reserve(kEvents);
        for (std::size_t i = 0; i < kEvents; ++i) {
            // Whole minutes, as the date picker gives them; many events share an instant.
            double seconds = std::floor(offset(random) / 60) * 60;
            auto event = ToDoEvent::initWithTitle("Event " + std::to_string(i), yearStart.dateByAddingTimeInterval(seconds));
            event->setPriority(priority(random));
            events.push_back(event);
            dueDates.push_back(event->dueDate()->timeIntervalSinceReferenceDate());
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_SortDueDates(benchmark::State& state)
{
    const auto& f = fixture();
    for (auto _ : state) {
        std::vector<double> dates = f.dueDates;
        std::sort(dates.begin(), dates.end());
        benchmark::DoNotOptimize(dates.data());
    }
}

void BM_OrderedList(benchmark::State& state)
{
    const auto& f = fixture();
    for (auto _ : state) {
        auto data = ToDoEventSectionData::initWithSourceEvents(f.events);
        benchmark::DoNotOptimize(data->orderedFilteredEvents().data());
    }
}

void BM_DateSections(benchmark::State& state)
{
    const auto& f = fixture();
    std::size_t sections = 0;
    for (auto _ : state) {
        auto data = ToDoEventSectionData::initWithSourceEvents(f.events);
        data->setOrder(ToDoEventOrderByDate);
        data->setGroupIntoSections(true);
        sections = data->countOfSections();
        benchmark::DoNotOptimize(sections);
    }
    state.counters["sections"] = static_cast<double>(sections);
}

// The priority mode over the same events with the priorities a person gives (whole numbers
// 0 to 3) and a quarter of them without a due date: most events tie on priority, and the
// undated ones on the due date too, so titles and identifiers decide among them.
void BM_PriorityListRepeatedPriorities(benchmark::State& state)
{
    const auto& f = fixture();
    static const ToDoEventArray events = [&] {
        ToDoEventArray copies;
        copies.reserve(f.events.size());
        for (std::size_t i = 0; i < f.events.size(); ++i) {
            auto event = f.events[i]->copy();
            event->setPriority(static_cast<float>(i % 4));
            if (i % 4 == 1) event->setDueDate(std::nullopt);
            copies.push_back(event);
        }
        return copies;
    }();
    for (auto _ : state) {
        auto data = ToDoEventSectionData::initWithSourceEvents(events);
        data->setOrder(ToDoEventOrderByPriority);
        benchmark::DoNotOptimize(data->orderedFilteredEvents().data());
    }
}

// What grouping by day costs when every pair is an ICU calendar computation: asking for the hour
// too takes the calendar past its remembered days, so each date is set and read by ICU.
void BM_GroupingWithICUPerPair(benchmark::State& state)
{
    const auto& f = fixture();
    auto data = ToDoEventSectionData::initWithSourceEvents(f.events);
    const auto& ordered = data->orderedFilteredEvents();
    auto calendar = NSCalendar::currentCalendar();
    constexpr unsigned units = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay | NSCalendarUnitHour;
    auto day = [&](const NSDate& d) {
        NSDateComponents c = calendar->components(units, d);
        c.setHour(0);
        return c;
    };
    std::size_t sections = 0;
    for (auto _ : state) {
        sections = ordered.empty() ? 0 : 1;
        for (std::size_t i = 1; i < ordered.size(); ++i)
            if (!day(*ordered[i]->dueDate()).isEqual(day(*ordered[i - 1]->dueDate()))) ++sections;
        benchmark::DoNotOptimize(sections);
    }
    state.counters["sections"] = static_cast<double>(sections);
}

BENCHMARK(BM_SortDueDates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderedList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateSections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriorityListRepeatedPriorities)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupingWithICUPerPair)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration, to print the ratios after the run.
class RatioReporter : public BenchConsoleReporter {
public:
    std::map<std::string, double> millis;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions, the mean stands for the benchmark.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                millis[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& m = reporter.millis;
    if (m.count("BM_SortDueDates") && m.count("BM_DateSections")) {
        double sort = m["BM_SortDueDates"];
        std::printf("\n%zu events over a year (TZ=Europe/Berlin)\n", kEvents);
        std::printf("std::sort of the due dates (floor):        %8.2f ms\n", sort);
        if (m.count("BM_OrderedList"))
            std::printf("ordered list alone:                        %8.2f ms  (%.2fx the sort)\n", m["BM_OrderedList"],
                        m["BM_OrderedList"] / sort);
        std::printf("ordered list and day sections from scratch: %7.2f ms  (%.2fx the sort; target 3x)\n",
                    m["BM_DateSections"], m["BM_DateSections"] / sort);
        if (m.count("BM_PriorityListRepeatedPriorities"))
            std::printf("by priority, whole priorities, a quarter undated: %4.2f ms  (%.2fx the sort)\n",
                        m["BM_PriorityListRepeatedPriorities"], m["BM_PriorityListRepeatedPriorities"] / sort);
        if (m.count("BM_GroupingWithICUPerPair"))
            std::printf("grouping alone, an ICU computation per pair: %6.2f ms  (%.2fx the sort)\n",
                        m["BM_GroupingWithICUPerPair"], m["BM_GroupingWithICUPerPair"] / sort);
    }
    return 0;
}
