// DrawDots, the original drawing's whole picture, next to the least the
// same work once cost on a surface: one fill of the 1,152,008-byte buffer and
// two copies of it (clear, copy out, copy in). Prints DrawDots / floor for
// each burst at the end.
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
#include "floor_ratio.h"

namespace {

constexpr std::size_t FullBurst = 9000;       // 300 dot columns of 30 bytes
constexpr std::size_t QueueBurst = 20000;     // the whole input queue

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

void BM_DrawDots(benchmark::State& state, const BurstCase* burstCase) {
    for (auto _ : state) {
        std::string picture = DrawDots(burstCase->burst, burstCase->layout);
        benchmark::DoNotOptimize(picture.data());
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
    reporter.PrintRatios("DrawDots/", "DrawDots/ff9000/VERT", "  (goal: at most 3)");
    benchmark::Shutdown();
    DestroyCurrentSurface();
    return 0;
}
