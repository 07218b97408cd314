// Whole capture files through the readers and the player: the first byte
// chooses the bus, its clock mode and D/C wiring, the rest is the file,
// whose form is found from its first bytes as the program does. Whatever
// the file, the changes go forward in time and name only the channels the
// header gave, and the packets the player gives are whole (a tag, a length
// from 1 to 65535, its bytes); memory stays bounded by the reader's limits
// (libFuzzer's -rss_limit_mb catches the rest).
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "capture/capture.h"
#include "capture/player.h"

namespace {

#define HARNESS __attribute__((no_sanitize("coverage")))

HARNESS void Check(bool ok) {
    if (!ok) std::abort();
}

HARNESS void CheckPackets(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        Check(i + 3 <= bytes.size());
        Check(bytes[i] == 'C' || bytes[i] == 'D');
        const std::size_t length = std::uint8_t(bytes[i + 1]) | std::size_t(std::uint8_t(bytes[i + 2])) << 8;
        Check(length >= 1 && i + 3 + length <= bytes.size());
        i += 3 + length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string problem;
    if (auto reader = capture::OpenCapture(std::make_unique<std::istringstream>(file), problem)) {
        Check(!reader->Channels().empty() && reader->Channels().size() <= capture::MaxChannels);
        Check(reader->TicksPerSecond() > 0);
        const std::uint64_t mask = reader->Channels().size() == 64 ? ~0ull : (1ull << reader->Channels().size()) - 1;
        capture::Change change;
        bool first = true;
        std::int64_t last = 0;
        while (reader->Next(change)) {
            Check(first || change.tick >= last);
            Check((change.levels & ~mask) == 0);
            first = false;
            last = change.tick;
        }
    } else {
        Check(!problem.empty());
    }

    capture::BusOptions options;
    const capture::Bus buses[] = {capture::Bus::Spi, capture::Bus::Spi9, capture::Bus::I2c, capture::Bus::Uart};
    options.bus = buses[choice & 3];
    options.cpol = choice >> 2 & 1;
    options.cpha = choice >> 3 & 1;
    if (choice & 0x10) options.cs = options.dc = "NONE";
    options.baud = choice & 0x20 ? 9600 : 115200;
    options.speed = 0;
    options.packets = (choice & 0x40) == 0;
    auto player = capture::CapturePlayer::Open(std::make_unique<std::istringstream>(file), options, problem);
    if (!player) return 0;
    while (const auto piece = player->Next()) {
        Check(!piece->bytes.empty());
        if (options.bus != capture::Bus::Uart && options.packets) CheckPackets(piece->bytes);
    }
    Check(!player->Summary().empty());
    return 0;
}
