// A display panel as its controller shows it (PANEL=name): the public face
// of the panel room. Bytes of the packet stream go in; the glass comes out.
//
//   (panel_kinds.h)          the panels' table, the options and the writer of a
//                            pixel, which the controllers share
//   Panel                    one controller over a run
//     Feed, Quiet              the stream's bytes; the line quiet for GAP
//     TakeUpdated              whether an update came: a packet that changed
//                              what it shows, once its memory write is complete
//     Holding, Settle          a change held for a write still filling its
//                              window; made an update (the line went quiet)
//     Picture                  the glass as lit, turned by ROTATE
//     WriterAt                 the inspector's answer for a picture pixel
//     UnknownText              the unknown commands, counted and named
//     UnknownNote              for the inspector: how many, the newest and its offset
//   CheckPanelOptions        why options cannot be used, or nothing
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/pixel_image.h"
#include "panel/packets.h"
#include "panel/panel_kinds.h"

namespace panel { class Controller; }

class Panel {
public:
    Panel(const PanelKind& kind, const PanelOptions& options);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Why this panel cannot be shown (the glass beyond the RAM); empty when it can.
    const std::string& Error() const { return error_; }

    // `packetEnd`, when given, is called as each packet ends (for a picture
    // an update: serialdots-render --frames).
    std::optional<FramingError> Feed(std::span<const std::uint8_t> bytes, const std::function<void()>& packetEnd = {});
    void Quiet() {
        reader_.Quiet();
        Settle();
    }
    // A change a packet made is an update once the memory write that made it
    // has filled its window (a TFT's frame comes in several packets), or at
    // the next packet that is no such write's, or when the line goes quiet:
    // a frame is one update, not one a packet.
    bool TakeUpdated() { return std::exchange(updated_, false); }
    bool Holding() const { return held_; }
    void Settle() {
        if (held_) held_ = false, updated_ = true;
    }
    // A memory write still filling its window (Controller::MidWrite).
    bool MidWrite() const;
    std::uint64_t BytesRead() const { return reader_.Offset(); }
    // The stream offset just past the last packet that ended.
    std::uint64_t PacketEndOffset() const { return packetEnd_; }

    // The picture's size: the glass, turned by ROTATE.
    int Width() const;
    int Height() const;
    PixelImage Picture() const;
    PanelWriter WriterAt(int x, int y) const;
    std::string UnknownText() const;
    // "[3 unknown commands, the newest 0x38 at byte 11]"; empty when none came.
    std::string UnknownNote() const;

private:
    const PanelKind& kind_;
    PanelOptions options_;
    std::string error_;
    std::unique_ptr<panel::Controller> live_;
    PacketReader reader_;
    bool held_ = false, updated_ = false;
    std::uint64_t packetEnd_ = 0;
    // For each glass pixel, the display position that shows it.
    std::vector<std::int32_t> glassX_, glassY_;
    bool nativeInverted_ = false, nativeBgr_ = false;
    // The RAM cell each picture pixel shows (-1: dark), for the state it was
    // worked out in: a picture then costs no call into the controller.
    mutable std::vector<std::int32_t> shownCells_;
    mutable std::optional<std::uint64_t> shownVersion_;

    std::int64_t CellOfGlass(int gx, int gy) const;
};

// A panel's orientation text (PanelKind::orientation) as packets.
std::string OrientationPackets(const PanelKind& kind, int glassHeight);

// The words' check: nothing when the options fit the panel, else the reason.
std::optional<std::string> CheckPanelOptions(const PanelKind& kind, const PanelOptions& options);
