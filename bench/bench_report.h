// bench_report.h -- what the ratio benchmarks share: the best time of several rounds and the
// closing verdict line that gives the program's exit code.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>

// Best time of `rounds` runs of step, in seconds: the least disturbed run is the fairest figure.
template <typename Step>
double BestSeconds(int rounds, Step step)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        step();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Prints "<name>: all figures met" or "<name>: a figure was missed"; the exit code to return.
inline int ReportVerdict(const char* name, bool pass)
{
    std::printf("%s: %s\n", name, pass ? "all figures met" : "a figure was missed");
    return pass ? 0 : 1;
}
