// Every panel controller driven by random packets. The first byte chooses
// the panel, the second its rotation and how the rest is read: either as the
// raw stream (framing errors, resyncs) or as chunks made into well-formed
// packets, so the controllers' commands are reached:
//   chunk: h (bit 7: data, bits 0-6: n; n = 0: the line goes quiet and the
//   picture is drawn), then n bytes.
// Holds: no crash, no read or write outside RAM (the sanitizers), the
// picture the glass's size, memory bounded (the RAM is the panel's alone and
// the reader keeps no payload: -rss_limit_mb in fuzz/run).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "panel/panel.h"

namespace {

void Look(Panel& panel) {
    const PixelImage picture = panel.Picture();
    if (picture.width != panel.Width() || picture.height != panel.Height() ||
        picture.pixels.size() != std::size_t(picture.width * picture.height))
        std::abort();
    (void)panel.WriterAt(picture.width / 2, picture.height / 2);
    (void)panel.UnknownText();
    (void)panel.UnknownNote();
    (void)panel.MidWrite();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto panels = Panels();
    const PanelKind& kind = panels[data[0] % panels.size()];
    PanelOptions options;
    options.rotate = (data[1] & 3) * 90;
    Panel panel(kind, options);
    if (!panel.Error().empty()) std::abort();  // every panel's own glass fits its RAM
    const std::span<const std::uint8_t> rest(data + 2, size - 2);
    if (data[1] & 0x80) {
        // The raw stream, in reads of a size the stream's bytes choose.
        for (std::size_t at = 0; at < rest.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rest[at] % 61, rest.size() - at);
            (void)panel.Feed(rest.subspan(at, n));
            at += n;
            if (rest[at - 1] == 0xFF) panel.Quiet();
        }
        Look(panel);
        return 0;
    }
    std::string stream;
    int looks = 0;  // a picture costs the whole glass: a few are enough
    for (std::size_t at = 0; at < rest.size();) {
        const std::uint8_t h = rest[at++];
        const std::size_t n = std::min<std::size_t>(h & 0x7F, rest.size() - at);
        if (n == 0) {
            const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
            (void)panel.Feed(bytes);
            stream.clear();
            panel.Quiet();
            if (++looks <= 4) Look(panel);
            continue;
        }
        AppendPackets(stream, h & 0x80 ? PacketTag::Data : PacketTag::Command, rest.subspan(at, n));
        at += n;
    }
    (void)panel.Feed(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
    Look(panel);
    return 0;
}
