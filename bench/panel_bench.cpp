// The panels' costs, each part alone: an ILI9341's full 320 x 240 RGB565
// frame fed through the packet reader into the controller, an SSD1351's
// 32 x 32 partial update fed, and each glass's picture (Panel::Picture)
// and its painting on the 600 x 480 raster. bench/frames measures them
// together in the real program.
#include <benchmark/benchmark.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "display/pixel_buffer.h"
#include "panel/panel_picture.h"
#include "panel/panel_stream.h"

namespace {

std::vector<std::uint32_t> Noise(int w, int h) {
    std::mt19937 random(5);
    std::vector<std::uint32_t> rgb(std::size_t(w) * h);
    for (std::uint32_t& p : rgb) p = random() & 0xFFFFFF;
    return rgb;
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void Feed(benchmark::State& state, const char* name, int w, int h) {
    const PanelKind& kind = *FindPanel(name);
    Panel panel(kind, {});
    (void)panel.Feed(Bytes(PanelSetupStream(kind, {})));
    const std::string update = PanelPictureStream(kind, {}, panel.Width(), panel.Height(), Noise(panel.Width(), panel.Height()), 0, 0, w, h);
    for (auto _ : state) {
        (void)panel.Feed(Bytes(update));
        benchmark::DoNotOptimize(panel.TakeUpdated());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(update.size()));
}

void Draw(benchmark::State& state, const char* name) {
    const PanelKind& kind = *FindPanel(name);
    Panel panel(kind, {});
    (void)panel.Feed(Bytes(PanelSetupStream(kind, {}) +
                           PanelPictureStream(kind, {}, panel.Width(), panel.Height(), Noise(panel.Width(), panel.Height()))));
    for (auto _ : state) benchmark::DoNotOptimize(panel.Picture());
}

void Paint(benchmark::State& state, const char* name) {
    const PanelKind& kind = *FindPanel(name);
    Panel panel(kind, {});
    (void)panel.Feed(Bytes(PanelSetupStream(kind, {}) +
                           PanelPictureStream(kind, {}, panel.Width(), panel.Height(), Noise(panel.Width(), panel.Height()))));
    const PixelImage picture = panel.Picture();
    Painting over;
    for (auto _ : state) over = RedrawPanelPicture(picture, 0, SurfaceWidth, SurfaceHeight, std::move(over));
}

BENCHMARK_CAPTURE(Feed, Ili9341FullFrame, "ILI9341", 0, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Feed, Ssd1351Partial32, "SSD1351", 32, 32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Draw, Ili9341Picture, "ILI9341")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Draw, Ssd1351Picture, "SSD1351")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Paint, Ili9341OnTheRaster, "ILI9341")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Paint, Ssd1351OnTheRaster, "SSD1351")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
