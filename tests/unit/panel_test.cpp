// The packet reader and the controllers by their datasheets, with packets
// built here: what luma's drivers never send.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "display/pixel_buffer.h"
#include "display/pixel_format.h"
#include "panel/panel.h"
#include "panel/panel_stream.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string Packet(char tag, std::vector<std::uint8_t> bytes) {
    std::string out;
    AppendPackets(out, PacketTag(tag), bytes);
    return out;
}

struct Piece {
    PacketTag tag;
    std::string bytes;
    std::uint64_t offset;
};

TEST(PacketReader, ReadsPacketsSplitAnywhere) {
    const std::string stream = Packet('C', {0xAE, 0xAF}) + Packet('D', std::vector<std::uint8_t>(70000, 0x5A));
    ASSERT_EQ(stream.size(), 3 + 2 + 3 + 65535 + 3 + (70000 - 65535));
    for (std::size_t cut : {std::size_t(1), std::size_t(2), std::size_t(4), std::size_t(6), stream.size() - 1}) {
        SCOPED_TRACE(cut);
        PacketReader reader;
        std::string commands, data;
        std::uint64_t firstData = 0;
        auto sink = [&](PacketTag tag, std::span<const std::uint8_t> run, std::uint64_t offset, bool) {
            if (tag == PacketTag::Data && data.empty()) firstData = offset;
            (tag == PacketTag::Command ? commands : data).append(run.begin(), run.end());
        };
        const auto bytes = Bytes(stream);
        EXPECT_FALSE(reader.Feed(std::span(bytes).first(cut), sink));
        EXPECT_FALSE(reader.Feed(std::span(bytes).subspan(cut), sink));
        EXPECT_EQ(commands, std::string("\xAE\xAF"));
        EXPECT_EQ(data, std::string(70000, 0x5A));
        EXPECT_EQ(firstData, 8u);
        EXPECT_EQ(reader.Packets(), 3u);
    }
}

TEST(PacketReader, AFramingErrorIsSaidOnceAndSkipsUntilQuiet) {
    struct Case {
        const char* name;
        std::string bad;  // after one good packet
        std::uint64_t offset;
        std::uint8_t byte;
    };
    const Case cases[] = {
        {"a byte where a tag should be", "X", 4, 'X'},
        {"a zero length", std::string("D\0\0", 3), 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacketReader reader;
        std::string data;
        auto sink = [&](PacketTag, std::span<const std::uint8_t> run, std::uint64_t, bool) { data.append(run.begin(), run.end()); };
        const auto first = Bytes(Packet('D', {1}) + c.bad + Packet('D', {2}));
        const auto error = reader.Feed(first, sink);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->offset, c.offset);
        EXPECT_EQ(error->byte, c.byte);
        EXPECT_EQ(FramingErrorText(*error).find("framing error at byte " + std::to_string(c.offset)), 0u);
        // Still skipping: nothing drawn, nothing said again.
        EXPECT_FALSE(reader.Feed(Bytes(Packet('D', {3})), sink));
        EXPECT_EQ(data, "\x01");
        reader.Quiet();
        EXPECT_FALSE(reader.Feed(Bytes(Packet('D', {4})), sink));
        EXPECT_EQ(data, "\x01\x04");
    }
}

Panel Make(const char* name, PanelOptions options = {}) { return Panel(*FindPanel(name), options); }

void Feed(Panel& panel, const std::string& stream) {
    const auto bytes = Bytes(stream);
    ASSERT_FALSE(panel.Feed(bytes));
}

const std::uint32_t Dot = ShownPixel(RuleOf(PixelFormat::Mono), 1);
const std::uint32_t Background = ColourToPixel(BackgroundColour);

// The SSD1306's three addressing modes put the same bytes in different places.
TEST(PanelSsd1306, AddressingModes) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> setup;
        int x, y;  // where the third byte's top dot lands on the glass (driver orientation A1 C8)
    };
    const Case cases[] = {
        {"horizontal in a 2-column window", {0x20, 0x00, 0x21, 10, 11, 0x22, 2, 3}, 10, 24},
        {"vertical in a 2-page window", {0x20, 0x01, 0x21, 10, 11, 0x22, 2, 3}, 11, 16},
        {"page mode, column nibbles", {0x20, 0x02, 0xB5, 0x0A, 0x10}, 12, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel panel = Make("SSD1306");
        Feed(panel, Packet('C', {0xA8, 0x3F, 0xA1, 0xC8, 0xAF}) + Packet('C', c.setup) + Packet('D', {0, 0, 1}));
        const PixelImage picture = panel.Picture();
        int lit = 0;
        for (std::uint32_t p : picture.pixels) lit += p == Dot;
        EXPECT_EQ(lit, 1);
        EXPECT_EQ(picture.At(c.x, c.y), Dot);
        const PanelWriter writer = panel.WriterAt(c.x, c.y);
        ASSERT_TRUE(writer.written);
        EXPECT_EQ(writer.value, 1);
    }
}

TEST(PanelSsd1306, DisplayStateAndUnknownCommands) {
    Panel panel = Make("SSD1306");
    // Segment remap and COM scan the other way round from the driver's: the
    // first column's top dot shows at the glass's bottom right.
    Feed(panel, Packet('C', {0xA0, 0xC0, 0x20, 0x00, 0x21, 0, 127, 0x22, 0, 7, 0xAF, 0x38}) + Packet('D', {1}));
    EXPECT_EQ(panel.Picture().At(127, 63), Dot);
    EXPECT_EQ(panel.UnknownText(), "unknown commands: 0x38 x1");
    Feed(panel, Packet('C', {0xA7}));
    EXPECT_EQ(panel.Picture().At(127, 63), Background);
    EXPECT_EQ(panel.Picture().At(0, 0), Dot);
    Feed(panel, Packet('C', {0xAE}));
    for (std::uint32_t p : panel.Picture().pixels) ASSERT_EQ(p, Background);
}

// For the inspector: how many unknown commands came, the newest and where
// it stood; a known command's parameter that looks like one is no command,
// and the PCD8544's two instruction sets are counted together.
TEST(PanelUnknownCommands, TheNoteNamesTheCountAndTheNewest) {
    struct Case {
        const char* panel;
        std::string stream;
        const char* note;
    };
    const Case cases[] = {
        {"SSD1306", Packet('C', {0xAF}), ""},
        // 0x38 at byte 4, then a contrast of 0x39 (a parameter), then 0x3A at byte 11.
        {"SSD1306", Packet('C', {0xAF, 0x38}) + Packet('C', {0x81, 0x39, 0x3A}),
         "[2 unknown commands, the newest 0x3A at byte 10]"},
        // A DCS parameter comes as data: 0xF1 is COLMOD's, and 0xF0 no ILI9341 command.
        {"ILI9341", Packet('C', {0xF0}) + Packet('C', {0x3A}) + Packet('D', {0xF1}), "[1 unknown command, the newest 0xF0 at byte 3]"},
        // The extended set (function set 0x21) knows no 0x08; the basic set no 0x01.
        {"PCD8544", Packet('C', {0x01, 0x21, 0x08, 0x20}), "[2 unknown commands, the newest 0x08 at byte 5]"},
        {"PCD8544", Packet('C', {0x21, 0x08, 0x20, 0x01}), "[2 unknown commands, the newest 0x01 at byte 6]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Panel panel = Make(c.panel);
        Feed(panel, c.stream);
        EXPECT_EQ(panel.UnknownNote(), c.note);
    }
}

// MADCTL's exchange and mirrors on an ILI9341 as its driver holds it
// (0x28: landscape); COLMOD 16 bits.
TEST(PanelDcs, MadctlAndColmod) {
    struct Case {
        const char* name;
        std::uint8_t madctl;
        int x, y;  // where window (0, 0) lands on the 320 x 240 glass
    };
    const Case cases[] = {
        {"the driver's own", 0x28, 0, 0},
        {"no exchange: portrait memory", 0x08, 0, 0},
        {"mirror rows of memory (MY)", 0xA8, 319, 0},
        {"mirror columns of memory (MX)", 0x68, 0, 239},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel panel = Make("ILI9341");
        Feed(panel, Packet('C', {0x11}) + Packet('C', {0x29}) + Packet('C', {0x3A}) + Packet('D', {0x55}) +
                        Packet('C', {0x36}) + Packet('D', {c.madctl}) + Packet('C', {0x2A}) + Packet('D', {0, 0, 0, 0}) +
                        Packet('C', {0x2B}) + Packet('D', {0, 0, 0, 0}) + Packet('C', {0x2C}) + Packet('D', {0xF8, 0x00}));
        const PixelImage picture = panel.Picture();
        // MADCTL's BGR bit matches the module's, so red is red.
        EXPECT_EQ(picture.At(c.x, c.y), 0xFF0000u);
        const PanelWriter writer = panel.WriterAt(c.x, c.y);
        EXPECT_EQ(PanelWriterText(writer).find("[byte "), 0u);
        EXPECT_NE(PanelWriterText(writer).find(": 0x00, RAMWR at "), std::string::npos);
    }
}

// The start line (0x40-0x7F) names the RAM row shown at the glass's top:
// the picture moves up by that many rows, the rows above it wrapping to the
// bottom; the same in the SSD1306, SH1106 and ST7565-style command sets,
// whichever way their modules scan the commons.
TEST(PanelPage, TheStartLineMovesThePictureUp) {
    struct Case {
        int startLine, row, glassY;
    };
    const Case cases[] = {{0, 10, 10}, {4, 10, 6}, {12, 10, 62}, {63, 0, 1}, {63, 63, 0}};
    for (const char* name : {"SSD1306", "SH1106", "ST7567"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " start line " + std::to_string(c.startLine) + ", RAM row " +
                         std::to_string(c.row));
            const PanelKind& kind = *FindPanel(name);
            Panel panel = Make(name);
            const int column = kind.xoff + 5;
            Feed(panel, PanelSetupStream(kind, {}) +
                            Packet('C', {std::uint8_t(0x40 | c.startLine), std::uint8_t(0xB0 | c.row / 8),
                                         std::uint8_t(column & 15), std::uint8_t(0x10 | column >> 4)}) +
                            Packet('D', {std::uint8_t(1 << c.row % 8)}));
            const PixelImage picture = panel.Picture();
            int lit = 0;
            for (std::uint32_t p : picture.pixels) lit += p == Dot;
            EXPECT_EQ(lit, 1);
            EXPECT_EQ(picture.At(5, c.glassY), Dot);
        }
    }
}

// The SSD1306's continuous scrolls move the picture a step at a time, the
// first step some frames after the activation (0x2F): the picture is drawn
// as it stands at the activation. Their parameters (six for 0x26/0x27, five
// for 0x29/0x2A, two for 0xA3) are taken whole, none read as a command.
TEST(PanelSsd1306, AContinuousScrollShowsThePictureAsAtItsActivation) {
    const std::vector<std::vector<std::uint8_t>> scrolls = {
        {0x26, 0x00, 0x00, 0x07, 0x07, 0x00, 0xFF, 0x2F},
        {0x27, 0x00, 0x02, 0x00, 0x05, 0x00, 0xFF, 0x2F},
        {0xA3, 0x00, 0x40, 0x29, 0x00, 0x00, 0x07, 0x07, 0x01, 0x2F},
        {0xA3, 0x08, 0x30, 0x2A, 0x00, 0x01, 0x06, 0x06, 0x3F, 0x2F, 0x2E},
    };
    const PanelKind& kind = *FindPanel("SSD1306");
    std::vector<std::uint32_t> rgb(128 * 64, 0xFFFFFF);
    for (std::size_t i = 0; i < rgb.size(); i += 7) rgb[i] = 0;
    for (const auto& scroll : scrolls) {
        SCOPED_TRACE(int(scroll[0]));
        Panel panel = Make("SSD1306");
        Feed(panel, PanelSetupStream(kind, {}) + PanelPictureStream(kind, {}, 128, 64, rgb));
        const PixelImage before = panel.Picture();
        Feed(panel, Packet('C', scroll));
        EXPECT_EQ(panel.Picture().pixels, before.pixels);
        EXPECT_EQ(panel.UnknownText(), "");
    }
}

// DCS vertical scrolling, by the datasheets' rule: VSCRDEF splits the frame
// memory's lines into a top fixed area (TFA), a scroll area (VSA) and a
// bottom fixed area; VSCRSADD's VSP is the memory line shown on the scroll
// area's first line, the lines after it following and wrapping inside the
// area; NORON ends the scroll. Here on an ILI9488 held as its driver holds
// it (MADCTL 0x48: memory rows are the glass's rows), TFA 10, VSA 300.
TEST(PanelDcs, VerticalScrollingMovesTheScrollArea) {
    struct Case {
        const char* name;
        int vsp;    // -1: no VSCRSADD
        bool normal;  // NORON after it
        int row;    // the memory line written
        int shownAt;  // the glass line it shows on
    };
    const Case cases[] = {
        {"defined, not started", -1, false, 100, 100},
        {"started at the area's first line", 10, false, 100, 100},
        {"a line after VSP", 50, false, 100, 60},
        {"a line before VSP wraps to the area's end", 50, false, 20, 280},
        {"the top fixed area stays", 50, false, 5, 5},
        {"the bottom fixed area stays", 50, false, 400, 400},
        {"VSP on the area's last line", 309, false, 309, 10},
        {"and the area's first line after it", 309, false, 10, 11},
        {"NORON ends the scroll", 50, true, 100, 100},
    };
    auto word = [](int v) { return std::vector<std::uint8_t>{std::uint8_t(v >> 8), std::uint8_t(v & 0xFF)}; };
    auto words = [&](std::initializer_list<int> values) {
        std::vector<std::uint8_t> out;
        for (int v : values)
            for (std::uint8_t b : word(v)) out.push_back(b);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PanelKind& kind = *FindPanel("ILI9488");
        Panel panel = Make("ILI9488");
        std::vector<std::uint8_t> red;
        for (int i = 0; i < 320; ++i) red.insert(red.end(), {0xF8, 0x00});
        std::string stream = PanelSetupStream(kind, {}) + Packet('C', {0x3A}) + Packet('D', {0x55}) +
                             Packet('C', {0x2A}) + Packet('D', words({0, 319})) + Packet('C', {0x2B}) +
                             Packet('D', words({c.row, c.row})) + Packet('C', {0x2C}) + Packet('D', red) +
                             Packet('C', {0x33}) + Packet('D', words({10, 300, 170}));
        if (c.vsp >= 0) stream += Packet('C', {0x37}) + Packet('D', word(c.vsp));
        if (c.normal) stream += Packet('C', {0x13});
        Feed(panel, stream);
        const PixelImage picture = panel.Picture();
        std::vector<int> redLines;
        for (int y = 0; y < picture.height; ++y)
            if (picture.At(0, y) == 0xFF0000u) redLines.push_back(y);
        EXPECT_EQ(redLines, std::vector<int>{c.shownAt});
    }
}

// The update rule the program and serialdots-render --frames share: a
// frame's data in three packets is one update, when its window is filled;
// a write cut short is held until the line goes quiet.
TEST(PanelDcs, AFrameInSeveralPacketsIsOneUpdate) {
    const PanelKind& kind = *FindPanel("ILI9341");
    Panel panel = Make("ILI9341");
    Feed(panel, PanelSetupStream(kind, {}));
    (void)panel.TakeUpdated();
    const std::string frame = PanelPictureStream(kind, {}, 320, 240, std::vector<std::uint32_t>(320 * 240, 0xFF0000));
    const auto bytes = Bytes(frame);
    int updates = 0, packets = 0;
    ASSERT_FALSE(panel.Feed(bytes, [&] { ++packets, updates += panel.TakeUpdated(); }));
    EXPECT_EQ(packets, 8);  // CASET, RASET and their data, RAMWR, three data packets
    EXPECT_EQ(updates, 1);
    // The window and one data packet of the next frame: held, then the line goes quiet.
    const auto part = Bytes(frame.substr(0, frame.size() - 65535 - 3 - 22530 - 3));
    ASSERT_FALSE(panel.Feed(part));
    EXPECT_FALSE(panel.TakeUpdated());
    EXPECT_TRUE(panel.Holding());
    panel.Quiet();
    EXPECT_TRUE(panel.TakeUpdated());
    EXPECT_FALSE(panel.Holding());
}

TEST(PanelDcs, SleepAndDisplayOffShowBackgroundAndKeepRam) {
    Panel panel = Make("ST7735");
    const std::string frame = Packet('C', {0x2A}) + Packet('D', {0, 0, 0, 0}) + Packet('C', {0x2B}) +
                              Packet('D', {0, 0, 0, 0}) + Packet('C', {0x2C}) + Packet('D', {0, 0xFC, 0});
    Feed(panel, Packet('C', {0x36}) + Packet('D', {0x60}) + frame);
    EXPECT_EQ(panel.Picture().At(0, 0), Background);  // still asleep after reset
    Feed(panel, Packet('C', {0x11}) + Packet('C', {0x29}));
    EXPECT_EQ(panel.Picture().At(0, 0), 0x00FF00u);
    Feed(panel, Packet('C', {0x10}));
    EXPECT_EQ(panel.Picture().At(0, 0), Background);
    Feed(panel, Packet('C', {0x11}));
    EXPECT_EQ(panel.Picture().At(0, 0), 0x00FF00u);
}

TEST(PanelColour, Ssd1331DrawsRectangles) {
    Panel panel = Make("SSD1331");
    // Fill on, a rectangle with a red outline and a blue inside, in the driver's orientation.
    Feed(panel, Packet('C', {0xA0, 0x72, 0xAF, 0x26, 0x01, 0x22, 10, 10, 20, 15, 0x3F, 0, 0, 0, 0, 0x3F}));
    const PixelImage picture = panel.Picture();
    // The driver's column remap mirrors RAM onto the glass; its COM remap is wired to match.
    EXPECT_EQ(picture.At(10, 10), 0xFF0000u);
    EXPECT_EQ(picture.At(15, 12), 0x0000FFu);
    EXPECT_EQ(picture.At(21, 12), Background);  // never written
}

// The SSD1680 by its datasheet, with packets made here: both RAMs written
// through a window, nothing shown until the master activation (0x20), then
// red over black and white; the data entry mode's Y-first direction.
TEST(PanelEpaper, Ssd1680ShowsItsRamsAtTheActivation) {
    auto command = [](std::vector<std::uint8_t> opAndParams) {
        std::string out = Packet('C', {opAndParams[0]});
        if (opAndParams.size() > 1) out += Packet('D', std::vector<std::uint8_t>(opAndParams.begin() + 1, opAndParams.end()));
        return out;
    };
    struct Case {
        const char* name;
        std::uint8_t entry;
        int redX, redY;  // where the red RAM's second byte's first pixel lands
    };
    const Case cases[] = {
        {"X first, both up (0x03)", 0x03, 8, 0},
        {"Y first, both up (0x07)", 0x07, 0, 1},
    };
    const std::uint32_t red = ShownPixel(RuleOf(PixelFormat::Rgb888), 0xFF0000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel panel = Make("SSD1680");
        // Black everywhere in a 2 x 2-byte window at the RAM's corner, one red byte's worth.
        Feed(panel, command({0x12}) + command({0x11, c.entry}) + command({0x44, 0, 1}) + command({0x45, 0, 0, 1, 0}) +
                        command({0x4E, 0}) + command({0x4F, 0, 0}) + command({0x24}) + Packet('D', {0, 0, 0, 0}) +
                        command({0x4E, 0}) + command({0x4F, 0, 0}) + command({0x26}) + Packet('D', {0, 0x80, 0, 0}));
        EXPECT_EQ(panel.Picture().At(0, 0), Background) << "nothing before the activation";
        Feed(panel, command({0x22, 0xF7}) + command({0x20}));
        const PixelImage picture = panel.Picture();
        EXPECT_EQ(picture.At(0, 0), Dot);
        EXPECT_EQ(picture.At(c.redX, c.redY), red);
        EXPECT_EQ(picture.At(16, 0), Background) << "outside the window: white";
        EXPECT_NE(PanelWriterText(panel.WriterAt(c.redX, c.redY)).find(": 0x80, WRITERAMRED at "), std::string::npos);
        // A second picture into RAM shows only at the next activation.
        Feed(panel, command({0x4E, 0}) + command({0x4F, 0, 0}) + command({0x24}) + Packet('D', {0xFF}));
        EXPECT_EQ(panel.Picture().At(0, 0), Dot);
        Feed(panel, command({0x20}));
        EXPECT_EQ(panel.Picture().At(0, 0), Background);
    }
}

// The Sharp memory LCD's line protocol, with transfers made here: a clear,
// lines written by their reversed addresses with trailers between them, the
// VCOM bit changing nothing that shows, a trailer where an address would be
// ending the transfer.
TEST(PanelMemoryLcd, LinesByReversedAddressShowAtOnce) {
    PanelOptions small;
    small.width = 128;
    small.height = 128;
    Panel panel(*FindPanel("SHARPMIP"), small);
    ASSERT_EQ(panel.Error(), "");
    auto line = [](int number, std::uint8_t first) {
        std::vector<std::uint8_t> bytes;
        std::uint8_t address = 0;
        for (int i = 0; i < 8; ++i) address |= std::uint8_t((number >> i & 1) << (7 - i));
        bytes.push_back(address);
        bytes.push_back(first);
        bytes.insert(bytes.end(), 15, 0xFF);  // the rest of the 128 pixels white
        bytes.push_back(0x00);                 // the line's trailer
        return bytes;
    };
    std::vector<std::uint8_t> write{0xC0};  // write, VCOM high
    for (auto part : {line(1, 0x7F), line(128, 0xFE)}) write.insert(write.end(), part.begin(), part.end());
    write.push_back(0x00);  // the transfer's trailer
    write.insert(write.end(), {0x01, 0x7F});  // after the trailer: nothing
    Feed(panel, Packet('D', {0x20, 0x00}) + Packet('D', write));
    PixelImage picture = panel.Picture();
    EXPECT_EQ(picture.At(0, 0), Dot) << "line 1, its first pixel black";
    EXPECT_EQ(picture.At(1, 0), Background);
    EXPECT_EQ(picture.At(7, 127), Dot) << "line 128, its eighth pixel black";
    EXPECT_EQ(picture.At(0, 127), Background);
    EXPECT_EQ(picture.At(0, 1), Background) << "nothing beyond the trailer";
    EXPECT_NE(PanelWriterText(panel.WriterAt(0, 0)).find(": 0x7F, WRITELINE at "), std::string::npos);
    // Only VCOM: nothing changes; a clear whitens all.
    Feed(panel, Packet('D', {0x40, 0x00}));
    EXPECT_EQ(panel.Picture().At(0, 0), Dot);
    Feed(panel, Packet('D', {0x20, 0x00}));
    EXPECT_EQ(panel.Picture().At(0, 0), Background);
}

TEST(PanelOptionsCheck, RefusesWhatCannotBeShown) {
    EXPECT_FALSE(CheckPanelOptions(*FindPanel("SSD1306"), {}));
    EXPECT_TRUE(CheckPanelOptions(*FindPanel("SSD1306"), {0, 0, -1, -1, 45}));
    PanelOptions wide;
    wide.width = 140;
    const auto why = CheckPanelOptions(*FindPanel("SSD1306"), wide);
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("does not fit the SSD1306's RAM (128 x 64)"), std::string::npos);
    PanelOptions offset;
    offset.xoff = 4;
    EXPECT_FALSE(CheckPanelOptions(*FindPanel("SH1106"), offset));
    offset.xoff = 5;
    EXPECT_TRUE(CheckPanelOptions(*FindPanel("SH1106"), offset));
}

// The sender's streams, for every panel, the ones luma has no driver for
// among them: the picture it was given, after a whole one and a partial one.
TEST(PanelStream, EveryPanelShowsThePictureSent) {
    auto formatOf = [](const PanelKind& kind) {
        switch (kind.family) {
        case PanelFamily::Page: case PanelFamily::Pcd8544: case PanelFamily::Epaper: case PanelFamily::MemoryLcd:
            return PixelFormat::Mono;
        case PanelFamily::Grey: return PixelFormat::Gray4;
        case PanelFamily::Colour: return PixelFormat::Rgb565;
        case PanelFamily::Dcs: return kind.variant == 3 || kind.variant == 4 ? PixelFormat::Rgb666 : PixelFormat::Rgb565;
        }
        return PixelFormat::Mono;
    };
    std::mt19937 random(38);
    for (const PanelKind& kind : Panels())
        for (int rotate : {0, 90, 180, 270}) {
            SCOPED_TRACE(std::string(kind.name) + " ROTATE=" + std::to_string(rotate));
            PanelOptions options;
            options.rotate = rotate;
            Panel panel(kind, options);
            const int w = panel.Width(), h = panel.Height();
            std::vector<std::uint32_t> rgb(std::size_t(w) * h);
            for (std::uint32_t& p : rgb) p = random() & 0xFFFFFF;
            auto check = [&] {
                const PixelFormatRule& rule = RuleOf(formatOf(kind));
                const PixelImage picture = panel.Picture();
                int wrong = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const std::uint32_t c = rgb[std::size_t(y) * w + x];
                        const std::uint32_t want =
                            ShownPixel(rule, ValueOfColour(rule, std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)));
                        wrong += picture.At(x, y) != want;
                    }
                EXPECT_EQ(wrong, 0);
            };
            Feed(panel, PanelSetupStream(kind, options) + PanelPictureStream(kind, options, w, h, rgb));
            check();
            EXPECT_EQ(panel.UnknownText(), "");
            // A partial update of a corner of the glass.
            const PanelOptions glass = ResolvedOptions(kind, options);
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 13; ++x) {
                    rgb[std::size_t(y) * w + x] = 0xFFFFFF - rgb[std::size_t(y) * w + x];
                }
            // The part of the glass those picture pixels cover.
            int gx0 = glass.width, gy0 = glass.height, gx1 = 0, gy1 = 0;
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 13; ++x) {
                    int gx, gy;
                    GlassOfPicture(glass, x, y, gx, gy);
                    gx0 = std::min(gx0, gx), gy0 = std::min(gy0, gy), gx1 = std::max(gx1, gx), gy1 = std::max(gy1, gy);
                }
            Feed(panel, PanelPictureStream(kind, options, w, h, rgb, gx0, gy0, gx1 - gx0 + 1, gy1 - gy0 + 1));
            check();
        }
}

}  // namespace
