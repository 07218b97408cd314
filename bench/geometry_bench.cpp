// The general drawing (DrawPicture in a geometry that is not the original
// drawing's): a full raster of set bits at SCALE 1, 2 and 4 in each
// layout, and the frames of grey and colour displays (a 320 x 240 RGB565
// TFT, a 128 x 128 RGB565 OLED, a 256 x 64 GRAY4 OLED) as large as they
// fit, next to the floor of the memory traffic (floor_ratio.h). The goal
// is at most 2 times the floor. Prints each ratio at the end.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "display/geometry.h"
#include "display/picture.h"
#include "display/pixel_buffer.h"
#include "floor_ratio.h"
#include "words/geometry_words.h"

namespace {

struct GeometryCase {
    std::string name;
    Geometry geometry;
    std::string burst;
};

// The geometry of the words POS=<layout> SCALE=<scale>, and the burst of
// set bits that covers every dot of the raster.
GeometryCase FullRaster(Layout layout, int scale) {
    GeometryText words;
    words.Give("POS", LayoutName(layout));
    words.Give("SCALE", std::to_string(scale));
    std::string refusal;
    const Geometry geometry = *words.Resolve(refusal);
    const auto bytes = BurstBytesFor(geometry, DotsAcross(geometry, SurfaceWidth), DotsDown(geometry, SurfaceHeight));
    return {std::string("Geometry/full/") + LayoutName(layout) + "/scale" + std::to_string(scale), geometry,
            std::string(bytes, '\xFF')};
}

// A frame of random pixels of a width x height display in the format.
GeometryCase Display(const char* format, int width, int height) {
    GeometryText words;
    words.Give("POS", "ROWS");
    words.Give("PIXEL", format);
    words.Give("WIDTH", std::to_string(width));
    std::string refusal;
    const Geometry geometry = *words.Resolve(refusal);
    std::mt19937 random(1);
    std::string frame(BurstBytesFor(geometry, width, height), '\0');
    for (char& byte : frame) byte = char(random());
    return {std::string("Geometry/display/") + format + "/" + std::to_string(width) + "x" + std::to_string(height),
            geometry, frame};
}

const std::vector<GeometryCase>& Cases() {
    static const std::vector<GeometryCase> cases = [] {
        std::vector<GeometryCase> all;
        for (Layout layout : {Layout::Vertical, Layout::Horizontal, Layout::Rows})
            for (int scale : {1, 2, 4}) all.push_back(FullRaster(layout, scale));
        all.push_back(Display("RGB565", 320, 240));
        all.push_back(Display("RGB565", 128, 128));
        all.push_back(Display("GRAY4", 256, 64));
        return all;
    }();
    return cases;
}

void BM_DrawPicture(benchmark::State& state, const GeometryCase* c) {
    for (auto _ : state) {
        std::string picture = DrawPicture(c->burst, c->geometry);
        benchmark::DoNotOptimize(picture.data());
    }
    SetBytes(state, 3 * BufferBytes);
    state.counters["burst_bytes"] = double(c->burst.size());
}

}  // namespace

int main(int argc, char** argv) {
    for (const GeometryCase& c : Cases())
        benchmark::RegisterBenchmark(c.name.c_str(), BM_DrawPicture, &c)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(FloorName, BM_Floor)->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("Geometry/", "*", "  (goal: at most 2)");
    benchmark::Shutdown();
    return 0;
}
