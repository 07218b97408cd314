// What a guess costs (POS=GUESS, the G key): GuessGeometry on bursts of the
// sizes it meets, against drawing the same burst once in its words, so that
// the ratio, measured in one run, says how many pictures' worth a guess is.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "picture/guess.h"
#include "picture/picture.h"
#include "words/geometry_words.h"

namespace {

// A smooth picture with edges: gradients, a disc, bars; in the geometry's
// bytes by its own rule.
std::string Scene(const Geometry& g, std::int64_t width, std::int64_t height) {
    std::string bytes(BurstBytesFor(g, width, height), '\0');
    const PixelFormatRule& rule = RuleOf(g.pixel);
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const std::int64_t dx = x - width / 2, dy = y - height / 2;
            const bool disc = dx * dx + dy * dy < height * height / 9;
            const auto r = std::uint8_t(disc ? 250 : x * 255 / width), gr = std::uint8_t(y * 255 / height),
                       b = std::uint8_t((x / 16) % 2 ? 200 : 40);
            const PixelPlace p = *PixelOfDot(g, x, y);
            if (g.pixel == PixelFormat::Mono) {
                if (disc || (x / 8 + y / 8) % 5 == 0) bytes[p.byte] = char(bytes[p.byte] | (1 << p.shift));
                continue;
            }
            std::uint8_t value[3] = {};
            StorePixelValue(rule, ValueOfColour(rule, r, gr, b), value);
            for (int k = 0; k < p.bytes; ++k) bytes[p.byte + std::uint64_t(k)] = char(value[k]);
        }
    return bytes;
}

Geometry Words(const char* text) {
    GeometryText words;
    std::string all(text);
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find(' ', at), all.size());
        const std::string word = all.substr(at, end - at);
        words.Give(word.substr(0, word.find('=')), word.substr(word.find('=') + 1));
        at = end + 1;
    }
    std::string refusal;
    return *words.Resolve(refusal);
}

struct Burst {
    const char* words;
    std::int64_t width, height;
};
constexpr Burst Bursts[] = {
    {"POS=HORZ WIDTH=128", 128, 64},
    {"POS=ROWS WIDTH=384", 384, 1000},
    {"POS=ROWS WIDTH=320 PIXEL=RGB565", 320, 240},
};

void Guess(benchmark::State& state) {
    const Burst& burst = Bursts[state.range(0)];
    const std::string bytes = Scene(Words(burst.words), burst.width, burst.height);
    for (auto _ : state) benchmark::DoNotOptimize(GuessGeometry(bytes, Geometry{}, 3));
    state.SetLabel(burst.words);
}

void Draw(benchmark::State& state) {
    const Burst& burst = Bursts[state.range(0)];
    const Geometry g = Words(burst.words);
    const std::string bytes = Scene(g, burst.width, burst.height);
    for (auto _ : state) benchmark::DoNotOptimize(DrawPicture(bytes, g));
    state.SetLabel(burst.words);
}

}  // namespace

BENCHMARK(Guess)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Draw)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
