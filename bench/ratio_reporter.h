// ratio_reporter.h -- for the benchmarks built on the benchmark library: a console reporter that
// also keeps each benchmark's time per iteration, so a program can print its ratios against their
// targets after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// subject's time over baseline's, or -1 when either did not run.
inline double Ratio(const RatioReporter& reporter, const std::string& subject, const std::string& baseline)
{
    auto s = reporter.times.find(subject);
    auto b = reporter.times.find(baseline);
    if (s == reporter.times.end() || b == reporter.times.end() || b->second <= 0.0) return -1.0;
    return s->second / b->second;
}
