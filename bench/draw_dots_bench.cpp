// DrawDots on the windowless surface, next to the least the same work can
// cost: one fill of the 1,152,008-byte buffer and two copies of it (clear,
// copy out, copy in). Prints DrawDots / floor for each burst at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "display/dots.h"
#include "display/pixel_buffer.h"
#include "display/surface.h"

namespace {

constexpr std::size_t FullBurst = 9000;       // 300 dot columns of 30 bytes
constexpr std::size_t QueueBurst = 20000;     // the whole input queue
constexpr const char* FloorName = "Floor/fill_copy_out_copy_in";

std::string RandomBurst(std::size_t size) {
    std::mt19937 random(20261213);  // fixed, so every run draws the same bytes
    std::uniform_int_distribution<int> byte(0, 255);
    std::string burst(size, '\0');
    for (char& c : burst) c = char(byte(random));
    return burst;
}

struct BurstCase {
    const char* name;
    std::string burst;
    const char* layout;
};

const std::vector<BurstCase>& Cases() {
    static const std::vector<BurstCase> cases = {
        {"DrawDots/random9000/VERT", RandomBurst(FullBurst), "VERT"},
        {"DrawDots/random9000/HORZ", RandomBurst(FullBurst), "HORZ"},
        {"DrawDots/ff9000/VERT", std::string(FullBurst, '\xFF'), "VERT"},
        {"DrawDots/ff9000/HORZ", std::string(FullBurst, '\xFF'), "HORZ"},
        {"DrawDots/random20000/VERT", RandomBurst(QueueBurst), "VERT"},
        {"DrawDots/ff20000/HORZ", std::string(QueueBurst, '\xFF'), "HORZ"},
    };
    return cases;
}

void SetBytes(benchmark::State& state, std::size_t perIteration) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(perIteration));
}

constexpr std::size_t BufferBytes = PixelBufferHeaderSize + std::size_t(SurfaceWidth) * SurfaceHeight * BytesPerPixel;

void BM_DrawDots(benchmark::State& state, const BurstCase* burstCase) {
    for (auto _ : state) {
        DrawDots(burstCase->burst, burstCase->layout);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 3 * BufferBytes);
}

// The physical floor: the three whole-buffer passes the picture must make.
void BM_Floor(benchmark::State& state) {
    std::vector<char> store(BufferBytes), buffer(BufferBytes);
    for (auto _ : state) {
        std::memset(store.data(), 0x5A, store.size());
        benchmark::ClobberMemory();
        std::memcpy(buffer.data(), store.data(), buffer.size());
        benchmark::ClobberMemory();
        std::memcpy(store.data(), buffer.data(), store.size());
        benchmark::DoNotOptimize(store.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, 3 * BufferBytes);
}

// The three surface steps alone, to see where DrawDots spends its time.
void BM_ClearSurface(benchmark::State& state) {
    for (auto _ : state) {
        ClearSurface(BackgroundColour);
        benchmark::ClobberMemory();
    }
    SetBytes(state, BufferBytes);
}

void BM_ReadPixelBuffer(benchmark::State& state) {
    for (auto _ : state) {
        std::string buffer = ReadPixelBuffer();
        benchmark::DoNotOptimize(buffer.data());
    }
    SetBytes(state, BufferBytes);
}

void BM_WritePixelBuffer(benchmark::State& state) {
    const std::string buffer = ReadPixelBuffer();
    for (auto _ : state) {
        WritePixelBuffer(buffer);
        benchmark::ClobberMemory();
    }
    SetBytes(state, BufferBytes);
}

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

    void PrintRatios() const {
        const auto floor = seconds_.find(FloorName);
        if (floor == seconds_.end()) return;
        std::printf("\nfloor: %.1f us CPU (one fill and two copies of %zu bytes)\n", floor->second * 1e6, BufferBytes);
        for (const auto& [name, seconds] : seconds_)
            if (name.rfind("DrawDots/", 0) == 0)
                std::printf("ratio: %.2f  %s / floor%s\n", seconds / floor->second, name.c_str(),
                            name == "DrawDots/ff9000/VERT" ? "  (goal: at most 3)" : "");
    }

private:
    static double CpuUnitsPerSecond(const Run& run) { return benchmark::GetTimeUnitMultiplier(run.time_unit); }

    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    CreateMemorySurface(SurfaceWidth, SurfaceHeight);
    for (const BurstCase& burstCase : Cases())
        benchmark::RegisterBenchmark(burstCase.name, BM_DrawDots, &burstCase)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(FloorName, BM_Floor)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Surface/ClearSurface", BM_ClearSurface)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Surface/ReadPixelBuffer", BM_ReadPixelBuffer)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Surface/WritePixelBuffer", BM_WritePixelBuffer)->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    DestroyCurrentSurface();
    return 0;
}
