// The option step: command lines and the settings they give, and how the
// program's own path is cut off the command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "words/geometry_words.h"
#include "words/words.h"

namespace {

// The tables are plain ASCII; this widens them to the platform's OptionChar.
OptionText Text(const char* ascii) { return OptionText(ascii, ascii + std::strlen(ascii)); }

// On POSIX the port name keeps the letter case typed (device paths are
// case-sensitive); on Windows the whole word is upper-cased first.
const char* PortName(const char* asTyped, const char* upperCased) {
    if constexpr (std::is_same_v<OptionChar, char>) {
        return asTyped;
    } else {
        return upperCased;
    }
}

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

struct OptionCase {
    const char* fault;  // what a failure of this row points to
    const char* optionText;
    const char* port;
    std::int32_t baud;
    const char* layout;  // the POS value as read; only HORZ (and the newer names) differ from VERT
};

std::vector<OptionCase> OptionCases() {
    return {
        {"empty text keeps the defaults", "", "COM3", 115200, "VERT"},
        {"the three keywords", "PORT=COM5 BAUD=2400 POS=HORZ", "COM5", 2400, "HORZ"},
        {"keywords in lower case", "port=com5 baud=2400 pos=horz", PortName("com5", "COM5"), 2400, "HORZ"},
        {"device path keeps its case on POSIX", "port=/dev/ttyUSB0", PortName("/dev/ttyUSB0", "/DEV/TTYUSB0"), 115200,
         "VERT"},
        {"layout is upper-cased even where the port keeps case", "pos=port", PortName("port", "PORT"), 115200, "PORT"},
        {"a later word overrides", "PORT=COM5 PORT=COM6", "COM6", 115200, "VERT"},
        {"a later empty value overrides", "BAUD=2400 BAUD", "COM3", 0, "VERT"},
        {"empty words change nothing", "PORT=COM5  BAUD=2400 ", "COM5", 2400, "VERT"},
        {"leading space gives an empty first word", " PORT=COM5", "COM5", 115200, "VERT"},
        {"keyword without = empties the port", "PORT", "", 115200, "VERT"},
        {"nothing after =", "PORT=", "", 115200, "VERT"},
        {"spaces around = make three words", "PORT = COM5", "", 115200, "VERT"},
        {"value after the first = only", "PORT=COM4=X", "COM4=X", 115200, "VERT"},
        {"keyword inside a longer word", "PORTABLE=x", PortName("x", "X"), 115200, "VERT"},
        {"keyword at the end of a longer word", "COMPORT=x", PortName("x", "X"), 115200, "VERT"},
        {"keyword in the middle of a longer word", "REPORT=x", PortName("x", "X"), 115200, "VERT"},
        {"BAUDRATE contains BAUD", "BAUDRATE=2400", "COM3", 2400, "VERT"},
        {"POSITION contains POS", "POSITION=HORZ", "COM3", 115200, "HORZ"},
        {"keyword found in the value", "POS=PORTRAIT", "PORTRAIT", 115200, "PORTRAIT"},
        {"one word sets two settings", "PORT=POS1", "POS1", 115200, "POS1"},
        {"one word sets all three", "PORTBAUDPOS=7", "7", 7, "7"},
        {"device namespace path unchanged", "PORT=\\\\.\\COM10", "\\\\.\\COM10", 115200, "VERT"},
        {"quotes stay in the value", "PORT=\"COM5\"", "\"COM5\"", 115200, "VERT"},
        {"quotes do not hold a space", "PORT=\"COM 5\"", "\"COM", 115200, "VERT"},
        {"speed 0.5 rounds to even 0", "BAUD=0.5", "COM3", 0, "VERT"},
        {"speed 2.5 rounds to even 2", "BAUD=2.5", "COM3", 2, "VERT"},
        {"speed 3.5 rounds to even 4", "BAUD=3.5", "COM3", 4, "VERT"},
        {"speed with exponent", "BAUD=1.152E5", "COM3", 115200, "VERT"},
        {"speed in hexadecimal", "BAUD=&H1C200", "COM3", 115200, "VERT"},
        {"speed that is not a number", "BAUD=FAST", "COM3", 0, "VERT"},
        {"speed keyword with empty value", "BAUD=", "COM3", 0, "VERT"},
        {"speed keyword without =", "BAUD", "COM3", 0, "VERT"},
        {"negative speed", "BAUD=-300", "COM3", -300, "VERT"},
        {"speed out of 32-bit range", "BAUD=1E10", "COM3", kInt32Min, "VERT"},
        {"speed value is not trimmed but the reader skips a tab", "BAUD=\t2400", "COM3", 2400, "VERT"},
        {"layout value upper-cased", "POS=horz", "COM3", 115200, "HORZ"},
        {"other layout values kept as given", "POS=HORIZONTAL", "COM3", 115200, "HORIZONTAL"},
        {"empty layout", "POS=", "COM3", 115200, ""},
        {"tab does not separate words", "PORT=COM5\tBAUD=2400", "COM5\tBAUD=2400", 0, "VERT"},
    };
}

TEST(ReadOptions, CommandLinesGiveTheirSettings) {
    for (const OptionCase& c : OptionCases()) {
        SCOPED_TRACE(std::string(c.fault) + ": [" + c.optionText + "]");
        const Settings settings = ReadOptions(Text(c.optionText));
        EXPECT_EQ(settings.PortName, c.port);
        EXPECT_EQ(settings.BaudRate, c.baud);
        EXPECT_EQ(settings.geometry.layout, LayoutFromName(c.layout).value_or(Layout::Vertical));
    }
}

struct TailCase {
    const char* fault;
    const char* commandLine;
    const char* optionText;
};

constexpr TailCase kTailCases[] = {
    {"empty line", "", ""},
    {"path alone", "sd.exe", ""},
    {"path then one space", "sd.exe PORT=COM5", "PORT=COM5"},
    {"all spaces after the path go, trailing ones stay", "sd.exe   PORT=COM5  ", "PORT=COM5  "},
    {"tab after the path starts the text", "sd.exe\tPORT=COM5", "\tPORT=COM5"},
    {"quoted path with a space", "\"C:\\My Ports\\sd.exe\" PORT=COM5", "PORT=COM5"},
    {"text right after the closing quote", "\"C:\\sd.exe\"PORT=COM5", "PORT=COM5"},
    {"only spaces go after the closing quote", "\"C:\\sd.exe\"  \tPORT=COM5", "\tPORT=COM5"},
    {"unclosed quote takes the whole line", "\"C:\\sd.exe PORT=COM5", ""},
    {"empty quoted path", "\"\"", ""},
    {"leading spaces leave the path as first word", "  sd.exe PORT=COM5", "sd.exe PORT=COM5"},
    {"quotes after the path stay", "sd.exe \"PORT=COM 5\"", "\"PORT=COM 5\""},
};

TEST(CommandLineTail, CutsOffTheProgramPath) {
    for (const TailCase& c : kTailCases) {
        SCOPED_TRACE(std::string(c.fault) + ": [" + c.commandLine + "]");
        const OptionText line = Text(c.commandLine);
        EXPECT_EQ(OptionText(CommandLineTail(std::basic_string_view<OptionChar>(line))), Text(c.optionText));
    }
}

// Whole command lines through both steps: what is left of the path is
// examined like any other word.
TEST(CommandLineTail, LeadingSpaceMakesThePathAWord) {
    const OptionText line = Text(" C:\\Report\\sd.exe BAUD=2400");
    const Settings settings = ReadOptions(CommandLineTail(std::basic_string_view<OptionChar>(line)));
    EXPECT_EQ(settings.PortName, "") << "the path contains PORT and no =";
    EXPECT_EQ(settings.BaudRate, 2400);
}

TEST(CommandLineTail, QuotedPathWithKeywordIsNotExamined) {
    const OptionText line = Text("\"C:\\My Ports\\sd.exe\" BAUD=9600");
    const Settings settings = ReadOptions(CommandLineTail(std::basic_string_view<OptionChar>(line)));
    EXPECT_EQ(settings.PortName, "COM3");
    EXPECT_EQ(settings.BaudRate, 9600);
}

// The geometry words and QUEUE (issue 11): what each line gives, and the
// values that are refused with the word named.
struct TableWordCase {
    const char* fault;
    const char* optionText;
    Geometry geometry;
    std::int32_t queue;
    const char* refusal;  // "" when the line is accepted
};

Geometry G(Layout layout, bool exact, std::int32_t width, std::int32_t height, BitOrder bits, bool invert,
           std::int32_t scale, std::int64_t skip) {
    Geometry g;
    g.layout = layout;
    g.exact = exact;
    g.width = width;
    g.height = height;
    g.bits = bits;
    g.invert = invert;
    g.scale = scale;
    g.skip = skip;
    return g;
}

// A geometry with a pixel format and the bytes around each line.
Geometry P(Geometry g, PixelFormat pixel, std::int32_t head = 0, std::int32_t tail = 0) {
    g.pixel = pixel;
    g.head = head;
    g.tail = tail;
    return g;
}

// POS=GUESS: the geometry the guess starts from.
Geometry Guessed(Geometry g) {
    g.guess = true;
    return g;
}

Geometry FullRange(Geometry g) {
    g.fullRange = true;
    return g;
}

constexpr auto Vert = Layout::Vertical, Horz = Layout::Horizontal, Rows = Layout::Rows, EscPos = Layout::EscPos;
constexpr auto Lsb = BitOrder::LsbFirst, Msb = BitOrder::MsbFirst;

std::vector<TableWordCase> TableWordCases() {
    return {
        {"no words: today's drawing", "", Geometry{}, 20000, ""},
        {"POS alone stays exact", "POS=HORZ", G(Horz, true, 300, 240, Lsb, false, 0, 0), 20000, ""},
        {"other POS values stay vertical", "POS=PORTRAIT", Geometry{}, 20000, ""},
        {"ROWS is general, MSB first", "POS=ROWS", G(Rows, false, 300, 240, Msb, false, 0, 0), 20000, ""},
        {"OLED pages", "POS=HORZ WIDTH=128 SCALE=4", G(Horz, false, 128, 240, Lsb, false, 4, 0), 20000, ""},
        {"OLED vertical addressing", "POS=VERT HEIGHT=64", G(Vert, false, 300, 64, Lsb, false, 0, 0), 20000, ""},
        {"printer column image", "POS=VERT HEIGHT=24 BITS=MSB", G(Vert, false, 300, 24, Msb, false, 0, 0), 20000, ""},
        {"raster printer line", "POS=ROWS WIDTH=384 SCALE=1", G(Rows, false, 384, 240, Msb, false, 1, 0), 20000, ""},
        {"e-paper", "POS=ROWS WIDTH=250 INVERT=1", G(Rows, false, 250, 240, Msb, true, 0, 0), 20000, ""},
        {"memory LCD", "POS=ROWS BITS=LSB INVERT=1", G(Rows, false, 300, 240, Lsb, true, 0, 0), 20000, ""},
        {"lower case words", "pos=rows width=250 bits=lsb", G(Rows, false, 250, 240, Lsb, false, 0, 0), 20000, ""},
        {"default width fills the raster at the scale", "SCALE=3", G(Vert, false, 200, 240, Lsb, false, 3, 0), 20000,
         ""},
        {"SKIP alone switches to the general drawing", "SKIP=4", G(Vert, false, 300, 240, Lsb, false, 0, 4), 20000, ""},
        {"INVERT=0 is given, so general", "INVERT=0", G(Vert, false, 300, 240, Lsb, false, 0, 0), 20000, ""},
        {"a later word overrides", "WIDTH=0 WIDTH=128", G(Vert, false, 128, 240, Lsb, false, 0, 0), 20000, ""},
        {"a newer keyword counts only as the word's name", "BANDWIDTH=64", Geometry{}, 20000, ""},
        {"QUEUE alone keeps today's drawing", "QUEUE=16777216", Geometry{}, 16777216, ""},
        {"QUEUE of one byte", "QUEUE=1", Geometry{}, 1, ""},
        {"WIDTH 0", "WIDTH=0", Geometry{}, 20000, "WIDTH=0: WIDTH takes a whole number of dots from 1 to 16384"},
        {"WIDTH too large", "WIDTH=16385", Geometry{}, 20000, "WIDTH=16385: WIDTH takes"},
        {"WIDTH not a number", "WIDTH=12X", Geometry{}, 20000, "WIDTH=12X: WIDTH takes"},
        {"WIDTH empty", "WIDTH", Geometry{}, 20000, "WIDTH=: WIDTH takes"},
        {"HEIGHT not a multiple of 8", "HEIGHT=20", Geometry{}, 20000,
         "HEIGHT=20: HEIGHT takes a multiple of 8 from 8 to 4096"},
        {"HEIGHT 0", "HEIGHT=0", Geometry{}, 20000, "HEIGHT=0: HEIGHT takes"},
        {"HEIGHT with another layout", "POS=HORZ HEIGHT=64", Geometry{}, 20000,
         "HEIGHT=64: HEIGHT is for POS=VERT only"},
        {"SCALE 40", "SCALE=40", Geometry{}, 20000, "SCALE=40: SCALE takes a whole number from 1 to 16"},
        {"SCALE 0", "SCALE=0", Geometry{}, 20000, "SCALE=0: SCALE takes"},
        {"BITS=MIDDLE", "BITS=MIDDLE", Geometry{}, 20000, "BITS=MIDDLE: BITS takes LSB or MSB"},
        {"INVERT=2", "INVERT=2", Geometry{}, 20000, "INVERT=2: INVERT takes 1 (or 0)"},
        {"SKIP negative", "SKIP=-1", Geometry{}, 20000, "SKIP=-1: SKIP takes"},
        {"QUEUE=-1", "QUEUE=-1", Geometry{}, 20000, "QUEUE=-1: QUEUE takes a whole number of bytes from 1 to 16777216"},
        {"QUEUE above 16 MiB", "QUEUE=16777217", Geometry{}, 20000, "QUEUE=16777217: QUEUE takes"},
        {"QUEUE 0", "QUEUE=0", Geometry{}, 20000, "QUEUE=0: QUEUE takes"},
        {"printer page: 80 mm paper at one pixel a dot, a 1 MiB queue", "POS=ESCPOS",
         G(EscPos, false, 576, 240, Msb, false, 1, 0), 1048576, ""},
        {"printer page on 58 mm paper, larger", "POS=ESCPOS WIDTH=384 SCALE=2 SKIP=3",
         G(EscPos, false, 384, 240, Msb, false, 2, 3), 1048576, ""},
        {"QUEUE still sets the printer page's queue", "QUEUE=5000 POS=ESCPOS", G(EscPos, false, 576, 240, Msb, false, 1, 0),
         5000, ""},
        {"BITS with the printer page", "POS=ESCPOS BITS=LSB", Geometry{}, 20000,
         "BITS=LSB: BITS is not for POS=ESCPOS (the printer's commands fix the bit order)"},
        {"INVERT with the printer page", "POS=ESCPOS INVERT=1", Geometry{}, 20000, "INVERT=1: INVERT is not for POS=ESCPOS"},
        {"HEIGHT with the printer page", "POS=ESCPOS HEIGHT=24", Geometry{}, 20000, "HEIGHT=24: HEIGHT is for POS=VERT only"},
        {"a Star printer's roll: as the printer page's", "POS=STAR WIDTH=384",
         G(Layout::Star, false, 384, 240, Msb, false, 1, 0), 1048576, ""},
        {"BITS with a Star printer's roll", "POS=STAR BITS=MSB", Geometry{}, 20000,
         "BITS=MSB: BITS is not for POS=STAR (the printer's commands fix the bit order)"},
        {"TAIL with a Star printer's roll", "POS=STAR TAIL=1", Geometry{}, 20000, "TAIL=1: TAIL is not for POS=STAR"},
        {"a later good value overrides a bad one", "SCALE=40 SCALE=2", G(Vert, false, 300, 240, Lsb, false, 2, 0),
         20000, ""},
        {"PIXEL=MONO alone keeps today's drawing", "PIXEL=MONO", Geometry{}, 20000, ""},
        {"a colour TFT: as large as fits without SCALE", "POS=ROWS PIXEL=RGB565 WIDTH=320",
         P(G(Rows, false, 320, 240, Msb, false, 0, 0), PixelFormat::Rgb565), 20000, ""},
        {"a frame's HEIGHT: the queue holds one whole frame", "POS=ROWS PIXEL=RGB565 WIDTH=320 HEIGHT=240",
         P(G(Rows, false, 320, 240, Msb, false, 0, 0), PixelFormat::Rgb565), 153600, ""},
        {"a whole frame with its header and line framing", "POS=ROWS PIXEL=RGB888 WIDTH=320 HEIGHT=480 SKIP=8 TAIL=2",
         P(G(Rows, false, 320, 480, Msb, false, 0, 8), PixelFormat::Rgb888, 0, 2), 8 + 480 * 962 - 2, ""},
        {"a small frame: never less than the default", "POS=ROWS PIXEL=RGB565 WIDTH=64 HEIGHT=48",
         P(G(Rows, false, 64, 48, Msb, false, 0, 0), PixelFormat::Rgb565), 20000, ""},
        {"a frame too large: the most QUEUE takes", "POS=ROWS PIXEL=RGB888 WIDTH=16384 HEIGHT=4096",
         P(G(Rows, false, 16384, 4096, Msb, false, 0, 0), PixelFormat::Rgb888), 16777216, ""},
        {"QUEUE given wins over the frame", "POS=ROWS PIXEL=RGB565 WIDTH=320 HEIGHT=240 QUEUE=5000",
         P(G(Rows, false, 320, 240, Msb, false, 0, 0), PixelFormat::Rgb565), 5000, ""},
        {"HEIGHT with rows of dots", "POS=ROWS HEIGHT=64", Geometry{}, 20000, "HEIGHT=64: HEIGHT is for POS=VERT only"},
        {"an unknown format names the known ones", "pos=rows pixel=bgr888le",
         Geometry{}, 20000, "PIXEL=BGR888LE: PIXEL takes MONO, GRAY2, GRAY2LE, GRAY4, GRAY4LE, GRAY8, RGB332,"},
        {"grey OLED, low nibble first; the default width is one pixel a pixel", "pos=rows pixel=gray4le",
         P(G(Rows, false, 600, 240, Msb, false, 0, 0), PixelFormat::Gray4Le), 20000, ""},
        {"the default width at SCALE=3", "POS=ROWS PIXEL=RGB666 SCALE=3 INVERT=1",
         P(G(Rows, false, 200, 240, Msb, true, 3, 0), PixelFormat::Rgb666), 20000, ""},
        {"memory LCD lines", "POS=ROWS WIDTH=400 BITS=LSB INVERT=1 SKIP=1 HEAD=1 TAIL=1",
         P(G(Rows, false, 400, 240, Lsb, true, 0, 1), PixelFormat::Mono, 1, 1), 20000, ""},
        {"HEAD alone switches to the general drawing", "POS=HORZ HEAD=3",
         P(G(Horz, false, 300, 240, Lsb, false, 0, 0), PixelFormat::Mono, 3, 0), 20000, ""},
        {"TAIL on colour rows", "POS=ROWS PIXEL=GRAY8 TAIL=65536",
         P(G(Rows, false, 600, 240, Msb, false, 0, 0), PixelFormat::Gray8, 0, 65536), 20000, ""},
        {"a colour format with another layout", "PIXEL=RGB565 WIDTH=128", Geometry{}, 20000,
         "PIXEL=RGB565: PIXEL other than MONO goes with POS=ROWS only"},
        {"a colour format with the printer page", "POS=ESCPOS PIXEL=GRAY4", Geometry{}, 20000,
         "PIXEL=GRAY4: PIXEL other than MONO goes with POS=ROWS only"},
        {"BITS with a grey format", "POS=ROWS PIXEL=GRAY4 BITS=LSB", Geometry{}, 20000,
         "BITS=LSB: BITS is for PIXEL=MONO (PIXEL=GRAY4 names its own order)"},
        {"HEAD too large", "HEAD=65537", Geometry{}, 20000, "HEAD=65537: HEAD takes a whole number of bytes from 0 to 65536"},
        {"TAIL not a number", "POS=ROWS TAIL=1B", Geometry{}, 20000, "TAIL=1B: TAIL takes"},
        {"HEAD with the printer page", "POS=ESCPOS HEAD=2", Geometry{}, 20000,
         "HEAD=2: HEAD is not for POS=ESCPOS"},
        {"the guess: rows until a burst is guessed", "POS=GUESS", Guessed(G(Rows, false, 300, 240, Msb, false, 0, 0)),
         20000, ""},
        {"the guess keeps SKIP and SCALE", "pos=guess skip=8 scale=2", Guessed(G(Rows, false, 300, 240, Msb, false, 2, 8)),
         20000, ""},
        {"GUESS only as the whole value", "POS=GUESSED", Geometry{}, 20000, ""},
        {"WIDTH with the guess", "POS=GUESS WIDTH=128", Geometry{}, 20000,
         "WIDTH=128: WIDTH is guessed with POS=GUESS (give a layout, POS=ROWS, POS=HORZ or POS=VERT, to set it)"},
        {"PIXEL with the guess", "PIXEL=RGB565 POS=GUESS", Geometry{}, 20000, "PIXEL=RGB565: PIXEL is guessed"},
        {"INVERT with the guess", "POS=GUESS INVERT=1", Geometry{}, 20000, "INVERT=1: INVERT is guessed"},
        {"a later layout ends the guess", "POS=GUESS POS=ROWS WIDTH=128", G(Rows, false, 128, 240, Msb, false, 0, 0),
         20000, ""},
        {"a camera's 4:2:2 frame, limited range", "POS=ROWS PIXEL=YUYV WIDTH=640 HEIGHT=480",
         P(G(Rows, false, 640, 480, Msb, false, 0, 0), PixelFormat::Yuyv), 614400, ""},
        {"a planar frame: the queue holds its colour planes too", "POS=ROWS PIXEL=NV12 WIDTH=320 HEIGHT=240 RANGE=FULL",
         FullRange(P(G(Rows, false, 320, 240, Msb, false, 0, 0), PixelFormat::Nv12)), 115200, ""},
        {"an odd planar width: its last colour sample covers one pixel", "POS=ROWS PIXEL=I420 WIDTH=161 HEIGHT=120",
         P(G(Rows, false, 161, 120, Msb, false, 0, 0), PixelFormat::I420), 161 * 120 + 2 * 81 * 60, ""},
        {"Bayer rows with a header on each", "POS=ROWS PIXEL=BAYER_GRBG8 WIDTH=64 HEAD=2",
         P(G(Rows, false, 64, 240, Msb, false, 0, 0), PixelFormat::BayerGrbg8, 2), 20000, ""},
        {"RANGE=LIMITED as the default", "POS=ROWS PIXEL=Y8 WIDTH=64 RANGE=LIMITED",
         P(G(Rows, false, 64, 240, Msb, false, 0, 0), PixelFormat::Y8), 20000, ""},
        {"an odd width where pixels pair", "POS=ROWS PIXEL=UYVY WIDTH=321", Geometry{}, 20000,
         "WIDTH=321: WIDTH is even for PIXEL=UYVY (two pixels share each colour sample)"},
        {"an odd default width where pixels pair", "POS=ROWS PIXEL=YVYU SCALE=7", Geometry{}, 20000,
         "WIDTH=85: WIDTH is even for PIXEL=YVYU"},
        {"a planar frame needs its rows", "POS=ROWS PIXEL=NV21 WIDTH=320", Geometry{}, 20000,
         "PIXEL=NV21: PIXEL needs HEIGHT"},
        {"a planar frame has no rows to frame", "POS=ROWS PIXEL=I420 WIDTH=320 HEIGHT=240 TAIL=1", Geometry{}, 20000,
         "TAIL=1: TAIL is not for PIXEL=I420"},
        {"a camera's picture is not inverted", "POS=ROWS PIXEL=BAYER_RGGB8 WIDTH=64 INVERT=1", Geometry{}, 20000,
         "INVERT=1: INVERT is not for PIXEL=BAYER_RGGB8"},
        {"RANGE without YUV", "POS=ROWS PIXEL=RGB565 WIDTH=64 RANGE=FULL", Geometry{}, 20000,
         "RANGE=FULL: RANGE is for a camera's YUV formats"},
        {"RANGE with dots", "RANGE=FULL", Geometry{}, 20000, "RANGE=FULL: RANGE is for a camera's YUV formats"},
        {"RANGE with a mosaic", "POS=ROWS PIXEL=BAYER_BGGR8 WIDTH=64 RANGE=FULL", Geometry{}, 20000,
         "RANGE=FULL: RANGE is for"},
        {"RANGE neither", "POS=ROWS PIXEL=YUYV WIDTH=64 RANGE=TV", Geometry{}, 20000,
         "RANGE=TV: RANGE takes LIMITED or FULL"},
        {"a picture file a frame: POS=ROWS without saying so", "PIXEL=JPEG",
         P(G(Rows, false, 600, 240, Msb, false, 0, 0), PixelFormat::Jpeg), 20000, ""},
        {"a picture file at a scale", "POS=ROWS PIXEL=PNG SCALE=3",
         P(G(Rows, false, 200, 240, Msb, false, 3, 0), PixelFormat::Png), 20000, ""},
        {"a picture file's size is its own", "PIXEL=JPEG WIDTH=320", Geometry{}, 20000,
         "WIDTH=320: WIDTH is not for PIXEL=JPEG (each frame is a whole picture file, with its own size)"},
        {"nor its rows", "PIXEL=BMP HEIGHT=240", Geometry{}, 20000, "HEIGHT=240: HEIGHT is not for PIXEL=BMP"},
        {"a picture file in another layout", "POS=HORZ PIXEL=PNG", Geometry{}, 20000,
         "PIXEL=PNG: PIXEL other than MONO goes with POS=ROWS only"},
        {"a camera format with another layout", "PIXEL=NV12 WIDTH=64 HEIGHT=48", Geometry{}, 20000,
         "PIXEL=NV12: PIXEL other than MONO goes with POS=ROWS only"},
    };
}

TEST(ReadOptions, TableWordsGiveTheirGeometryOrAreRefused) {
    for (const TableWordCase& c : TableWordCases()) {
        SCOPED_TRACE(std::string(c.fault) + ": [" + c.optionText + "]");
        const Settings settings = ReadOptions(Text(c.optionText));
        if (*c.refusal) {
            EXPECT_EQ(settings.Refusal.rfind(c.refusal, 0), 0u) << settings.Refusal;
            continue;
        }
        EXPECT_EQ(settings.Refusal, "");
        EXPECT_EQ(settings.geometry, c.geometry);
        EXPECT_EQ(settings.QueueBytes, c.queue);
    }
}

// The words a geometry is told in (the guess's, the live words' command
// line) read back as the same geometry.
TEST(GeometryWordsText, ReadsBackAsTheSameGeometry) {
    for (const TableWordCase& c : TableWordCases()) {
        if (*c.refusal) continue;
        const Geometry g = ReadOptions(Text(c.optionText)).geometry;
        const std::string words = GeometryWordsText(g);
        SCOPED_TRACE(std::string(c.fault) + ": [" + c.optionText + "] -> [" + words + "]");
        Geometry back = ReadOptions(Text(words.c_str())).geometry;
        // A frame's HEIGHT sets only QUEUE's default, which is not geometry.
        if (g.layout == Layout::Rows) back.height = g.height;
        EXPECT_EQ(back, g);
    }
    Geometry raster = G(Rows, false, 384, 240, Lsb, true, 1, 0);
    EXPECT_EQ(GeometryWordsText(raster), "POS=ROWS WIDTH=384 BITS=LSB INVERT=1 SCALE=1");
    EXPECT_EQ(GeometryWordsText(P(G(Rows, false, 320, 240, Msb, false, 0, 0), PixelFormat::Rgb565Le)),
              "POS=ROWS WIDTH=320 PIXEL=RGB565LE");
    EXPECT_EQ(GeometryWordsText(Geometry{}), "POS=VERT");
}

// The live words' steps, each from the words a run started with to the
// words it must give (told as GeometryWordsText tells them).
TEST(TurnGeometry, EachStepGivesItsWords) {
    using T = GeometryTurn;
    const struct {
        const char* from;
        T turn;
        const char* to;
    } cases[] = {
        {"", T::WidthMore, "POS=VERT WIDTH=301"},
        {"", T::WidthLess8, "POS=VERT WIDTH=292"},
        {"POS=ROWS WIDTH=1", T::WidthLess, "POS=ROWS WIDTH=1"},
        {"POS=ROWS WIDTH=16380", T::WidthMore8, "POS=ROWS WIDTH=16384"},
        {"POS=ROWS WIDTH=320", T::WidthMore8, "POS=ROWS WIDTH=328"},
        {"POS=HORZ WIDTH=128", T::SkipLess, "POS=HORZ WIDTH=128"},
        {"POS=HORZ WIDTH=128 SKIP=2", T::SkipMore, "POS=HORZ WIDTH=128 SKIP=3"},
        {"POS=HORZ WIDTH=128", T::NextLayout, "POS=ROWS WIDTH=128"},
        {"POS=ROWS WIDTH=128 BITS=LSB", T::NextLayout, "POS=VERT WIDTH=128"},
        {"POS=ROWS WIDTH=64 PIXEL=RGB565", T::NextLayout, "POS=VERT WIDTH=64"},
        {"POS=VERT WIDTH=128 HEIGHT=64", T::NextLayout, "POS=HORZ WIDTH=128"},
        {"POS=ROWS WIDTH=384", T::FlipBits, "POS=ROWS WIDTH=384 BITS=LSB"},
        {"POS=ROWS WIDTH=320 PIXEL=RGB565", T::FlipBits, "POS=ROWS WIDTH=320 PIXEL=RGB565"},
        {"POS=ROWS WIDTH=250 INVERT=1", T::FlipInvert, "POS=ROWS WIDTH=250"},
        {"POS=ROWS WIDTH=320 PIXEL=RGB565", T::NextPixel, "POS=ROWS WIDTH=320 PIXEL=RGB565LE"},
        {"POS=ROWS WIDTH=320 PIXEL=BGR888", T::NextPixel, "POS=ROWS WIDTH=320"},
        {"POS=HORZ WIDTH=128", T::PreviousPixel, "POS=ROWS WIDTH=128 PIXEL=BGR888"},
        {"POS=ROWS WIDTH=128 BITS=LSB", T::NextPixel, "POS=ROWS WIDTH=128 PIXEL=GRAY2"},
        {"", T::ScaleUp, "POS=VERT WIDTH=300 SCALE=1"},
        {"SCALE=16", T::ScaleUp, "POS=VERT WIDTH=37 SCALE=16"},
        {"SCALE=1", T::ScaleDown, "POS=VERT WIDTH=600 SCALE=1"},
        {"POS=GUESS SKIP=4", T::WidthMore, "POS=ROWS WIDTH=301 SKIP=4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.from + "] turn " + std::to_string(int(c.turn)));
        const Geometry turned = TurnGeometry(ReadOptions(Text(c.from)).geometry, c.turn);
        EXPECT_EQ(GeometryWordsText(turned), c.to);
        Geometry back = ReadOptions(Text(c.to)).geometry;
        if (back.layout == Layout::Rows) back.height = turned.height;
        EXPECT_EQ(back, turned) << "the words give the geometry turned";
    }
}

TEST(ReadOptions, PanelWordsGiveThePanelOrAreRefused) {
    struct Case {
        const char* optionText;
        PanelWords panel;
        const char* refusal;  // the start of it; empty: none
    };
    const Case cases[] = {
        {"PANEL=ssd1306", {"SSD1306"}, ""},
        {"PANEL=ST7735 WIDTH=128 HEIGHT=128 XOFF=2 YOFF=3 ROTATE=270 BUS=packets",
         {"ST7735", 128, 128, 2, 3, 270}, ""},
        {"PANEL=SSD1306 HEIGHT=32 SCALE=4 GAP=20", {"SSD1306", 0, 32}, ""},
        {"PANEL=SSD1308", {}, "PANEL=SSD1308: PANEL takes SSD1306, SSD1309, SH1106,"},
        {"ROTATE=90", {}, "ROTATE=90: ROTATE goes with PANEL=name"},
        {"XOFF=2 POS=ROWS", {}, "XOFF=2: XOFF goes with PANEL=name"},
        {"PANEL=SSD1306 ROTATE=45", {}, "ROTATE=45: ROTATE takes 0, 90, 180 or 270"},
        {"PANEL=SSD1306 BUS=SPI", {}, "BUS=SPI: BUS goes with PORT=capture:FILE"},
        {"BUS=PACKETS", {}, "BUS=PACKETS: BUS goes with PANEL=name"},
        {"PANEL=SSD1306 WIDTH=140", {}, "WIDTH=140: a 140 x 64 glass at 0, 0 does not fit the SSD1306's RAM (128 x 64)"},
        {"PANEL=SH1106 XOFF=5", {}, "XOFF=5: a 128 x 64 glass at 5, 0 does not fit the SH1106's RAM (132 x 64)"},
        {"PANEL=SSD1306 HEIGHT=0", {}, "HEIGHT=0: HEIGHT with PANEL takes a whole number of pixels from 1 to 1024"},
        {"PANEL=SSD1306 XOFF=1024", {}, "XOFF=1024: XOFF takes a whole number from 0 to 1023"},
        {"PANEL=ST7735 POS=ROWS", {}, "POS=ROWS: POS does not go with PANEL"},
        {"PANEL=ST7735 PIXEL=RGB565", {}, "PIXEL=RGB565: PIXEL does not go with PANEL"},
        {"PANEL=ST7735 FRAME=100", {}, "FRAME=100: FRAME does not go with PANEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionText);
        const Settings settings = ReadOptions(Text(c.optionText));
        if (*c.refusal) {
            EXPECT_EQ(settings.Refusal.rfind(c.refusal, 0), 0u) << settings.Refusal;
            continue;
        }
        EXPECT_EQ(settings.Refusal, "");
        EXPECT_EQ(settings.panel, c.panel);
    }
    // A capture's wires are a bus, never the packets (the port's name is
    // the platform's spelling, so only the reason is checked).
    EXPECT_NE(ReadOptions(Text("PANEL=SSD1306 PORT=capture:x.vcd BUS=PACKETS")).Refusal.find(": capture takes BUS=SPI"),
              std::string::npos);
    // Without PANEL, WIDTH and HEIGHT stay the geometry's.
    EXPECT_EQ(ReadOptions(Text("POS=VERT HEIGHT=32")).geometry.height, 32);
}

TEST(ReadOptions, SaveNamesAFolderTakenLikeThePortName) {
    EXPECT_EQ(ReadOptions(Text("")).SaveFolder, "") << "no SAVE: nothing is saved";
    // A path keeps its letter case wherever the port name does.
    const Settings settings = ReadOptions(Text("PORT=/tmp/Caps/x save=/tmp/Caps/x"));
    EXPECT_EQ(settings.Refusal, "");
    EXPECT_EQ(settings.SaveFolder, settings.PortName);
    EXPECT_EQ(ReadOptions(Text("SAVE=/a SAVE=/b PORT=/b")).SaveFolder, ReadOptions(Text("PORT=/b")).PortName)
        << "a later SAVE overrides";
    for (const char* line : {"SAVE", "SAVE=", "SAVE=/a SAVE="})
        EXPECT_EQ(ReadOptions(Text(line)).Refusal.rfind("SAVE=: SAVE takes the name of a folder", 0), 0u) << line;
}

TEST(ReadOptions, EveryGeometryWordIsFreeOfTheFirstThreeKeywords) {
    for (const GeometryWord& word : GeometryWords()) {
        if (word.keyword == "POS") continue;
        for (const char* keyword : {"PORT", "BAUD", "POS"})
            EXPECT_EQ(word.keyword.find(keyword), std::string_view::npos) << word.keyword;
    }
}

// Real paths through the option reader. A word named by a newer keyword
// sets that one setting, whatever its value spells; PORT, BAUD and POS
// still count wherever they stand, so a by-id name that holds "pos" sets
// the layout too, and says so.
TEST(ReadOptions, RealPathsSetOnlyTheWordTheyAreIn) {
    struct Case {
        const char* fault;
        const char* optionText;
        const char* port;       // as typed; upper-cased on Windows
        std::int32_t baud;
        Layout layout;
        const char* save;       // as typed; upper-cased on Windows
        const char* noteNames;  // "" when no word sets two settings
    };
    const char* const ftdi = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const char* const ch340 = "/dev/serial/by-id/usb-1a86_USB2.0-Serial-if00-port0";
    const char* const cp2102 = "/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0";
    const char* const printer = "/dev/serial/by-id/usb-Prolific_Technology_Inc._POS58_USB_Printer-if00-port0";
    const std::vector<std::pair<Case, std::string>> cases = {
        {{"FTDI adapter, saved into reports/", "", "", 115200, Vert, "/home/ada/reports/bench", ""},
         std::string("PORT=") + ftdi + " SAVE=/home/ada/reports/bench"},
        {{"CH340 adapter, saved into repos/", "", "", 921600, Rows, "/home/ada/repos/fw/captures", ""},
         std::string("PORT=") + ch340 + " BAUD=921600 POS=ROWS WIDTH=128 SAVE=/home/ada/repos/fw/captures"},
        {{"CP2102 adapter, saved into Sync/", "", "", 115200, Vert, "/home/ada/Sync/x", ""},
         std::string("PORT=") + cp2102 + " SAVE=/home/ada/Sync/x"},
        {{"a save folder spelling BAUD leaves the speed", "", "COM3", 115200, Vert, "/home/ada/baudrate-sweep", ""},
         "SAVE=/home/ada/baudrate-sweep"},
        {{"save folders spelling GAP, FRAME and WIDTH are no such words", "", "COM3", 115200, Vert,
          "/tmp/gap-test/frame-tests/width-check", ""},
         "SAVE=/tmp/gap-test/frame-tests/width-check"},
        {{"every keyword in a save folder", "", "COM3", 115200, Vert, "/srv/port-pos-skip-scale-invert-bits-queue", ""},
         "SAVE=/srv/port-pos-skip-scale-invert-bits-queue"},
        {{"a printer adapter's name after POS= sets the layout again, and says so", "", "", 115200, Vert, "", "PORT and POS"},
         std::string("POS=ESCPOS PORT=") + printer},
        {{"POS= after the printer adapter's name wins", "", "", 115200, EscPos, "", "PORT and POS"},
         std::string("PORT=") + printer + " POS=ESCPOS"},
        {{"one word, all three keywords", "", "7", 7, Vert, "", "PORT and BAUD and POS"}, "PORTBAUDPOS=7"},
    };
    for (const auto& [c, text] : cases) {
        SCOPED_TRACE(std::string(c.fault) + ": [" + text + "]");
        const Settings settings = ReadOptions(Text(text.c_str()));
        EXPECT_EQ(settings.Refusal, "");
        // The port is the PORT word's value where the case does not name one.
        const std::size_t portAt = text.find("PORT=") + 5;
        std::string port = *c.port ? c.port : text.substr(portAt, text.find(' ', portAt) - portAt);
        std::string save = c.save;
        if constexpr (!std::is_same_v<OptionChar, char>) {
            for (std::string* value : {&port, &save}) UpperCaseBytes(*value);
        }
        EXPECT_EQ(settings.PortName, port);
        EXPECT_EQ(settings.BaudRate, c.baud);
        EXPECT_EQ(settings.geometry.layout, c.layout);
        EXPECT_EQ(settings.SaveFolder, save);
        if (!*c.noteNames) {
            EXPECT_TRUE(settings.Notes.empty()) << settings.Notes.front();
            continue;
        }
        ASSERT_EQ(settings.Notes.size(), 1u);
        EXPECT_NE(settings.Notes[0].find(std::string("this word sets ") + c.noteNames), std::string::npos)
            << settings.Notes[0];
        EXPECT_NE(settings.Notes[0].find(port), std::string::npos) << "the note names the word: " << settings.Notes[0];
    }
}

// A word that sets nothing is still ignored, and said once at start, with
// the keyword it is nearest to when one is close; words that the keywords
// found anywhere read are no unknown words.
TEST(ReadOptions, WordsThatSetNothingAreSaidWithTheNearestKeyword) {
    struct Case {
        const char* optionText;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"WIDHT=128 POS=HORIZ SCAEL=4",
         {"WIDHT=128: not a word serialdots knows; did you mean WIDTH?",
          "SCAEL=4: not a word serialdots knows; did you mean SCALE?"}},
        {"--width=128", {"--width=128: not a word serialdots knows; did you mean WIDTH?"}},
        {"--foo", {"--foo: not a word serialdots knows"}},
        {"HIGHT=64 FRAMES=1024 SYNK=55AA", {"HIGHT=64: not a word serialdots knows; did you mean HEIGHT?",
                                              "FRAMES=1024: not a word serialdots knows; did you mean FRAME?",
                                              "SYNK=55AA: not a word serialdots knows; did you mean SYNC?"}},
        {"hello hello", {"hello: not a word serialdots knows"}},
        {"help --HELP -h", {"help: not a word serialdots knows; serialdots --help lists the words",
                            "--HELP: not a word serialdots knows; serialdots --help lists the words",
                            "-h: not a word serialdots knows; serialdots --help lists the words"}},
        {"WIDTHWIDTHWIDTH=1 HEIGHTS=8", {"WIDTHWIDTHWIDTH=1: not a word serialdots knows",
                                         "HEIGHTS=8: not a word serialdots knows; did you mean HEIGHT?"}},
        {"PORT=COM5  BAUD=2400 ", {}},
        {"COMPORT=x BAUDRATE=9600 POSITION=HORZ REPORT=y", {}},
        {"WIDTH=128 SCALE=4 QUEUE=100 SAVE=/tmp/x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionText);
        const Settings settings = ReadOptions(Text(c.optionText));
        EXPECT_EQ(settings.Refusal, "");
        std::vector<std::string> notes = c.notes;
        if constexpr (!std::is_same_v<OptionChar, char>) {
            // On Windows the word is named as read, upper-cased.
            for (std::string& note : notes) {
                std::string word = note.substr(0, note.find(':'));
                UpperCaseBytes(word);
                note = word + note.substr(note.find(':'));
            }
        }
        EXPECT_EQ(settings.Notes, notes);
    }
}

// FRAME, GAP and SYNC: the live frame mode's rule, or the refusal naming
// the word.
TEST(ReadOptions, FrameWordsGiveTheirRuleOrAreRefused) {
    struct Case {
        const char* optionText;
        FrameRule rule;
        const char* refusal;
    };
    const Case cases[] = {
        {"", FrameRule{}, ""},
        {"FRAME=1024", FrameRule{1024, 50, ""}, ""},
        {"frame=1024 gap=20 sync=55aa", FrameRule{1024, 20, "\x55\xAA"}, ""},
        {"FRAME=16777216 GAP=60000 SYNC=000102030405060708090A0B0C0D0E0F",
         FrameRule{16777216, 60000, std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16)}, ""},
        {"FRAME=1024 SKIP=8", FrameRule{1024, 50, ""}, ""},
        {"FRAME=0", FrameRule{}, "FRAME=0: FRAME takes a whole number of bytes from 1 to 16777216"},
        {"FRAME=16777217", FrameRule{}, "FRAME=16777217: FRAME takes"},
        {"FRAME=1K", FrameRule{}, "FRAME=1K: FRAME takes"},
        {"FRAME=8 GAP=0", FrameRule{}, "GAP=0: GAP takes a whole number of milliseconds from 1 to 60000"},
        {"FRAME=8 GAP=60001", FrameRule{}, "GAP=60001: GAP takes"},
        {"FRAME=8 SYNC=55A", FrameRule{}, "SYNC=55A: SYNC takes an even number of hex digits"},
        {"FRAME=8 SYNC=XY", FrameRule{}, "SYNC=XY: SYNC takes"},
        {"FRAME=8 SYNC", FrameRule{}, "SYNC=: SYNC takes"},
        {"GAP=20", FrameRule{}, "GAP=20: GAP goes with FRAME=n"},
        {"SYNC=55AA", FrameRule{}, "SYNC=55AA: SYNC goes with FRAME=n"},
        {"FRAME=8 SKIP=8", FrameRule{}, "FRAME=8: FRAME takes more bytes than SKIP drops from each frame (SKIP=8)"},
        {"PIXEL=JPEG", FrameRule{0, 50, "", PixelFormat::Jpeg}, ""},
        {"pixel=png scale=2", FrameRule{0, 50, "", PixelFormat::Png}, ""},
        {"POS=ROWS PIXEL=BMP", FrameRule{0, 50, "", PixelFormat::Bmp}, ""},
        {"PIXEL=JPEG FRAME=1024", FrameRule{}, "FRAME=1024: FRAME is not for PIXEL=JPEG (each frame is found by its own markers)"},
        {"PIXEL=PNG SYNC=55AA", FrameRule{}, "SYNC=55AA: SYNC is not for PIXEL=PNG"},
        {"PIXEL=JPEG GAP=20", FrameRule{}, "GAP=20: GAP goes with FRAME=n"},
        {"PIXEL=JPEG TEXT=1", FrameRule{0, 50, "", PixelFormat::Jpeg, true}, ""},
        {"TEXT=1 FRAME=1024 SYNC=55AA", FrameRule{1024, 50, "\x55\xAA", std::nullopt, true}, ""},
        {"text=1 b64=frame", FrameRule{0, 50, "", std::nullopt, true, "FRAME"}, ""},
        {"TEXT=1 PIXEL=PNG B64=PNGDUMP", FrameRule{0, 50, "", PixelFormat::Png, true, "PNGDUMP"}, ""},
        {"TEXT=0 PIXEL=BMP", FrameRule{0, 50, "", PixelFormat::Bmp}, ""},
        {"TEXT=1", FrameRule{}, "TEXT=1: TEXT=1 needs what marks the pictures: PIXEL=JPEG, PNG or BMP, SYNC with FRAME, or B64"},
        {"TEXT=1 FRAME=1024", FrameRule{}, "TEXT=1: TEXT=1 goes with FRAME only with SYNC"},
        {"TEXT=2 PIXEL=JPEG", FrameRule{}, "TEXT=2: TEXT takes 1 (log text beside the pictures) or 0"},
        {"B64=FRAME", FrameRule{}, "B64=FRAME: B64 goes with TEXT=1"},
        {"TEXT=1 B64=FR-AME", FrameRule{}, "B64=FR-AME: B64 takes a name of 1 to 32 letters and digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionText);
        const Settings settings = ReadOptions(Text(c.optionText));
        if (*c.refusal) {
            EXPECT_EQ(settings.Refusal.rfind(c.refusal, 0), 0u) << settings.Refusal;
            continue;
        }
        EXPECT_EQ(settings.Refusal, "");
        EXPECT_EQ(settings.frames, c.rule);
    }
}

// The PORT value's forms, RECORD and ANSWER: the settings they give, or
// the refusal naming the word. The forms themselves are read in
// sources_test.cpp; here, how the words hold together.
TEST(ReadOptions, SourceWordsGiveTheirSettingsOrAreRefused) {
    const bool linux = std::is_same_v<OptionChar, char>;
    struct Case {
        const char* optionText;
        const char* refusal;  // its start; "" when the line is taken
        const char* record;   // RECORD's value as typed
        bool answer;
    };
    const Case cases[] = {
        {"PORT=tcp:192.168.1.20:2000", "", "", false},
        {"PORT=listen:9100 POS=ESCPOS ANSWER=1", "", "", true},
        {"PORT=listen:0.0.0.0:9100 POS=ESCPOS ANSWER=0", "", "", false},
        {"PORT=tcp:bridge.local RECORD=/tmp/Run.rec", "PORT=tcp:bridge.local: tcp takes tcp:HOST:PORT", "", false},
        {"PORT=listen:70000", "PORT=listen:70000: listen takes listen:PORT or listen:ADDRESS:PORT", "", false},
        {"PORT=listen:printer:9100", "PORT=listen:printer:9100: listen takes", "", false},
        {"PORT=replay:", "PORT=replay:: replay takes replay:FILE", "", false},
        {"PORT=listen:9100 RECORD=/tmp/Run-Report.rec", "", "/tmp/Run-Report.rec", false},
        {"RECORD=", "RECORD=: RECORD takes the path of a file to write", "", false},
        {"PORT=listen:9100 POS=ESCPOS ANSWER=yes", "ANSWER=YES: ANSWER takes 1 (answer status requests) or 0", "",
         false},
        {"PORT=listen:9100 ANSWER=1", "ANSWER=1: ANSWER goes with POS=ESCPOS and a source that may be written to",
         "", false},
        {"PORT=tcp:127.0.0.1:9100 POS=ESCPOS ANSWER=1", "ANSWER=1: ANSWER goes with POS=ESCPOS", "", false},
        {"PORT=COM5 POS=ESCPOS ANSWER=1", "ANSWER=1: ANSWER goes with POS=ESCPOS", "", false},
        {"PORT=listen:9100 POS=STAR ANSWER=1", "ANSWER=1: ANSWER does not go with POS=STAR", "", false},
        {linux ? "PORT=pty POS=ESCPOS ANSWER=1" : "PORT=pty", linux ? "" : "PORT=PTY: a pseudo-terminal is a Linux source",
         "", linux},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionText);
        const Settings settings = ReadOptions(Text(c.optionText));
        if (*c.refusal) {
            std::string refusal = c.refusal;
            if (!linux) UpperCaseBytes(refusal);
            std::string got = settings.Refusal;
            if (!linux) UpperCaseBytes(got);
            EXPECT_EQ(got.rfind(refusal, 0), 0u) << settings.Refusal;
            continue;
        }
        EXPECT_EQ(settings.Refusal, "");
        const std::string text = c.optionText;
        const std::size_t portAt = text.find("PORT=") + 5;
        std::string port = text.substr(portAt, text.find(' ', portAt) - portAt);
        std::string record = c.record;
        if (!linux) {
            UpperCaseBytes(record);
            UpperCaseBytes(port);
        }
        EXPECT_EQ(settings.PortName, port);
        EXPECT_EQ(settings.RecordFile, record);
        EXPECT_EQ(settings.Answer, c.answer);
        EXPECT_EQ(settings.geometry.layout == Layout::EscPos, std::string(c.optionText).find("ESCPOS") != std::string::npos)
            << "a RECORD path spelling PORT or POS sets neither";
    }
}

}  // namespace

namespace {

// POS=ZPL: the label printer's words, and what goes with it.
TEST(ReadOptions, LabelPrinterWords) {
    struct Case {
        const char* optionText;
        const char* refusal;  // its start; "" when the line is taken
        std::int32_t dpi, width, scale;
    } cases[] = {
        {"POS=ZPL", "", 203, 812, 1},                   // 4 inches at 203 dpi, one pixel a dot
        {"POS=ZPL DPI=300", "", 300, 1200, 1},
        {"pos=zpl dpi=600 scale=2", "", 600, 2400, 2},
        {"POS=ZPL WIDTH=448", "", 203, 448, 1},         // a 2.2 inch label unless ^PW says otherwise
        {"POS=ZPL WIDTH=8192", "", 203, 8192, 1},
        {"POS=ZPL WIDTH=8193", "WIDTH=8193: WIDTH with POS=ZPL takes 1 to 8192 dots (the label's width)", 0, 0, 0},
        {"POS=ZPL DPI=200", "DPI=200: DPI takes 203, 300 or 600", 0, 0, 0},
        {"POS=ZPL DPI=", "DPI=: DPI takes 203, 300 or 600", 0, 0, 0},
        {"DPI=300", "DPI=300: DPI is for the label printers only, POS=ZPL, POS=EPL, POS=TSPL, POS=DYMO, POS=CPCL or POS=AUTO's label jobs (their resolution)", 0, 0, 0},
        {"POS=ESCPOS DPI=203", "DPI=203: DPI is for the label printers only", 0, 0, 0},
        {"POS=ZPL BITS=LSB", "BITS=LSB: BITS is not for POS=ZPL (the label printer's commands draw the label)", 0, 0, 0},
        {"POS=ZPL INVERT=1", "INVERT=1: INVERT is not for POS=ZPL", 0, 0, 0},
        {"POS=ZPL HEAD=1", "HEAD=1: HEAD is not for POS=ZPL", 0, 0, 0},
        {"POS=ZPL HEIGHT=24", "HEIGHT=24: HEIGHT is for POS=VERT only", 0, 0, 0},
        {"POS=ZPL PIXEL=GRAY4", "PIXEL=GRAY4: PIXEL other than MONO goes with POS=ROWS only", 0, 0, 0},
        {"PORT=tcp:127.0.0.1:9100 POS=ZPL ANSWER=1", "ANSWER=1: ANSWER goes with POS=ESCPOS", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionText);
        const Settings settings = ReadOptions(Text(c.optionText));
        if (*c.refusal) {
            EXPECT_EQ(settings.Refusal.rfind(c.refusal, 0), 0u) << settings.Refusal;
            continue;
        }
        ASSERT_EQ(settings.Refusal, "");
        EXPECT_EQ(settings.geometry.layout, Layout::Zpl);
        EXPECT_EQ(settings.geometry.dpi, c.dpi);
        EXPECT_EQ(settings.geometry.width, c.width);
        EXPECT_EQ(settings.geometry.scale, c.scale);
        EXPECT_EQ(settings.QueueBytes, 1048576);
        // Told as words (the live words' command line), they give it again.
        EXPECT_EQ(ReadOptions(Text(GeometryWordsText(settings.geometry).c_str())).geometry, settings.geometry)
            << GeometryWordsText(settings.geometry);
    }
    const Settings answered = ReadOptions(Text("PORT=listen:9100 POS=ZPL ANSWER=1"));
    EXPECT_EQ(answered.Refusal, "");
    EXPECT_TRUE(answered.Answer);
}

// POS=EPL and POS=TSPL: the label words as POS=ZPL takes them, refusals naming the layout given.
TEST(ReadOptions, LineLabelPrinterWords) {
    struct Case {
        const char* optionText;
        const char* refusal;  // its start; "" when the line is taken
        Layout layout;
        std::int32_t dpi, width;
    } cases[] = {
        {"POS=EPL", "", Layout::Epl, 203, 812},
        {"pos=tspl dpi=300", "", Layout::Tspl, 300, 1200},
        {"POS=EPL WIDTH=448 DPI=600", "", Layout::Epl, 600, 448},
        {"POS=TSPL WIDTH=8193", "WIDTH=8193: WIDTH with POS=TSPL takes 1 to 8192 dots (the label's width)", {}, 0, 0},
        {"POS=EPL BITS=LSB", "BITS=LSB: BITS is not for POS=EPL (the label printer's commands draw the label)", {}, 0, 0},
        {"POS=TSPL INVERT=1", "INVERT=1: INVERT is not for POS=TSPL", {}, 0, 0},
        {"POS=EPL DPI=200", "DPI=200: DPI takes 203, 300 or 600", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionText);
        const Settings settings = ReadOptions(Text(c.optionText));
        if (*c.refusal) {
            EXPECT_EQ(settings.Refusal.rfind(c.refusal, 0), 0u) << settings.Refusal;
            continue;
        }
        ASSERT_EQ(settings.Refusal, "");
        EXPECT_EQ(settings.geometry.layout, c.layout);
        EXPECT_EQ(settings.geometry.dpi, c.dpi);
        EXPECT_EQ(settings.geometry.width, c.width);
        EXPECT_EQ(settings.QueueBytes, 1048576);
        EXPECT_EQ(ReadOptions(Text(GeometryWordsText(settings.geometry).c_str())).geometry, settings.geometry)
            << GeometryWordsText(settings.geometry);
    }
    EXPECT_EQ(ReadOptions(Text("PORT=listen:9100 POS=TSPL ANSWER=1")).Refusal, "");
}

// POS=AUTO: each job's language sets its own width and bits; DPI and SCALE
// are its label jobs' and receipts'.
TEST(ReadOptions, AnyPrinterLanguageWords) {
    struct Case {
        const char* optionText;
        const char* refusal;  // its start; "" when the line is taken
        std::int32_t dpi, scale;
    } cases[] = {
        {"POS=AUTO", "", 203, 1},
        {"pos=auto dpi=300 scale=2", "", 300, 2},
        {"PORT=listen:9100 POS=AUTO ANSWER=1", "", 203, 1},
        {"POS=AUTO WIDTH=576", "WIDTH=576: WIDTH is not for POS=AUTO (each job's printer language sets it)", 0, 0},
        {"POS=AUTO BITS=LSB", "BITS=LSB: BITS is not for POS=AUTO", 0, 0},
        {"POS=AUTO INVERT=1", "INVERT=1: INVERT is not for POS=AUTO", 0, 0},
        {"POS=AUTO PIXEL=GRAY4", "PIXEL=GRAY4: PIXEL is not for POS=AUTO", 0, 0},
        {"POS=AUTO HEIGHT=24", "HEIGHT=24: HEIGHT is for POS=VERT only", 0, 0},
        {"POS=AUTO DPI=200", "DPI=200: DPI takes 203, 300 or 600", 0, 0},
        {"POS=ESCPOS DPI=203", "DPI=203: DPI is for the label printers only", 0, 0},
        {"PORT=tcp:127.0.0.1:9100 POS=AUTO ANSWER=1", "ANSWER=1: ANSWER goes with POS=ESCPOS", 0, 0},
        {"POS=AUTO FRAME=8", "FRAME=8: FRAME does not go with POS=AUTO", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionText);
        const Settings settings = ReadOptions(Text(c.optionText));
        if (*c.refusal) {
            EXPECT_EQ(settings.Refusal.rfind(c.refusal, 0), 0u) << settings.Refusal;
            continue;
        }
        ASSERT_EQ(settings.Refusal, "");
        EXPECT_EQ(settings.geometry.layout, Layout::Auto);
        EXPECT_EQ(settings.geometry.dpi, c.dpi);
        EXPECT_EQ(settings.geometry.scale, c.scale);
        EXPECT_EQ(settings.QueueBytes, 1048576);
        EXPECT_EQ(ReadOptions(Text(GeometryWordsText(settings.geometry).c_str())).geometry, settings.geometry)
            << GeometryWordsText(settings.geometry);
    }
}

}  // namespace
