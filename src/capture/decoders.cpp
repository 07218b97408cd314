// The four decoders, each a small state machine fed one change at a time,
// and the channels each needs, found by name.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "capture/bus.h"

namespace capture {
namespace {

// Upper case, letters and digits only: "D/C" and "dc" are "DC", "CS#" is "CS".
std::string Folded(const std::string& name) {
    std::string folded;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) folded += char(std::toupper(static_cast<unsigned char>(c)));
    return folded;
}

struct Role {
    const char* word;  // CLK, MOSI, ...
    const std::string* given;
    std::vector<const char*> usual;
    bool optional;  // NONE is allowed
};

std::string ChannelList(const std::vector<std::string>& channels) {
    std::string list;
    for (const std::string& name : channels) list += (list.empty() ? "" : ", ") + name;
    return list;
}

// The channel's bit, -1 for NONE; false with the problem set when it is not there.
bool FindChannel(const Role& role, Bus bus, const std::vector<std::string>& channels, int& bit, std::string& problem) {
    const std::string given = Folded(*role.given);
    if (role.optional && given == "NONE") {
        bit = -1;
        return true;
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::string name = Folded(channels[i]);
        const bool match = given.empty() ? std::any_of(role.usual.begin(), role.usual.end(),
                                                       [&](const char* usual) { return name == usual; })
                                         : name == given;
        if (match) {
            bit = int(i);
            return true;
        }
    }
    std::string usual;
    for (const char* name : role.usual) usual += (usual.empty() ? "" : ", ") + std::string(name);
    problem = given.empty() ? std::string("BUS=") + BusName(bus) + " needs a " + role.word + " channel (named " + usual +
                                  ", or named with " + role.word + "=NAME" + (role.optional ? " or " + std::string(role.word) + "=NONE" : "") +
                                  "); the capture has " + ChannelList(channels)
                            : std::string(role.word) + "=" + *role.given + ": the capture has no such channel; it has " +
                                  ChannelList(channels);
    return false;
}

inline bool Level(std::uint64_t levels, int bit) { return (levels >> bit) & 1; }

// SPI and 9-bit SPI: bits taken at the clock's sampling edge while CS is
// low; a CS change ends the word, and a word it cut is dropped.
class SpiDecoder final : public BusDecoder {
public:
    SpiDecoder(int clk, int mosi, int cs, int dc, bool rising, int wordBits)
        : clk_(clk), mosi_(mosi), cs_(cs), dc_(dc), rising_(rising), wordBits_(wordBits) {}
    void Feed(const Change& change) override {
        const std::uint64_t now = change.levels;
        if (!started_) {
            started_ = true;
            last_ = now;
            return;
        }
        const std::uint64_t was = std::exchange(last_, now);
        if (cs_ >= 0 && Level(was, cs_) != Level(now, cs_)) EndWord();
        if (cs_ >= 0 && Level(now, cs_)) return;
        if (Level(was, clk_) == Level(now, clk_) || Level(now, clk_) != rising_) return;
        word_ = word_ << 1 | unsigned(Level(now, mosi_));
        if (++bits_ < wordBits_) return;
        Decoded byte;
        byte.tick = change.tick;
        byte.value = std::uint8_t(word_);
        byte.data = wordBits_ == 9 ? ((word_ >> 8) & 1) != 0 : dc_ < 0 || Level(now, dc_);
        out_.push_back(byte);
        bits_ = 0;
        word_ = 0;
    }
    void Finish(std::int64_t) override { EndWord(); }

private:
    void EndWord() {
        if (bits_ > 0) ++faults_.cut;
        bits_ = 0;
        word_ = 0;
    }
    int clk_, mosi_, cs_, dc_;
    bool rising_;
    int wordBits_;
    bool started_ = false;
    std::uint64_t last_ = 0;
    unsigned word_ = 0;
    int bits_ = 0;
};

// I2C: START and STOP while SCL is high, a bit at each rise of SCL, eight
// and an acknowledge; writes to the device kept, through its control bytes.
class I2cDecoder final : public BusDecoder {
public:
    I2cDecoder(int scl, int sda, int address) : scl_(scl), sda_(sda), address_(address) {}
    void Feed(const Change& change) override {
        const std::uint64_t now = change.levels;
        if (!started_) {
            started_ = true;
            last_ = now;
            return;
        }
        const std::uint64_t was = std::exchange(last_, now);
        const bool sclWas = Level(was, scl_), sclNow = Level(now, scl_);
        const bool sdaWas = Level(was, sda_), sdaNow = Level(now, sda_);
        if (!sclWas && sclNow) return Bit(sdaNow, change.tick);
        if (sclNow && sdaWas != sdaNow) {
            // The rise of SCL before a STOP or a repeated START is taken as
            // a bit like any other; more than that is a byte cut short.
            if (state_ != State::Idle && bits_ > 1) ++faults_.cut;
            state_ = sdaNow ? State::Idle : State::Address;  // STOP, or a START (repeated or not)
            bits_ = 0;
            byte_ = 0;
            control_ = true;
        }
    }

private:
    enum class State { Idle, Address, Data };
    void Bit(bool sda, std::int64_t tick) {
        if (state_ == State::Idle) return;
        if (bits_ < 8) {
            byte_ = std::uint8_t(byte_ << 1 | unsigned(sda));
            ++bits_;
            return;
        }
        // The ninth bit: the acknowledge, low when the receiver took the byte.
        const bool ack = !sda;
        bits_ = 0;
        if (state_ == State::Address) {
            const int address = byte_ >> 1;
            const bool write = (byte_ & 1) == 0;
            if (!ack) ++faults_.naks;
            if (ack && address_ < 0) address_ = address;
            mine_ = ack && address == address_ && write;
            state_ = State::Data;
            return;
        }
        if (!mine_) return;
        if (!ack) {
            ++faults_.naks;
            return;
        }
        // The SSD1306 family's control byte: Co (bit 7) and D/C (bit 6); with
        // Co 0 the rest of the transaction is all of that kind.
        if (control_) {
            dc_ = (byte_ & 0x40) != 0;
            stream_ = (byte_ & 0x80) == 0;
            control_ = false;
            return;
        }
        out_.push_back(Decoded{tick, byte_, dc_});
        if (!stream_) control_ = true;
    }
    int scl_, sda_, address_;
    bool started_ = false;
    std::uint64_t last_ = 0;
    State state_ = State::Idle;
    int bits_ = 0;
    std::uint8_t byte_ = 0;
    bool mine_ = false, control_ = true, stream_ = false, dc_ = false;
};

// UART 8N1, idle high: from a falling edge, each bit read at its middle.
class UartDecoder final : public BusDecoder {
public:
    UartDecoder(int tx, double ticksPerBit) : tx_(tx), bit_(ticksPerBit) {}
    void Feed(const Change& change) override {
        const bool now = Level(change.levels, tx_);
        if (!started_) {
            started_ = true;
            level_ = now;
            state_ = now ? State::Idle : State::WaitHigh;
            return;
        }
        SampleBefore(double(change.tick));
        const bool was = std::exchange(level_, now);
        if (state_ == State::WaitHigh && now) state_ = State::Idle;
        if (state_ == State::Idle && was && !now) {
            state_ = State::Frame;
            start_ = double(change.tick);
            index_ = 0;
            value_ = 0;
        }
    }
    void Finish(std::int64_t end) override {
        SampleBefore(double(end) + 1);
        if (state_ == State::Frame) ++faults_.cut;
    }
    bool CarriesDc() const override { return false; }

private:
    enum class State { Idle, Frame, WaitHigh };
    void SampleBefore(double tick) {
        while (state_ == State::Frame) {
            const double at = std::floor(start_ + (index_ + 0.5) * bit_);
            if (at >= tick) return;
            if (index_ == 0 && level_) {
                ++faults_.glitches;
                state_ = State::Idle;
            } else if (index_ >= 1 && index_ <= 8) {
                value_ |= std::uint8_t(unsigned(level_) << (index_ - 1));
            } else if (index_ == 9) {
                if (level_) out_.push_back(Decoded{std::int64_t(at), value_, true});
                else ++faults_.frames;
                state_ = level_ ? State::Idle : State::WaitHigh;
            }
            ++index_;
        }
    }
    int tx_;
    double bit_;
    bool started_ = false, level_ = true;
    State state_ = State::Idle;
    double start_ = 0;
    int index_ = 0;
    std::uint8_t value_ = 0;
};

}  // namespace

const char* BusName(Bus bus) {
    switch (bus) {
        case Bus::Spi: return "SPI";
        case Bus::Spi9: return "SPI9";
        case Bus::I2c: return "I2C";
        case Bus::Uart: return "UART";
        case Bus::None: break;
    }
    return "none";
}

std::unique_ptr<BusDecoder> MakeDecoder(const BusOptions& options, const std::vector<std::string>& channels,
                                        double ticksPerSecond, std::string& problem) {
    const Role clk{"CLK", &options.clk, {"CLK", "SCK", "SCLK"}, false};
    const Role mosi{"MOSI", &options.mosi, {"MOSI", "SDA", "SDI", "DIN"}, false};
    const Role cs{"CS", &options.cs, {"CS", "CE", "SS", "NSS"}, true};
    const Role dc{"DC", &options.dc, {"DC", "A0", "RS"}, true};
    const Role scl{"SCL", &options.scl, {"SCL"}, false};
    const Role sda{"SDA", &options.sda, {"SDA"}, false};
    const Role tx{"TX", &options.tx, {"TX"}, false};
    int a = -1, b = -1, c = -1, d = -1;
    const Bus bus = options.bus;
    switch (bus) {
        case Bus::Spi:
        case Bus::Spi9:
            if (!FindChannel(clk, bus, channels, a, problem) || !FindChannel(mosi, bus, channels, b, problem) ||
                !FindChannel(cs, bus, channels, c, problem))
                return nullptr;
            if (bus == Bus::Spi && !FindChannel(dc, bus, channels, d, problem)) return nullptr;
            // Modes 0 and 3 take bits at the rising edge, 1 and 2 at the falling.
            return std::make_unique<SpiDecoder>(a, b, c, d, options.cpol == options.cpha, bus == Bus::Spi9 ? 9 : 8);
        case Bus::I2c:
            if (!FindChannel(scl, bus, channels, a, problem) || !FindChannel(sda, bus, channels, b, problem))
                return nullptr;
            return std::make_unique<I2cDecoder>(a, b, options.address);
        case Bus::Uart: {
            if (!FindChannel(tx, bus, channels, a, problem)) return nullptr;
            const double perBit = ticksPerSecond / double(options.baud);
            if (!(perBit >= 1)) {
                problem = "BAUD=" + std::to_string(options.baud) + ": the capture's time steps are longer than a bit";
                return nullptr;
            }
            return std::make_unique<UartDecoder>(a, perBit);
        }
        case Bus::None: break;
    }
    problem = "BUS is needed with a capture: SPI, SPI9, I2C or UART";
    return nullptr;
}

}  // namespace capture
