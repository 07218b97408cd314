// The packet stream a driver sends when PANEL is given (BUS=PACKETS): each
// packet is a tag byte, 'C' (0x43) for command bytes or 'D' (0x44) for data
// bytes, its length as two bytes little-endian (1 to 65535), then that many
// bytes. The reader works in steps over whatever reads deliver, so a packet
// may be split anywhere; it keeps no payload, only where it is in a packet.
//
// A byte where a tag (or a non-zero length) should stand is a framing
// error: the reader says so once, with the stream offset, and drops every
// byte until Quiet() says the line has been quiet (the run's GAP); then it
// expects a tag again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

enum class PacketTag : std::uint8_t { Command = 0x43, Data = 0x44 };

struct FramingError {
    std::uint64_t offset = 0;  // of the byte that broke the framing
    std::uint8_t byte = 0;
};

class PacketReader {
public:
    // Called with each run of payload bytes as it arrives, with the stream
    // offset of its first byte and whether the run ends its packet; a packet
    // may come in several runs.
    using Sink = std::function<void(PacketTag, std::span<const std::uint8_t>, std::uint64_t offset, bool ends)>;

    // Feeds the next bytes of the stream. Returns the framing error found in
    // them, if one was (at most one until the next Quiet()).
    std::optional<FramingError> Feed(std::span<const std::uint8_t> bytes, const Sink& sink);
    // The line has been quiet for GAP: a skip after a framing error ends.
    void Quiet();

    bool Skipping() const { return step_ == Step::Skipping; }
    std::uint64_t Offset() const { return offset_; }
    std::uint64_t Packets() const { return packets_; }

private:
    enum class Step { Tag, LengthLow, LengthHigh, Payload, Skipping };
    Step step_ = Step::Tag;
    PacketTag tag_ = PacketTag::Command;
    std::uint32_t remaining_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t packets_ = 0;
};

// "framing error at byte 123 (0x41): skipped until the line is quiet"
std::string FramingErrorText(const FramingError& error);

// The packets for a run of command or data bytes, split at 65535 bytes:
// what a driver's write-command and write-data functions send.
void AppendPackets(std::string& out, PacketTag tag, std::span<const std::uint8_t> bytes);
