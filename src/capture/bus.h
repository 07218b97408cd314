// Decoding a capture's wires into the bytes a device received.
//   Bus, BusOptions  BUS=, the channels named (CLK=, MOSI=, CS=, DC=, SCL=,
//                    SDA=, TX=), CPOL=, CPHA=, ADDR=, BAUD, SPEED=
//   Decoded          a byte with its capture time and D/C (true: data)
//   Faults           what the wires did wrong: cut bytes, NAKs, frame errors, false starts
//   BusDecoder       changes in, bytes out (Take), faults counted
//   MakeDecoder      the decoder for a capture's channels, or why it cannot be
//   BusName          "SPI", for the sentences
//   UsualNames       the names a role's channel is found by
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"

namespace capture {

enum class Bus { None, Spi, Spi9, I2c, Uart };

struct BusOptions {
    Bus bus = Bus::None;
    // A channel's name as the words gave it; empty: found by its usual
    // names. CS and DC take NONE: the wire is not there (always selected;
    // every byte data).
    std::string clk, mosi, cs, dc, scl, sda, tx;
    int cpol = 0, cpha = 0;
    int address = -1;  // I2C: the 7-bit address kept; -1: the first that acknowledges
    std::int32_t baud = 115200;
    double speed = 1;  // 0: as fast as it decodes
    // SPI, SPI9, I2C: the D/C packets (player.h) a panel model reads; false:
    // the data bytes alone, as a plain byte stream (the commands left out).
    bool packets = true;

    bool operator==(const BusOptions&) const = default;
};

struct Decoded {
    std::int64_t tick = 0;  // when its last bit was taken
    std::uint8_t value = 0;
    bool data = true;  // D/C: false a command, true data
};

struct Faults {
    std::uint64_t cut = 0;       // a byte cut short by CS, or by a START or STOP
    std::uint64_t naks = 0;      // an address or byte not acknowledged
    std::uint64_t frames = 0;    // a UART byte whose stop bit was low
    std::uint64_t glitches = 0;  // a UART start bit that was no longer low at its middle
    std::uint64_t Total() const { return cut + naks + frames + glitches; }
};

class BusDecoder {
public:
    virtual ~BusDecoder() = default;
    // The next change of the capture, in order.
    virtual void Feed(const Change& change) = 0;
    // The capture ended at `tick`: what the last level still decides.
    virtual void Finish(std::int64_t) {}
    // The bytes decoded since the last call.
    void Take(std::vector<Decoded>& into) {
        into.insert(into.end(), out_.begin(), out_.end());
        out_.clear();
    }
    std::size_t Pending() const { return out_.size(); }
    const Faults& Counted() const { return faults_; }
    // Whether the bytes carry D/C (SPI, SPI9, I2C) or are a plain byte stream (UART).
    virtual bool CarriesDc() const { return true; }

protected:
    std::vector<Decoded> out_;
    Faults faults_;
};

// The decoder for the bus over the capture's channels; nothing, with
// `problem` naming the channels the capture has, when one it needs is not
// there.
std::unique_ptr<BusDecoder> MakeDecoder(const BusOptions& options, const std::vector<std::string>& channels,
                                        double ticksPerSecond, std::string& problem);

const char* BusName(Bus bus);

}  // namespace capture
