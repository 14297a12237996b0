#pragma once

// A baseline and the measured work timed in turn, each on its own, so that
// both meet the same machine at the same moment (other work on a shared
// machine moves separate benchmarks apart). Reports the median of each, in
// microseconds, and the ratio of the medians.

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

namespace kz::bench {

class TTurnTimes {
public:
    template <typename Bare, typename Work> void Turn(Bare bare, Work work) {
        const auto start = std::chrono::steady_clock::now();
        bare();
        const auto middle = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        bareTimes.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
        workTimes.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
    }
    // bare_us, tick_us and ratio.
    void Report(benchmark::State& state) {
        if (bareTimes.empty())
            return;
        const double bareMedian = Median(bareTimes);
        const double workMedian = Median(workTimes);
        state.counters["bare_us"] = bareMedian;
        state.counters["tick_us"] = workMedian;
        state.counters["ratio"] = workMedian / bareMedian;
    }

private:
    static double Median(std::vector<double>& times) {
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    }
    std::vector<double> bareTimes, workTimes;
};

} // namespace kz::bench
