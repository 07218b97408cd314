// The printer page: decoding and drawing a 576 x 2000-dot receipt (a
// dithered logo as GS v 0, text, ESC * bands; about 150 KB of stream) into
// its whole page buffer, as serialdots-render does, next to the floor of
// that buffer: a new buffer of its 576 x 2000 x 4 bytes, filled once. Prints the time ratio
// and the peak of heap memory the drawing holds, against the buffer's size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "display/escpos.h"
#include "display/escpos_images.h"
#include "display/pixel_buffer.h"
#include "floor_passes.h"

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

constexpr int PageWidth = 576, PageRows = 2000;
constexpr std::size_t PageBytes = PixelBufferHeaderSize + std::size_t(PageWidth) * PageRows * BytesPerPixel;

// A bright-to-dark gradient under a 4 x 4 ordered dither: short runs of
// dots everywhere, as a photo logo prints.
std::string DitheredRaster(int rows) {
    static constexpr int Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const int perRow = PageWidth / 8;
    std::string stream = escpos::RasterImageHeader(0, perRow, rows);
    for (int y = 0; y < rows; ++y)
        for (int b = 0; b < perRow; ++b) {
            int byte = 0;
            for (int k = 0; k < 8; ++k) {
                const int x = 8 * b + k, level = (x * 16 / PageWidth + y * 16 / rows) / 2;
                if (level > Bayer[y % 4][x % 4]) byte |= 0x80 >> k;
            }
            stream += char(byte);
        }
    return stream;
}

std::string Receipt() {
    std::string stream = {escpos::ESC, '@', escpos::ESC, 'a', 1};
    stream += DitheredRaster(1850);
    stream += "SERIALDOTS CAFE\n1 x Espresso  2.40\n";
    stream += std::string{escpos::ESC, 'a', 0, escpos::ESC, '3', 24};
    for (int band = 0; band < 4; ++band) {
        stream += escpos::ColumnImageHeader(33, PageWidth);
        for (int column = 0; column < PageWidth; ++column) stream += std::string(3, char(column % 3 ? 0xFF : 0x00));
        stream += escpos::LF;
    }
    return stream;
}

Geometry PageGeometry() {
    Geometry g;
    g.layout = Layout::EscPos;
    g.exact = false;
    g.width = PageWidth;
    g.bits = BitOrder::MsbFirst;
    g.scale = 1;
    return g;
}

double pageSeconds = 0, floorSeconds = 0;
std::size_t pagePeak = 0;

void BM_ReceiptPage(benchmark::State& state) {
    const std::string stream = Receipt();
    const Geometry geometry = PageGeometry();
    std::int64_t height = 0;
    for (auto _ : state) {
        const std::size_t before = heapNow;
        heapPeak = heapNow;
        const EscPosPage page = PrintEscPos(stream, geometry, 1 << 20);
        std::string buffer = EscPosPixelBuffer(page, geometry);
        benchmark::DoNotOptimize(buffer.data());
        height = page.height;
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
    benchmark::RegisterBenchmark("EscPos/receipt_576x2000", BM_ReceiptPage)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Parts/decode_only", [](benchmark::State& state) {
        const std::string stream = Receipt();
        for (auto _ : state) benchmark::DoNotOptimize(PrintEscPos(stream, PageGeometry(), 1 << 20).height);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Floor/new_page_buffer_filled", BM_Floor)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Floor/fill_copy_out_copy_in", BM_FloorThreePasses)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (floorSeconds > 0)
        std::printf("\nfloor: %.1f us CPU (a new %zu-byte page buffer, filled once)\n"
                    "ratio: %.2f  receipt page / floor  (goal: at most 3)\n",
                    floorSeconds * 1e6, PageBytes, pageSeconds / floorSeconds);
    if (threePassSeconds > 0)
        std::printf("floor: %.1f us CPU (one fill and two copies of the page buffer, as the other benchmarks)\n"
                    "ratio: %.2f  receipt page / that floor\n",
                    threePassSeconds * 1e6, pageSeconds / threePassSeconds);
    std::printf("heap: peak %zu bytes while drawing, %.2f x the page buffer\n", pagePeak,
                double(pagePeak) / double(PageBytes));
    benchmark::Shutdown();
    return 0;
}
