#pragma once

// A step timed beside its floor (the least the same work can cost here) in every iteration, and
// reported as medians: on a shared machine a few runs wait for the CPU far longer than the rest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs `measured` and then `floor` once an iteration, each giving its seconds (negative when it
// failed), and reports "<name>_ms", "floor_ms" and "ratio". False, with the benchmark skipped
// for `failure`, when a run failed.
inline bool measureAgainstFloor(benchmark::State& state, const std::string& name,
                                const std::function<double()>& measured,
                                const std::function<double()>& floor, const char* failure) {
    std::vector<double> measuredTimes;
    std::vector<double> floorTimes;
    for (auto _ : state) {
        const double measuredSeconds = measured();
        const double floorSeconds = floor();
        if (measuredSeconds < 0 || floorSeconds < 0) {
            state.SkipWithError(failure);
            return false;
        }
        state.SetIterationTime(measuredSeconds);
        measuredTimes.push_back(measuredSeconds);
        floorTimes.push_back(floorSeconds);
    }
    const double measuredMedian = median(measuredTimes);
    const double floorMedian = median(floorTimes);
    state.counters[name + "_ms"] = measuredMedian * 1000;
    state.counters["floor_ms"] = floorMedian * 1000;
    state.counters["ratio"] = measuredMedian / floorMedian;
    return true;
}
