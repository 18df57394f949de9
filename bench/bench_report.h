// bench_report.h -- what the ratio benchmarks share: the best time of several rounds (of one step,
// or of a step and its baseline in turns) and the closing verdict line that gives the program's
// exit code.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>

// Seconds that one run of step takes.
template <typename Step>
double SecondsOf(Step& step)
{
    auto start = std::chrono::steady_clock::now();
    step();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Best time of `rounds` runs of step, in seconds: the least disturbed run is the fairest figure.
template <typename Step>
double BestSeconds(int rounds, Step step)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i)
        best = std::min(best, SecondsOf(step));
    return best;
}

struct BestPair {
    double first = 1e9;
    double second = 1e9;
};

// Best times of two steps run in turns, round by round, so that a figure and its baseline see
// the machine as it is in the same stretch of the run.
template <typename First, typename Second>
BestPair BestSecondsInTurns(int rounds, First first, Second second)
{
    BestPair best;
    for (int i = 0; i < rounds; ++i) {
        best.first = std::min(best.first, SecondsOf(first));
        best.second = std::min(best.second, SecondsOf(second));
    }
    return best;
}

// Prints "<name>: all figures met" or "<name>: a figure was missed"; the exit code to return.
inline int ReportVerdict(const char* name, bool pass)
{
    std::printf("%s: %s\n", name, pass ? "all figures met" : "a figure was missed");
    return pass ? 0 : 1;
}
