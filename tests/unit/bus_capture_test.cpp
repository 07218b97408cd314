// Captures below the program: each reader over small files made here (a
// stored zip for sigrok sessions, VCD and CSV text), each decoder over
// waveforms drawn change by change, the packets, and the capture's words.
// tests/capture/capture_test.py holds the same code against sigrok-cli.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/bus.h"
#include "capture/capture.h"
#include "capture/player.h"
#include "words/words.h"

namespace {

using namespace capture;

// The string stream keeps its own copy of the bytes, so a test may pass a temporary string, and
// the unique_ptr hands ownership of the stream to the opener it is given to.
std::unique_ptr<std::istream> Stream(const std::string& bytes) { return std::make_unique<std::istringstream>(bytes); }

// Low byte first, as zip fields are laid out: 0x1234 is appended as 34 12. Bits above the
// sixteenth are dropped, which Le32 relies on only after splitting its value into halves.
void Le16(std::string& out, std::uint32_t v) { out += char(v & 0xFF), out += char(v >> 8 & 0xFF); }
void Le32(std::string& out, std::uint32_t v) { Le16(out, v & 0xFFFF), Le16(out, v >> 16); }

// A zip of stored entries, as small as the format allows.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // One pass fills both strings: zip gets each entry's local header and data, dir the matching
    // directory record. The directory has to follow the last entry, so it is held back until the
    // loop is done.
    std::string zip, dir;
    for (const auto& [name, data] : entries) {
        // Taken before the local header is appended, because the directory record must point at
        // the header and not at the data behind it.
        const std::uint32_t offset = std::uint32_t(zip.size());
        // Signature, version needed, flags, method 0 for stored, then time and checksum left at
        // zero. With nothing compressed, the two sizes that follow are both the length of the
        // data.
        Le32(zip, 0x04034b50), Le16(zip, 20), Le16(zip, 0), Le16(zip, 0), Le32(zip, 0), Le32(zip, 0);
        Le32(zip, std::uint32_t(data.size())), Le32(zip, std::uint32_t(data.size()));
        Le16(zip, std::uint16_t(name.size())), Le16(zip, 0);
        zip += name + data;
        // The directory record repeats the local header's fields in the same order, with one more
        // version in front. After the name length come the extra, comment, disk and attribute
        // fields, all zero, and then the offset of the local header.
        Le32(dir, 0x02014b50), Le16(dir, 20), Le16(dir, 20), Le16(dir, 0), Le16(dir, 0), Le32(dir, 0), Le32(dir, 0);
        Le32(dir, std::uint32_t(data.size())), Le32(dir, std::uint32_t(data.size()));
        Le16(dir, std::uint16_t(name.size())), Le16(dir, 0), Le16(dir, 0), Le16(dir, 0), Le16(dir, 0), Le32(dir, 0);
        Le32(dir, offset);
        dir += name;
    }
    // Must be read before dir is appended: the end record gives the place where the directory
    // begins, which is the size of the entries alone.
    const std::uint32_t start = std::uint32_t(zip.size());
    zip += dir;
    // The end record is 22 bytes with its empty comment. The entry count stands twice, once for
    // this disk and once for the whole archive, and both must agree in an archive of one part.
    Le32(zip, 0x06054b50), Le16(zip, 0), Le16(zip, 0), Le16(zip, std::uint16_t(entries.size()));
    Le16(zip, std::uint16_t(entries.size())), Le32(zip, std::uint32_t(dir.size())), Le32(zip, start), Le16(zip, 0);
    return zip;
}

// Probe count and unit size are written as given, without checking one against the other, so a
// test can ask for metadata that contradicts itself, such as nine probes in one-byte samples.
std::string Metadata(int probes, int unitSize, const std::string& rate = "1 MHz") {
    std::string text = "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=" +
                       std::to_string(probes) + "\nsamplerate=" + rate + "\n";
    // Probe keys count from 1 and the names from 0, so probe1 is W0 and the number in a name is
    // also its bit in the levels: W15 is bit 15.
    for (int i = 1; i <= probes; ++i) text += "probe" + std::to_string(i) + "=W" + std::to_string(i - 1) + "\n";
    return text + "unitsize=" + std::to_string(unitSize) + "\n";
}

// Reads the reader to its end, so it can be used once for each reader. Tests that look at EndTick,
// Problem or Resyncs do so after this call.
std::vector<Change> AllChanges(CaptureReader& reader) {
    std::vector<Change> changes;
    Change change;
    while (reader.Next(change)) changes.push_back(change);
    return changes;
}

// Without the changes that only say time passed (the levels again).
std::vector<Change> LevelChanges(CaptureReader& reader) {
    std::vector<Change> changes;
    // The first change is kept whatever its levels. Later ones are compared with the last one
    // kept, so a repeat of the levels disappears while its tick is still checked not to lie before
    // that one.
    for (const Change& change : AllChanges(reader)) {
        if (!changes.empty()) {
            EXPECT_GE(change.tick, changes.back().tick);
        }
        if (changes.empty() || change.levels != changes.back().levels) changes.push_back(change);
    }
    return changes;
}

TEST(SigrokSession, SamplesOfAnyUnitSizeBecomeChangesAcrossChunks) {
    // Two-byte samples, the second chunk starting in the middle of one:
    // 0x0001, 0x0001, 0x8001 | 0x8001 (cut), 0x0000.
    const std::string a("\x01\x00\x01\x00\x01\x80\x01", 7), b("\x80\x00\x00", 3);
    // The second chunk stands before the first in the zip, so the order must come from the number
    // in the name. Joined as 1 then 2, the bytes 01 | 80 form sample 3, 0x8001, which equals
    // sample 2 and so gives no change.
    const std::string zip = StoredZip({{"version", "2"}, {"metadata", Metadata(16, 2, "2 kHz")}, {"logic-1-2", b},
                                       {"logic-1-1", a}});
    std::string problem;
    auto reader = OpenSigrokSession(Stream(zip), problem);
    ASSERT_TRUE(reader) << problem;
    EXPECT_EQ(reader->TicksPerSecond(), 2000.0);
    ASSERT_EQ(reader->Channels().size(), 16u);
    EXPECT_EQ(reader->Channels()[15], "W15");
    const auto changes = LevelChanges(*reader);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].tick, 0); EXPECT_EQ(changes[0].levels, 0x0001u);
    EXPECT_EQ(changes[1].tick, 2); EXPECT_EQ(changes[1].levels, 0x8001u);
    EXPECT_EQ(changes[2].tick, 4); EXPECT_EQ(changes[2].levels, 0u);
    // Ten bytes are five two-byte samples at ticks 0 to 4. The end is one past the last sample, so
    // the last levels last one tick too.
    EXPECT_EQ(reader->EndTick(), 5);
    EXPECT_TRUE(reader->Problem().empty());
}

TEST(SigrokSession, BitsOfChannelsTheMetadataDoesNotNameAreIgnored) {
    // Three channels leave the mask 0x07. 0xF1 masked is 1, the same as the sample before, so tick
    // 1 gives no change; 0x02 at tick 2 does.
    const std::string zip = StoredZip({{"metadata", Metadata(3, 1)}, {"logic-1-1", std::string("\x01\xF1\x02", 3)}});
    std::string problem;
    auto reader = OpenSigrokSession(Stream(zip), problem);
    ASSERT_TRUE(reader) << problem;
    const auto changes = LevelChanges(*reader);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].tick, 2);
    EXPECT_EQ(changes[1].levels, 2u);
}

TEST(SigrokSession, FilesThatAreNoSessionAreRefusedSayingWhy) {
    struct Case {
        std::string file;
        const char* said;
    };
    // A session that is whole, for the first case to cut. Taking 10 bytes off its end leaves 12 of
    // the 22 bytes of the end record, so the signature is there but the record is not complete.
    const std::string good = StoredZip({{"metadata", Metadata(2, 1)}, {"logic-1-1", "\x01"}});
    const Case cases[] = {
        {good.substr(0, good.size() - 10), "directory at the end is missing"},
        {StoredZip({{"logic-1-1", "x"}}), "without sigrok's metadata"},
        {StoredZip({{"metadata", Metadata(2, 9)}, {"logic-1-1", "x"}}), "unit size"},
        {StoredZip({{"metadata", Metadata(9, 1)}, {"logic-1-1", "x"}}), "does not fit its unit size"},
        {StoredZip({{"metadata", Metadata(2, 1, "fast")}, {"logic-1-1", "x"}}), "no sample rate"},
        {StoredZip({{"metadata", Metadata(2, 1)}}), "holds no logic data"},
        {"PK", "too short"},
    };
    for (const Case& c : cases) {
        // A new string for each case, so that a message left from the case before cannot satisfy
        // the search below.
        std::string problem;
        EXPECT_FALSE(OpenSigrokSession(Stream(c.file), problem));
        EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
    }
}

TEST(Vcd, ChangesAtATimeAreOneChangeAndWiderWiresAreReadPast) {
    // The eight-bit wire has # as its identifier, the character that also starts a time, so b1010
    // # must be read as one value change. The second $var with the identifier ! is another name
    // for CLK and adds no channel.
    const std::string vcd =
        "$date today $end\n$timescale 10 ns $end\n$scope module m $end\n$var wire 1 ! CLK $end\n"
        "$var wire 8 # BUS [7:0] $end\n$var wire 1 \" MOSI $end\n$var wire 1 ! CLK_ALIAS $end\n$upscope $end\n"
        "$enddefinitions $end\n$dumpvars 0! 1\" b1010 # $end\n#0\n#5 1! b1111 #\n#5 0\" #9 x! #9 z\" #20\n";
    std::string problem;
    auto reader = OpenVcd(Stream(vcd), problem);
    ASSERT_TRUE(reader) << problem;
    EXPECT_EQ(reader->TicksPerSecond(), 1e8);
    EXPECT_EQ(reader->Channels(), (std::vector<std::string>{"CLK", "MOSI"}));
    const auto changes = AllChanges(*reader);
    ASSERT_EQ(changes.size(), 3u);
    // CLK is bit 0 and MOSI bit 1, in order of declaration. The dump sets CLK 0 and MOSI 1, giving
    // 2.
    EXPECT_EQ(changes[0].levels, 2u);
    // Both #5 blocks are merged: CLK rises in the first and MOSI falls in the second, and one
    // change with levels 1 comes out. At #9 the values x and z count as low, giving 0.
    EXPECT_EQ(changes[1].tick, 5); EXPECT_EQ(changes[1].levels, 1u);
    EXPECT_EQ(changes[2].tick, 9); EXPECT_EQ(changes[2].levels, 0u);
    EXPECT_EQ(reader->EndTick(), 20);
    EXPECT_TRUE(reader->Problem().empty()) << reader->Problem();
}

TEST(Vcd, FaultsInTheBodyAreReadPastAndSaid) {
    const std::string head = "$timescale 1 us $end $var wire 1 ! A $end $enddefinitions $end\n";
    struct Case {
        std::string body;
        const char* said;
        std::size_t changes;
    };
    // The count shows that reading went on after the fault. In the first case 1? is skipped and 1!
    // at #6 still arrives, giving two changes; in the second the levels set after the step back
    // are still given, as a third change.
    const Case cases[] = {
        {"#0 0! #5 1? #6 1! #7", "unknown wire", 2},
        {"#0 0! #9 1! #3 0! #10", "time goes back", 3},
        {"#0 0! #x 1! #4", "no number", 1},  // 1! is still at #0
        {"#0 0! hello #2 1!", "no change", 2},
        {"#0 0! #1 " + std::string(300, '1') + " #2 1!", "longer than", 2},
    };
    for (const Case& c : cases) {
        std::string problem;
        auto reader = OpenVcd(Stream(head + c.body), problem);
        ASSERT_TRUE(reader) << problem;
        EXPECT_EQ(AllChanges(*reader).size(), c.changes) << c.body;
        EXPECT_NE(reader->Problem().find(c.said), std::string::npos) << reader->Problem();
        EXPECT_GE(reader->Resyncs(), 1u);
    }
    // Headers that leave nothing to decode with: empty, no VCD at all, no wire, no timescale, a
    // timescale of 3 where the format has 1, 10 and 100, and definitions that are not ended.
    for (const char* bad : {"", "hello", "$timescale 1 us $end $enddefinitions $end",
                            "$var wire 1 ! A $end $enddefinitions $end", "$timescale 3 us $end",
                            "$timescale 1 us $end $var wire 1 ! A $end"}) {
        std::string problem;
        EXPECT_FALSE(OpenVcd(Stream(bad), problem)) << bad;
        EXPECT_FALSE(problem.empty());
    }
}

TEST(AnalyzerCsv, TimesBeforeTheTriggerAndBadRowsAreRead) {
    // Three of the eight rows are unusable: nope is no time, one row has a value more than there
    // are channels, and 0.0000005 comes after 0.000001. The levels of these rows must not show up
    // in the changes.
    const std::string csv =
        "Time [s],CLK,\"MOSI\"\n-0.000002,0,1\n-1.5e-06,1,1\nnope,1,0\n0.000000000,1,0\n0.000001,1,0,1\n"
        "0.000001,0,0\n0.0000005,1,1\n0.000002,0,0\n";
    std::string problem;
    auto reader = OpenAnalyzerCsv(Stream(csv), problem);
    ASSERT_TRUE(reader) << problem;
    EXPECT_EQ(reader->Channels(), (std::vector<std::string>{"CLK", "MOSI"}));
    const auto changes = AllChanges(*reader);
    ASSERT_EQ(changes.size(), 4u);
    // Ticks are picoseconds: -0.000002 s is -2000000. Times before the trigger stay negative and
    // are not shifted to start at zero. The row 0,1 sets MOSI alone, which is bit 1, so the levels
    // are 2.
    EXPECT_EQ(changes[0].tick, -2000000); EXPECT_EQ(changes[0].levels, 2u);
    EXPECT_EQ(changes[1].tick, -1500000); EXPECT_EQ(changes[1].levels, 3u);
    EXPECT_EQ(changes[2].tick, 0); EXPECT_EQ(changes[2].levels, 1u);
    EXPECT_EQ(changes[3].tick, 1000000); EXPECT_EQ(changes[3].levels, 0u);
    // The last row repeats the levels and so makes no change, but its time still moves the end of
    // the capture.
    EXPECT_EQ(reader->EndTick(), 2000000);
    EXPECT_EQ(reader->Resyncs(), 3u);  // no time, a column too many, back in time
    // Without the Time [s] heading the columns cannot be told apart from plain numbers, and the
    // refusal has to name what was looked for.
    EXPECT_FALSE(OpenAnalyzerCsv(Stream("Channel 0,Channel 1\n0,1\n"), problem));
    EXPECT_NE(problem.find("Time [s]"), std::string::npos);
}

TEST(TextForms, ALongQuietStretchStillGivesItsTime) {
    std::string csv = "Time [s],A\n0,0\n", vcd = "$timescale 1 us $end $var wire 1 ! A $end $enddefinitions $end #0 0!\n";
    // Ten steps more than QuietSteps, each one microsecond after the last, so the run without a
    // level change is longer than that count in both forms. The six decimals of to_string are just
    // enough to keep the rows apart.
    for (std::size_t i = 1; i <= QuietSteps + 10; ++i) {
        csv += std::to_string(double(i) / 1e6) + ",0\n";  // rows that change nothing
        vcd += "#" + std::to_string(i) + "\n";
    }
    csv += "9,1\n";
    vcd += "#99999999 1!\n";
    // Both openers have the same signature, so the loop runs over function pointers, and comparing
    // the pointer picks the text that belongs to it.
    for (auto open : {OpenAnalyzerCsv, OpenVcd}) {
        std::string problem;
        auto reader = open(Stream(open == OpenVcd ? vcd : csv), problem);
        ASSERT_TRUE(reader) << problem;
        const auto all = AllChanges(*reader);
        // At least three: the first levels, one change that only carries the time, and the rise at
        // the end. A reader that swallowed the quiet rows would give two.
        ASSERT_GE(all.size(), 3u) << reader->Form();
        EXPECT_EQ(all[1].levels, 0u) << reader->Form();  // the time passing, the levels again
        EXPECT_GT(all[1].tick, 0) << reader->Form();
        EXPECT_EQ(all.back().levels, 1u);
        EXPECT_TRUE(reader->Problem().empty()) << reader->Problem();
    }
}

TEST(OpenCapture, TheFormIsFoundFromTheFirstBytes) {
    std::string problem;
    // A byte order mark in front of the heading must not hide the form, nor must the blank line
    // before the VCD below.
    EXPECT_STREQ(OpenCapture(Stream("\xEF\xBB\xBFTime [s],A\n0,1\n"), problem)->Form(), "CSV");
    EXPECT_STREQ(OpenCapture(Stream("\n$timescale 1ns $end $var wire 1 ! A $end $enddefinitions $end"), problem)->Form(),
                 "VCD");
    // The logic entry here is called logic-1, without a chunk number: a capture kept in one piece
    // is accepted as well as a numbered one.
    EXPECT_STREQ(OpenCapture(Stream(StoredZip({{"metadata", Metadata(1, 1)}, {"logic-1", "\x01"}})), problem)->Form(),
                 "sigrok session");
    EXPECT_FALSE(OpenCapture(Stream(""), problem));
    EXPECT_NE(problem.find("empty"), std::string::npos);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // escape \x7f.
    EXPECT_FALSE(OpenCapture(Stream("\x7f" "ELF"), problem));
    EXPECT_NE(problem.find("not a capture"), std::string::npos);
}

// Waveforms drawn change by change: each Level call a change at the next tick.
class Wave {
public:
    // The place of a name in this list is its bit in the levels, and the same list goes to
    // MakeDecoder, so the two agree on which bit is which channel.
    explicit Wave(std::vector<std::string> names) : names_(std::move(names)) {}
    // Changes the levels to come but records nothing until Step. Returning the wave lets several
    // lines be set in one chain and so change at the same tick. A name not in the list throws, so
    // a misspelt channel cannot pass as a quiet one.
    Wave& Set(const std::string& name, int level) {
        const std::size_t bit = std::size_t(std::find(names_.begin(), names_.end(), name) - names_.begin());
        if (bit >= names_.size()) throw std::logic_error("no channel " + name + " in this wave");
        levels_ = level ? levels_ | (1ull << bit) : levels_ & ~(1ull << bit);
        return *this;
    }
    // Records the levels at the present tick and then moves on, so the argument is how long these
    // levels last. A step with the levels unchanged is recorded too, and the decoders have to cope
    // with such repeats.
    void Step(std::int64_t ticks = 1) {
        changes_.push_back({tick_, levels_});
        tick_ += ticks;
    }
    // Makes a new decoder for each call and replays the stored changes, which stay as they are, so
    // one wave can be decoded again with other options. At the default rate a tick is one
    // microsecond.
    std::vector<Decoded> Decode(const BusOptions& options, Faults* faults = nullptr, double rate = 1e6) {
        std::string problem;
        auto decoder = MakeDecoder(options, names_, rate, problem);
        EXPECT_TRUE(decoder) << problem;
        if (!decoder) return {};
        for (const Change& c : changes_) decoder->Feed(c);
        // tick_ lies past the last change by the length of the last Step, so the last levels are
        // given their full time before the results are taken.
        decoder->Finish(tick_);
        std::vector<Decoded> out;
        decoder->Take(out);
        if (faults) *faults = decoder->Counted();
        return out;
    }
    // SPI mode 0: the bit set while the clock is low, taken at its rise.
    void SpiBits(unsigned value, int bits, const char* clk = "SCK", const char* data = "MOSI") {
        for (int b = bits - 1; b >= 0; --b) {
            Set(clk, 0).Set(data, int(value >> b & 1)).Step();
            Set(clk, 1).Step();
        }
        Set(clk, 0).Step();
    }
    // Expects SCL low, as I2cStart and the byte before leave it, because SDA moving while SCL is
    // high would be a START or STOP. Passes 8 to 1 send bits 7 to 0; pass 0 is the ninth clock,
    // where a low SDA acknowledges.
    void I2cByte(unsigned value, bool ack) {
        for (int b = 8; b >= 0; --b) {
            Set("SDA", b == 0 ? !ack : int(value >> (b - 1) & 1)).Step();
            Set("SCL", 1).Step();
            Set("SCL", 0).Step();
        }
    }
    // SDA goes up before SCL does, so the same steps serve from an idle bus and, after a byte, as
    // a repeated START: the fall of SDA while SCL is high is what marks it. SCL ends low, ready
    // for I2cByte.
    void I2cStart() { Set("SDA", 1).Step(), Set("SCL", 1).Step(), Set("SDA", 0).Step(), Set("SCL", 0).Step(); }
    // SDA is pulled low while SCL is still low, so that its rise under a high SCL is the STOP.
    // Both lines end high, which is the idle bus.
    void I2cStop() { Set("SDA", 0).Step(), Set("SCL", 1).Step(), Set("SDA", 1).Step(); }

private:
    std::vector<std::string> names_;
    std::uint64_t levels_ = 0;
    // The time of the change that the next Step records, and after the last one the end of the
    // wave.
    std::int64_t tick_ = 0;
    std::vector<Change> changes_;
};

TEST(SpiDecoder, BytesOnlyWhileSelectedAndACutByteDroppedAndCounted) {
    // NSS and A0 are found as chip select and D/C without being named in the options.
    Wave w({"SCK", "MOSI", "NSS", "A0"});
    w.Set("NSS", 1).Step();
    w.SpiBits(0xFF, 8);  // not selected: not a byte
    w.Set("NSS", 0).Set("A0", 0).Step();
    w.SpiBits(0xAE, 8);
    w.Set("A0", 1).Step();
    w.SpiBits(0x5, 4);  // cut by CS
    w.Set("NSS", 1).Step();
    w.Set("NSS", 0).Step();
    w.SpiBits(0x3C, 8);
    w.Set("NSS", 1).Step();
    BusOptions spi;
    spi.bus = Bus::Spi;
    Faults faults;
    const auto bytes = w.Decode(spi, &faults);
    ASSERT_EQ(bytes.size(), 2u);
    // A0 was low during 0xAE, so it is a command; it stays high from then on, so 0x3C is data. The
    // four bits of 0x5 are dropped when NSS rises, and must not be joined to the bits of 0x3C.
    EXPECT_EQ(bytes[0].value, 0xAE); EXPECT_FALSE(bytes[0].data);
    EXPECT_EQ(bytes[1].value, 0x3C); EXPECT_TRUE(bytes[1].data);
    EXPECT_EQ(faults.cut, 1u);
    // Without a chip select every byte counts; without D/C every byte is data.
    spi.cs = spi.dc = "NONE";
    const auto all = w.Decode(spi);
    // The calls clocked 8, 8, 4 and 8 bits, 28 in all, which hold three whole bytes. The first is
    // now the 0xFF sent while NSS was high.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].value, 0xFF);
    EXPECT_TRUE(all[1].data);
    // SPI9: the first of nine bits is D/C.
    Wave nine({"CLK", "SDI", "CS"});
    nine.Set("CS", 0).Step();
    // As nine bits 0x0AE is 0 then 0xAE, a command, and 0x1FF is 1 then 0xFF, data. The ninth bit
    // must not reach the value.
    nine.SpiBits(0x0AE, 9, "CLK", "SDI");
    nine.SpiBits(0x1FF, 9, "CLK", "SDI");
    BusOptions spi9;
    spi9.bus = Bus::Spi9;
    const auto words = nine.Decode(spi9);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].value, 0xAE); EXPECT_FALSE(words[0].data);
    EXPECT_EQ(words[1].value, 0xFF); EXPECT_TRUE(words[1].data);
}

TEST(I2cDecoder, TheFirstDeviceThatAcknowledgesAndItsControlBytes) {
    Wave w({"SCL", "SDA"});
    w.Set("SCL", 1).Set("SDA", 1).Step();
    w.I2cStart(), w.I2cByte(0x10 << 1, false), w.I2cStop();  // a scan: nobody there
    // The address byte is the 7-bit address shifted up by one with the direction in bit 0, zero
    // for a write. This is the first address acknowledged, so 0x3C becomes the device that is
    // followed, and the later write to 0x3D is ignored.
    w.I2cStart(), w.I2cByte(0x3C << 1, true);
    w.I2cByte(0x80, true), w.I2cByte(0xAE, true);  // Co 1: one command
    w.I2cByte(0xC0, true), w.I2cByte(0x11, true);  // Co 1, D/C 1: one data byte
    // After a control byte with Co 0 no more control bytes come, so the 0x80 here is data although
    // the same value was a control byte two lines above.
    w.I2cByte(0x40, true), w.I2cByte(0x22, true), w.I2cByte(0x80, true);  // Co 0: data to the end
    w.I2cStart();  // a repeated START: a control byte again
    // The new START ends the run of data, so 0x00 is read as a control byte: Co 0 and D/C 0,
    // commands to the end. 0x99 is not acknowledged, so it is counted and not given.
    w.I2cByte(0x3C << 1, true), w.I2cByte(0x00, true), w.I2cByte(0xA5, true), w.I2cByte(0x99, false);
    w.I2cStop();
    w.I2cStart(), w.I2cByte(0x3D << 1, true), w.I2cByte(0x40, true), w.I2cByte(0x77, true), w.I2cStop();
    w.I2cStart(), w.I2cByte(0x3C << 1 | 1, true), w.I2cByte(0x55, true), w.I2cStop();  // a read: not the panel's
    BusOptions i2c;
    i2c.bus = Bus::I2c;
    Faults faults;
    const auto bytes = w.Decode(i2c, &faults);
    const std::vector<std::pair<int, bool>> expected = {{0xAE, false}, {0x11, true}, {0x22, true}, {0x80, true},
                                                        {0xA5, false}};
    ASSERT_EQ(bytes.size(), expected.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(bytes[i].value, expected[i].first) << i;
        EXPECT_EQ(bytes[i].data, expected[i].second) << i;
    }
    EXPECT_EQ(faults.naks, 2u);  // the scan's address and the byte not acknowledged
    EXPECT_EQ(faults.cut, 0u);
    // With an address given, the first device to acknowledge no longer decides. Of the same wave
    // just the write to 0x3D is left, whose control byte 0x40 makes 0x77 its one data byte.
    i2c.address = 0x3D;
    const auto other = w.Decode(i2c);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].value, 0x77);
}

TEST(UartDecoder, FramesAtTheBaudRateWithFrameErrorsAndFalseStarts) {
    Wave w({"TX"});
    // One start bit, eight data bits with the lowest first, and a stop bit, ten ticks each.
    // Passing 0 for the stop bit makes a frame error.
    const auto frame = [&](unsigned value, int stop) {
        w.Set("TX", 0).Step(10);
        for (int b = 0; b < 8; ++b) w.Set("TX", int(value >> b & 1)).Step(10);
        w.Set("TX", stop).Step(10);
    };
    // The line must be seen idle high first, so that the start bit of the first frame is a fall.
    w.Set("TX", 1).Step(30);
    frame(0x41, 1);
    // Two ticks low against a half bit of five: the line is high again by the middle of the
    // supposed start bit, so it counts as a glitch and no frame is read.
    w.Set("TX", 0).Step(2), w.Set("TX", 1).Step(40);  // shorter than half a bit: no start
    frame(0x00, 0);  // a low stop bit: a frame error (a break)
    w.Set("TX", 1).Step(20);
    frame(0xC3, 1);
    w.Set("TX", 1).Step(5);
    BusOptions uart;
    uart.bus = Bus::Uart;
    uart.baud = 100000;  // ten ticks a bit at 1 MHz
    Faults faults;
    const auto bytes = w.Decode(uart, &faults);
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0].value, 0x41);
    EXPECT_EQ(bytes[1].value, 0xC3);
    EXPECT_EQ(faults.frames, 1u);
    EXPECT_EQ(faults.glitches, 1u);
    EXPECT_EQ(faults.cut, 0u);
}

TEST(MakeDecoder, AMissingChannelIsRefusedNamingTheChannelsThere) {
    struct Case {
        Bus bus;
        // A pointer to the member, so each case can set a different channel word through the same
        // loop.
        std::string BusOptions::*field;
        const char* given;
        const char* said;
    };
    const std::vector<std::string> channels = {"D0", "D1", "CS#"};
    // An empty name leaves the choice to the usual names and the refusal lists them; a name that
    // is given but absent is refused by that name. D0 and D1 match no usual name, so the lookup
    // has to fail.
    const Case cases[] = {
        {Bus::Spi, &BusOptions::clk, "", "BUS=SPI needs a CLK channel (named CLK, SCK, SCLK, or named with CLK=NAME); "
                                         "the capture has D0, D1, CS#"},
        {Bus::Spi, &BusOptions::clk, "D7", "CLK=D7: the capture has no such channel; it has D0, D1, CS#"},
        {Bus::I2c, &BusOptions::scl, "", "BUS=I2C needs a SCL channel"},
        {Bus::Uart, &BusOptions::tx, "", "BUS=UART needs a TX channel"},
    };
    for (const Case& c : cases) {
        BusOptions options;
        options.bus = c.bus;
        options.*c.field = c.given;
        std::string problem;
        EXPECT_FALSE(MakeDecoder(options, channels, 1e6, problem));
        EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
    }
    BusOptions named;
    named.bus = Bus::Spi;
    // Names are matched without regard to case, d0 for D0 and none for NONE.
    named.clk = "d0", named.mosi = "D1", named.dc = "none";
    std::string problem;
    EXPECT_TRUE(MakeDecoder(named, channels, 1e6, problem)) << problem;  // CS# is CS
    BusOptions slow;
    slow.bus = Bus::Uart;
    // At 1 MHz a sample lasts 1 µs while a bit at 2000000 baud lasts 0.5 µs, so bits would fall
    // between samples and the decoder is refused.
    slow.baud = 2000000;
    EXPECT_FALSE(MakeDecoder(slow, {"TX"}, 1e6, problem));
    EXPECT_NE(problem.find("longer than a bit"), std::string::npos);
}

TEST(Packets, OneKindAPacketAndNoneLongerThanItsLengthHolds) {
    std::vector<Decoded> bytes = {{0, 0xAE, false}, {0, 0xAF, false}, {0, 0x01, true}};
    // A packet is C or D, a two-byte length with the low byte first, then the bytes. The explicit
    // 9 keeps the zero bytes in the string, and the literal is split because D would be read as
    // part of \xAF.
    EXPECT_EQ(PacketsOf(bytes), std::string("C\x02\x00\xAE\xAF" "D\x01\x00\x01", 9));
    // Three more than the 65535 that a two-byte length can hold, so the run splits into 65535 and
    // 3 bytes with a three-byte header each, six bytes on top.
    std::vector<Decoded> many(65536 + 2, Decoded{0, 0x55, true});
    const std::string packets = PacketsOf(many);
    ASSERT_EQ(packets.size(), 65538u + 6);
    EXPECT_EQ(packets.substr(0, 3), std::string("D\xFF\xFF", 3));
    EXPECT_EQ(packets.substr(3 + 65535, 3), std::string("D\x03\x00", 3));
}

TEST(CapturePlayer, PiecesEndAtTheBusIdleTimeAndAreDueAtTheirCaptureTimeAfterSpeed) {
    // UART at 1 MHz sampling, 100 kbaud: two bytes, 5 ms apart.
    std::string csv = "Time [s],TX\n0.000000,1\n";
    double t = 0.0001;
    for (unsigned value : {0x31u, 0x32u}) {
        int last = 1;
        for (int b = 0; b < 10; ++b) {
            const int level = b == 0 ? 0 : b == 9 ? 1 : int(value >> (b - 1) & 1);
            // A row is written just where the level changes, as a logic analyzer exports it, so
            // the decoder has to work out runs of equal bits from the times. t + b * 1e-5 is the
            // start of bit b at 100 kbaud.
            if (level != last) csv += std::to_string(t + b * 1e-5) + "," + std::to_string(level) + "\n";
            last = level;
        }
        t += 0.005;
    }
    csv += "0.012000,1\n";
    BusOptions uart;
    uart.bus = Bus::Uart;
    uart.baud = 100000;
    uart.speed = 10;
    std::string problem;
    auto player = CapturePlayer::Open(Stream(csv), uart, problem);
    ASSERT_TRUE(player) << problem;
    // The two declarations are evaluated from left to right, so first holds the earlier piece.
    const auto first = player->Next(), second = player->Next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->bytes, "1");
    EXPECT_EQ(second->bytes, "2");
    // The last bit's middle, 95 µs after its start; ten times faster.
    EXPECT_NEAR(double(first->atUs), (100 + 95) / 10.0, 1.0);
    EXPECT_NEAR(double(second->atUs), (5100 + 95) / 10.0, 1.0);
    EXPECT_FALSE(player->Next());
    EXPECT_NE(player->Summary().find("2 bytes decoded in 2 bursts, 0 decoding faults"), std::string::npos)
        << player->Summary();
}

TEST(CapturePlayer, WithoutPacketsTheDataBytesAloneAndNoPieceOfCommandsAlone) {
    // SPI9 over a VCD: a command alone, a pause of 2 ms, two data words and a command.
    std::string vcd = "$timescale 1 us $end $var wire 1 ! CLK $end $var wire 1 \" MOSI $end $var wire 1 # CS $end "
                      "$enddefinitions $end\n#0 0! 0\" 0#\n";
    std::int64_t t = 1;
    auto word = [&](unsigned value) {
        // Each bit takes two ticks, data with the clock low and then the rise, so a word is 18 µs
        // and the 2000 added to t between words is far longer than the gaps within one.
        for (int b = 8; b >= 0; --b) {
            vcd += "#" + std::to_string(t++) + " 0! " + (value >> b & 1 ? "1" : "0") + "\"\n";
            vcd += "#" + std::to_string(t++) + " 1!\n";
        }
    };
    word(0x0AE);
    t += 2000;
    // 0x141 and 0x142 have the ninth bit set and carry 0x41 and 0x42, A and B. 0x0AF has it clear,
    // so it is a command and needs a packet of its own within the same piece.
    word(0x141), word(0x142), word(0x0AF);
    vcd += "#" + std::to_string(t + 10) + " 0!\n";
    BusOptions spi9;
    spi9.bus = Bus::Spi9;
    spi9.speed = 0;
    std::string problem;
    auto packets = CapturePlayer::Open(Stream(vcd), spi9, problem);
    ASSERT_TRUE(packets) << problem;
    const auto first = packets->Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, std::string("C\x01\x00\xAE", 4));
    const auto second = packets->Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->bytes, std::string("D\x02\x00\x41\x42" "C\x01\x00\xAF", 9));
    // Now the commands are left out. The first burst held nothing but 0xAE, so it gives no empty
    // piece, and the first Next already returns the data of the second.
    spi9.packets = false;
    auto plain = CapturePlayer::Open(Stream(vcd), spi9, problem);
    ASSERT_TRUE(plain) << problem;
    const auto only = plain->Next();
    ASSERT_TRUE(only);
    EXPECT_EQ(only->bytes, "AB");
    EXPECT_FALSE(plain->Next());
}

TEST(CapturePlayer, ABudgetOfChangesStopsAndResumesWhereItWas) {
    // UART at 100 kbaud, sampled at 1 MHz: "ok", then a quiet line of more
    // than a chunk, then "!". Read a few changes at a time, the pieces are
    // the same as read at once, and time passes in the quiet chunks.
    std::string samples(150, '\x01');
    for (char c : std::string("ok")) {
        samples += std::string(10, '\x00');
        // One byte for each sample, with the level in bit 0, which is W0. Each bit is ten samples,
        // so a character is 100 samples and this first chunk is 350 long.
        for (int b = 0; b < 8; ++b) samples += std::string(10, char(c >> b & 1));
        samples += std::string(10, '\x01');
    }
    const std::string quiet(3000, '\x01');
    std::string tail(100, '\x01');
    tail += std::string(10, '\x00');
    for (int b = 0; b < 8; ++b) tail += std::string(10, char('!' >> b & 1));
    tail += std::string(30, '\x01');
    const std::string zip = StoredZip({{"metadata", Metadata(1, 1)}, {"logic-1-1", samples}, {"logic-1-2", quiet},
                                       {"logic-1-3", quiet}, {"logic-1-4", tail}});
    BusOptions uart;
    uart.bus = Bus::Uart;
    uart.tx = "W0";
    uart.baud = 100000;
    std::string problem;
    auto whole = CapturePlayer::Open(Stream(zip), uart, problem);
    ASSERT_TRUE(whole) << problem;
    std::vector<CapturePiece> expected;
    while (auto piece = whole->Next()) expected.push_back(*piece);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[0].bytes, "ok");
    EXPECT_EQ(expected[1].bytes, "!");
    auto stepped = CapturePlayer::Open(Stream(zip), uart, problem);
    ASSERT_TRUE(stepped) << problem;
    std::vector<CapturePiece> got;
    int calls = 0;
    // With a budget an empty result may just mean that the budget is spent, so the loop asks Ended
    // and not the piece. The limit on calls keeps a player that does not end from hanging the
    // test.
    while (!stepped->Ended() && calls < 1000) {
        std::size_t budget = 1;
        if (auto piece = stepped->Next(budget)) got.push_back(*piece);
        ++calls;
    }
    EXPECT_TRUE(stepped->Ended());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].bytes, expected[i].bytes);
        // Equal times as well as equal bytes: where reading paused must not leave a trace in when
        // a piece is due.
        EXPECT_EQ(got[i].atUs, expected[i].atUs);
    }
    // The quiet chunks give their time: a change at each chunk's start.
    auto reader = OpenCapture(Stream(zip), problem);
    ASSERT_TRUE(reader) << problem;
    const auto changes = AllChanges(*reader);
    // One change a call, and the end read once more.
    EXPECT_GE(calls, int(changes.size()) + 1);
    const std::int64_t quietStart = std::int64_t(samples.size());
    // The last sample before each new chunk: ticks 349, 3349 and 6349. The line is high at all
    // three, so these changes carry time and no new level.
    for (const std::int64_t last : {quietStart - 1, quietStart + 2999, quietStart + 5999})
        EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [&](const Change& c) { return c.tick == last && c.levels == 1; }))
            << last;
}

// Copies the characters up to but without the closing zero, so it does not become part of the
// options.
OptionText Text(const char* ascii) { return OptionText(ascii, ascii + std::strlen(ascii)); }

TEST(CaptureWords, TheBusAndItsWordsOrARefusalNamingWhatIsAllowed) {
    const Settings spi = ReadOptions(Text("PORT=capture:a.sr BAUD=9600 POS=VERT BUS=SPI CLK=D3 CS=none CPOL=1 CPHA=1 SPEED=0"));
    EXPECT_EQ(spi.Refusal, "");
    EXPECT_EQ(spi.bus.bus, Bus::Spi);
    EXPECT_EQ(spi.bus.clk, "D3");
    EXPECT_EQ(spi.bus.cpol, 1); EXPECT_EQ(spi.bus.cpha, 1);
    EXPECT_EQ(spi.bus.speed, 0.0);
    const Settings i2c = ReadOptions(Text("PORT=capture:a.vcd BAUD=9600 POS=VERT BUS=I2C ADDR=0x3D SPEED=0.5"));
    EXPECT_EQ(i2c.Refusal, "");
    EXPECT_EQ(i2c.bus.address, 0x3D);
    EXPECT_EQ(i2c.bus.speed, 0.5);
    const Settings uart = ReadOptions(Text("PORT=capture:a.csv BAUD=57600 POS=VERT BUS=UART TX=Channel_1"));
    EXPECT_EQ(uart.Refusal, "");
    EXPECT_EQ(uart.bus.baud, 57600);
    struct Case {
        const char* words;
        const char* refusal;
    };
    // Each text is searched for as a part of the refusal, so wording around it may change. ADDR=80
    // is refused because it is read as hex: 0x80 is 128, one more than seven bits can hold. The
    // value fast comes back in capitals.
    const Case cases[] = {
        {"PORT=capture:a.sr BAUD=9600 POS=VERT", "capture takes BUS=SPI, SPI9, I2C or UART"},
        {"PORT=COM1 BAUD=9600 POS=VERT BUS=SPI", "BUS=SPI: BUS goes with PORT=capture:FILE"},
        {"PORT=capture:a.sr BAUD=9600 POS=VERT BUS=CAN", "BUS=CAN: BUS takes SPI, SPI9, I2C or UART"},
        {"PORT=capture:a.sr BAUD=9600 POS=VERT BUS=SPI SCL=D0", "SCL=D0: SCL goes with BUS=I2C"},
        {"PORT=capture:a.sr BAUD=9600 POS=VERT BUS=SPI9 DC=D0", "DC=D0: DC goes with BUS=SPI"},
        {"PORT=COM1 BAUD=9600 POS=VERT TX=D0", "TX=D0: TX goes with BUS=UART and PORT=capture:FILE"},
        {"PORT=capture:a.sr BAUD=9600 POS=VERT BUS=I2C ADDR=80", "ADDR=80: ADDR takes a 7-bit address in hex"},
        {"PORT=capture:a.sr BAUD=9600 POS=VERT BUS=SPI CPOL=2", "CPOL=2: CPOL takes 0 or 1"},
        {"PORT=capture:a.sr BAUD=9600 POS=VERT BUS=SPI SPEED=fast", "SPEED=FAST: SPEED takes 0, 0.1 to 0.9"},
        {"PORT=capture:a.sr BAUD=9600 POS=VERT BUS=SPI CLK=", "CLK=: CLK takes the name of a channel"},
        {"PORT=capture: BAUD=9600 POS=VERT BUS=SPI", "capture takes capture:FILE"},
        {"PORT=capture:a.csv BAUD=0 POS=VERT BUS=UART", "BUS=UART takes BAUD=n"},
    };
    for (const Case& c : cases) {
        const Settings settings = ReadOptions(Text(c.words));
        EXPECT_NE(settings.Refusal.find(c.refusal), std::string::npos) << c.words << "\n" << settings.Refusal;
    }
    // Without the new words nothing changes.
    EXPECT_EQ(ReadOptions(Text("PORT=COM1 BAUD=9600 POS=VERT")).bus, BusOptions{});
    // A panel reads the D/C packets; any other picture the data bytes alone.
    EXPECT_TRUE(ReadOptions(Text("PORT=capture:a.sr BUS=SPI PANEL=SSD1306")).bus.packets);
    EXPECT_FALSE(ReadOptions(Text("PORT=capture:a.sr BUS=SPI POS=ROWS")).bus.packets);
}

}  // namespace
