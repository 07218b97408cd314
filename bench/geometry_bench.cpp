// The general drawing (DrawPicture in a geometry that is not the original
// drawing's): a full raster of set bits at SCALE 1, 2 and 4 in each
// layout, and the frames of grey and colour displays (a 320 x 240 RGB565
// TFT, a 128 x 128 RGB565 OLED, a 256 x 64 GRAY4 OLED) as large as they
// fit, next to the floor of the memory traffic (floor_ratio.h). The goal
// is at most 2 times the floor. Prints each ratio at the end.
// Frame/...: a live frame's picture as the window draws it, over the
// picture before the last one (the two take turns): random 1024-byte frames
// of a 128 x 64 OLED's pages at SCALE 1, 2 and 4.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "display/geometry.h"
#include "picture/picture.h"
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

// Random frames in the words' geometry, redrawn in turns over two paintings
// as the live frames are.
struct FrameCase {
    std::string name;
    Geometry geometry;
    std::vector<std::string> frames;
};

FrameCase OledFrames(int scale) {
    GeometryText words;
    words.Give("POS", "HORZ");
    words.Give("WIDTH", "128");
    words.Give("SCALE", std::to_string(scale));
    std::string refusal;
    const Geometry geometry = *words.Resolve(refusal);
    std::mt19937 random(1);
    FrameCase c{"Frame/oled128x64/scale" + std::to_string(scale), geometry, {}};
    for (int k = 0; k < 16; ++k) {
        std::string frame(1024, '\0');
        for (char& byte : frame) byte = char(random());
        c.frames.push_back(frame);
    }
    return c;
}

const std::vector<FrameCase>& FrameCases() {
    static const std::vector<FrameCase> cases = {OledFrames(1), OledFrames(2), OledFrames(4)};
    return cases;
}

void BM_RedrawFrame(benchmark::State& state, const FrameCase* c) {
    Painting turns[2];
    std::size_t k = 0;
    for (auto _ : state) {
        Painting& over = turns[k % 2];
        over = RedrawPicture(c->frames[k % c->frames.size()], c->geometry, std::move(over));
        benchmark::DoNotOptimize(over.pixels.data());
        ++k;
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const GeometryCase& c : Cases())
        benchmark::RegisterBenchmark(c.name.c_str(), BM_DrawPicture, &c)->Unit(benchmark::kMicrosecond);
    for (const FrameCase& c : FrameCases())
        benchmark::RegisterBenchmark(c.name.c_str(), BM_RedrawFrame, &c)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(FloorName, BM_Floor)->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("Geometry/", "*", "  (goal: at most 2)");
    benchmark::Shutdown();
    return 0;
}
