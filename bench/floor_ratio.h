// What the drawing benchmarks share: the floor of the memory traffic a
// picture must cost (one fill of the 1,152,008-byte buffer and two copies of
// it), and a reporter that prints each drawing's time as a ratio to it.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "display/pixel_buffer.h"
#include "floor_passes.h"

inline constexpr const char* FloorName = "Floor/fill_copy_out_copy_in";

inline void SetBytes(benchmark::State& state, std::size_t perIteration) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(perIteration));
}

inline constexpr std::size_t BufferBytes = PixelBufferHeaderSize + std::size_t(SurfaceWidth) * SurfaceHeight * BytesPerPixel;

// The physical floor: the three whole-buffer passes the picture must make.
inline void BM_Floor(benchmark::State& state) { RunFloorPasses(state, BufferBytes); }

// Keeps every run's time per iteration so the ratios can follow the table.
// CPU time is used: on a shared machine other processes inflate wall time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                seconds_[name] = run.GetAdjustedCPUTime() / CpuUnitsPerSecond(run);
            else if (run.run_type == Run::RT_Iteration && !medians_.count(name))
                seconds_[name] = run.cpu_accumulated_time / double(run.iterations);
            if (run.run_type == Run::RT_Aggregate) medians_.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // `prefix`: the runs to print; `goal`: the run whose line names the goal.
    void PrintRatios(const std::string& prefix, const std::string& goal, const char* goalText) const {
        const auto floor = seconds_.find(FloorName);
        if (floor == seconds_.end()) return;
        std::printf("\nfloor: %.1f us CPU (one fill and two copies of %zu bytes)\n", floor->second * 1e6, BufferBytes);
        for (const auto& [name, seconds] : seconds_)
            if (name.rfind(prefix, 0) == 0)
                std::printf("ratio: %.2f  %s / floor%s\n", seconds / floor->second, name.c_str(),
                            name == goal || goal == "*" ? goalText : "");
    }

private:
    static double CpuUnitsPerSecond(const Run& run) { return benchmark::GetTimeUnitMultiplier(run.time_unit); }

    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;
};
