// The printer page: decoding and drawing a 576 x 3000-dot receipt (text in
// three sizes, 20 barcodes, 4 QR codes drawn by the printer, a dithered logo
// and a second image as GS v 0) into its whole page buffer, as
// serialdots-render does, next to the floor the other drawing benchmarks
// use: one fill and two copies of a buffer of the page's size (goal: at most
// 3 times that). Also prints the ratio to a single fill of a fresh buffer
// and the peak of heap memory the drawing holds, against the buffer's size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "display/pixel_buffer.h"
#include "floor_passes.h"
#include "printer/roll_picture.h"
#include "receipt_stream.h"

// ------------------------------------------------ heap use, counted here

namespace {
std::size_t heapNow = 0, heapPeak = 0;
}

// The replacements are plain malloc and free, which GCC's inlining cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    heapNow += malloc_usable_size(p);
    if (heapNow > heapPeak) heapPeak = heapNow;
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    heapNow -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace receipt_stream;

constexpr int PageRows = 3000;
constexpr std::size_t PageBytes = PixelBufferHeaderSize + std::size_t(PageWidth) * PageRows * BytesPerPixel;

double pageSeconds = 0, floorSeconds = 0;
std::size_t pagePeak = 0;

void BM_ReceiptPage(benchmark::State& state) {
    const std::string stream = Receipt();
    const Geometry geometry = PageGeometry();
    std::int64_t height = 0;
    for (auto _ : state) {
        const std::size_t before = heapNow;
        heapPeak = heapNow;
        EscPosPrinter printer(geometry.width);
        printer.Feed(stream);
        std::string buffer = EscPosRowsPixelBuffer(printer.Rows(0, printer.Height()), geometry);
        benchmark::DoNotOptimize(buffer.data());
        height = printer.Height();
        pagePeak = std::max(pagePeak, heapPeak - before);
    }
    state.counters["stream_bytes"] = double(stream.size());
    state.counters["page_rows"] = double(height);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(PageBytes));
}

// The floor: a new page buffer with every pixel written once. It is fresh
// memory each time, as the page's is: a buffer of this size comes from the
// kernel, whose page faults and zeroing are part of any drawing's cost.
void BM_Floor(benchmark::State& state) {
    for (auto _ : state) {
        std::string buffer(PageBytes, '\x5A');
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(PageBytes));
}

// The floor the other drawing benchmarks use, at the page's size: one fill
// and two copies of buffers that are already there.
double threePassSeconds = 0;
void BM_FloorThreePasses(benchmark::State& state) { RunFloorPasses(state, PageBytes); }

// CPU time per iteration of each run (the median with repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && run.run_type != Run::RT_Iteration) continue;
            const double seconds = median ? run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit)
                                          : run.cpu_accumulated_time / double(run.iterations);
            const std::string name = run.run_name.str();
            if (name.rfind("EscPos/", 0) == 0) pageSeconds = seconds;
            if (name.rfind("Floor/new_page", 0) == 0) floorSeconds = seconds;
            if (name.rfind("Floor/fill_copy", 0) == 0) threePassSeconds = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("EscPos/receipt_576x3000", BM_ReceiptPage)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Parts/decode_only", [](benchmark::State& state) {
        const std::string stream = Receipt();
        for (auto _ : state) {
            EscPosPrinter printer(PageWidth);
            printer.Feed(stream);
            benchmark::DoNotOptimize(printer.Height());
        }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Floor/new_page_buffer_filled", BM_Floor)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Floor/fill_copy_out_copy_in", BM_FloorThreePasses)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (threePassSeconds > 0)
        std::printf("\nfloor: %.1f us CPU (one fill and two copies of the %zu-byte page buffer)\n"
                    "ratio: %.2f  receipt page / floor  (goal: at most 3)\n",
                    threePassSeconds * 1e6, PageBytes, pageSeconds / threePassSeconds);
    if (floorSeconds > 0)
        std::printf("single fill of a new page buffer: %.1f us CPU; ratio %.2f\n", floorSeconds * 1e6,
                    pageSeconds / floorSeconds);
    std::printf("heap: peak %zu bytes while drawing, %.2f x the page buffer\n", pagePeak,
                double(pagePeak) / double(PageBytes));
    benchmark::Shutdown();
    return 0;
}
