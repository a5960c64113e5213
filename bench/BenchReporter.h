#pragma once
// A console reporter that also keeps each benchmark's time per iteration (single runs, or the
// medians when repetitions are asked for), wall and CPU, so a bench program can print ratios
// after the runs.

#include "BenchBuild.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

// The console reporter of every bench program: coloured only on a terminal, so that a ratio line
// read from a pipe or a file starts with its name, not with an escape code.
class BenchConsoleReporter : public benchmark::ConsoleReporter {
public:
    BenchConsoleReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
};

class BenchTimesReporter : public BenchConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!single && !median) continue;
            realTimes_[run.run_name.function_name] = run.GetAdjustedRealTime();
            cpuTimes_[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }

protected:
    std::optional<double> realTime(const std::string& name) const { return find(realTimes_, name); }
    std::optional<double> cpuTime(const std::string& name) const { return find(cpuTimes_, name); }

private:
    static std::optional<double> find(const std::map<std::string, double>& times, const std::string& name)
    {
        auto it = times.find(name);
        if (it == times.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::string, double> realTimes_;
    std::map<std::string, double> cpuTimes_;
};
