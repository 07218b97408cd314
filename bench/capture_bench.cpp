// Decoding a capture: a sigrok session of 4 channels (CLK, MOSI, CS, DC)
// at 10 MHz carrying SPI at 2.5 MHz, one second of it, in chunks of 4 MiB
// as sigrok writes them, stored or deflated (stb's compressor, as the
// session's zip would hold them), through the player at SPEED=0. The
// figure: samples a second (items_per_second).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "capture/player.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

void Le16(std::string& out, std::uint32_t v) { out += char(v & 0xFF), out += char(v >> 8 & 0xFF); }
void Le32(std::string& out, std::uint32_t v) { Le16(out, v & 0xFFFF), Le16(out, v >> 16); }

struct Entry {
    std::string name, data;
    std::uint32_t size;
    bool deflated;
};

std::string Zip(const std::vector<Entry>& entries) {
    std::string zip, dir;
    for (const Entry& e : entries) {
        const std::uint32_t offset = std::uint32_t(zip.size());
        const std::uint16_t method = e.deflated ? 8 : 0;
        Le32(zip, 0x04034b50), Le16(zip, 20), Le16(zip, 0), Le16(zip, method), Le32(zip, 0), Le32(zip, 0);
        Le32(zip, std::uint32_t(e.data.size())), Le32(zip, e.size), Le16(zip, std::uint16_t(e.name.size())), Le16(zip, 0);
        zip += e.name + e.data;
        Le32(dir, 0x02014b50), Le16(dir, 20), Le16(dir, 20), Le16(dir, 0), Le16(dir, method), Le32(dir, 0), Le32(dir, 0);
        Le32(dir, std::uint32_t(e.data.size())), Le32(dir, e.size), Le16(dir, std::uint16_t(e.name.size()));
        Le16(dir, 0), Le16(dir, 0), Le16(dir, 0), Le16(dir, 0), Le32(dir, 0), Le32(dir, offset);
        dir += e.name;
    }
    const std::uint32_t start = std::uint32_t(zip.size());
    zip += dir;
    Le32(zip, 0x06054b50), Le16(zip, 0), Le16(zip, 0), Le16(zip, std::uint16_t(entries.size()));
    Le16(zip, std::uint16_t(entries.size())), Le32(zip, std::uint32_t(dir.size())), Le32(zip, start), Le16(zip, 0);
    return zip;
}

// One second at 10 MHz: SPI mode 0 with a 4-sample clock, CS low for 64
// bytes then high for 16 samples, D/C low for the first byte of each run.
std::string Session(bool deflated, std::size_t samples) {
    std::string all;
    all.reserve(samples);
    std::uint8_t value = 0x5A;
    while (all.size() < samples) {
        for (int byte = 0; byte < 64; ++byte, value = std::uint8_t(value * 13 + 7)) {
            const std::uint8_t dc = byte == 0 ? 0 : 8;
            for (int bit = 7; bit >= 0; --bit) {
                const std::uint8_t mosi = std::uint8_t((value >> bit & 1) << 1);
                all += char(mosi | dc), all += char(mosi | dc), all += char(mosi | dc | 1), all += char(mosi | dc | 1);
            }
        }
        all.append(16, char(4 | 8));
    }
    all.resize(samples);
    std::vector<Entry> entries = {{"version", "2", 1, false},
                                  {"metadata",
                                   "[device 1]\ncapturefile=logic-1\ntotal probes=4\nsamplerate=10 MHz\nprobe1=CLK\n"
                                   "probe2=MOSI\nprobe3=CS\nprobe4=DC\nunitsize=1\n",
                                   0, false}};
    entries[1].size = std::uint32_t(entries[1].data.size());
    const std::size_t chunk = 4u << 20;
    for (std::size_t at = 0, n = 1; at < all.size(); at += chunk, ++n) {
        const std::string part = all.substr(at, chunk);
        Entry e{"logic-1-" + std::to_string(n), part, std::uint32_t(part.size()), deflated};
        if (deflated) {
            int length = 0;
            unsigned char* z = stbi_zlib_compress(reinterpret_cast<unsigned char*>(const_cast<char*>(part.data())),
                                                  int(part.size()), &length, 5);
            // A zip holds the raw deflate stream: no zlib header, no checksum.
            e.data.assign(reinterpret_cast<char*>(z) + 2, std::size_t(length) - 6);
            STBIW_FREE(z);
        }
        entries.push_back(std::move(e));
    }
    return Zip(entries);
}

void DecodeSession(benchmark::State& state) {
    const std::size_t samples = 10'000'000;
    const std::string session = Session(state.range(0) != 0, samples);
    capture::BusOptions spi;
    spi.bus = capture::Bus::Spi;
    spi.speed = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        std::string problem;
        auto player = capture::CapturePlayer::Open(std::make_unique<std::istringstream>(session), spi, problem);
        if (!player) {
            state.SkipWithError(problem.c_str());
            return;
        }
        while (const auto piece = player->Next()) bytes += piece->bytes.size();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(std::int64_t(state.iterations() * samples));
    state.counters["file_MB"] = double(session.size()) / 1e6;
    // What one pass gave, packets included: a check that it decoded at all.
    state.counters["out_bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(DecodeSession)->ArgName("deflated")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
