// A capture played as a source's bytes: the file read and decoded as it
// goes, the bytes handed out in pieces, each with the time it is due.
//   CapturePiece    the bytes, and when since the start they are due (µs, after SPEED)
//   CapturePlayer   Open (the file, its bus, its channels), Next, Summary
//   PacketTag*      the tags of the D/C packet stream
// A bus that carries D/C (SPI, SPI9, I2C) gives the panels' packet stream:
// each packet a tag byte, 'C' (commands) or 'D' (data), its length (1 to
// 65535, two bytes, little-endian), then its bytes; or, with `packets`
// false, its data bytes alone. UART gives its bytes as they came, as a
// serial port would. A piece with no byte to give (commands alone, packets
// off) is not given.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/bus.h"
#include "capture/capture.h"

namespace capture {

inline constexpr std::uint8_t PacketTagCommand = 'C';
inline constexpr std::uint8_t PacketTagData = 'D';
// A piece holds at most this many decoded bytes.
inline constexpr std::size_t MaxPieceBytes = 64 * 1024;

struct CapturePiece {
    std::uint64_t atUs = 0;
    std::string bytes;
    // The capture's own time of its first and last decoded byte (since the
    // capture's first change), whatever SPEED.
    std::int64_t firstNs = 0, lastNs = 0;
};

// The decoded bytes as packets, consecutive bytes of one kind in one packet.
std::string PacketsOf(const std::vector<Decoded>& bytes);

class CapturePlayer {
public:
    // The player over the stream, its header read and its channels found;
    // nothing, with `problem` set, when it is no capture or lacks a channel.
    static std::unique_ptr<CapturePlayer> Open(std::unique_ptr<std::istream> in, const BusOptions& options,
                                               std::string& problem);
    // The next piece; nothing at the end.
    std::optional<CapturePiece> Next();
    // The same, reading at most `changes` changes of the capture (what it
    // reads is taken off): nothing also when they ran out first (Ended()
    // tells), for a caller that may not wait (the Windows loop's pumps).
    std::optional<CapturePiece> Next(std::size_t& changes);
    bool Ended() const { return ended_ && pending_.empty(); }
    // The line said at the end: the bytes, the pieces and the faults found.
    std::string Summary() const;
    const CaptureReader& Reader() const { return *reader_; }
    const BusDecoder& Decoder() const { return *decoder_; }

private:
    CapturePlayer() = default;
    CapturePiece PieceOf(const std::vector<Decoded>& bytes);
    std::optional<CapturePiece> NextPiece(std::size_t& changes);
    std::unique_ptr<CaptureReader> reader_;
    std::unique_ptr<BusDecoder> decoder_;
    BusOptions options_;
    std::vector<Decoded> pending_;
    std::int64_t firstTick_ = 0, idleTicks_ = 1;
    bool first_ = true, ended_ = false;
    std::uint64_t bytes_ = 0, pieces_ = 0;
};

}  // namespace capture
