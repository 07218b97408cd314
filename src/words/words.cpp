// The option step: the words of the command line into one Settings value.
#include "words/words.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "panel/panel.h"
#include "serial/source_name.h"
#include "words/geometry_words.h"
#include "words/number_reader.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Where the value starts in a word: just after the first "=", or the word's
// end when it has none (the value is then empty).
std::size_t ValueStart(std::string_view word) {
    const std::size_t equals = word.find('=');
    return equals == npos ? word.size() : equals + 1;
}

std::string_view TextFrom(std::string_view text, std::size_t start) {
    return start < text.size() ? text.substr(start) : std::string_view{};
}

std::string TrimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

bool Contains(std::string_view word, std::string_view keyword) { return word.find(keyword) != npos; }

bool SetQueue(Settings& settings, std::string_view value) {
    const auto bytes = WholeNumber(value);
    if (!bytes || *bytes < 1 || *bytes > MaxQueueBytes) return false;
    settings.QueueBytes = std::int32_t(*bytes);
    return true;
}

bool SetSave(Settings& settings, std::string_view value) {
    settings.SaveFolder = TrimSpaces(value);
    return !settings.SaveFolder.empty();
}

bool SetFrame(Settings& settings, std::string_view value) {
    const auto bytes = WholeNumber(value);
    if (!bytes || *bytes < 1 || *bytes > MaxFrameBytes) return false;
    settings.frames.bytes = *bytes;
    return true;
}

bool SetGap(Settings& settings, std::string_view value) {
    const auto ms = WholeNumber(value);
    if (!ms || *ms < 1 || *ms > MaxGapMs) return false;
    settings.frames.gapMs = *ms;
    return true;
}

bool SetSync(Settings& settings, std::string_view value) {
    const auto marker = MarkerFromHex(value);
    if (!marker) return false;
    settings.frames.sync = *marker;
    return true;
}

bool SetText(Settings& settings, std::string_view value) {
    if (value != "0" && value != "1") return false;
    settings.frames.text = value == "1";
    return true;
}

// A block's name: letters and digits, as "FRAME" in "-----BEGIN FRAME-----"
// (a word has no spaces).
bool SetBase64(Settings& settings, std::string_view value) {
    if (value.empty() || value.size() > 32) return false;
    for (char c : value)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    settings.frames.base64Name = std::string(value);
    return true;
}

bool SetRecord(Settings& settings, std::string_view value) {
    settings.RecordFile = TrimSpaces(value);
    return !settings.RecordFile.empty();
}

bool SetAnswer(Settings& settings, std::string_view value) {
    if (value != "0" && value != "1") return false;
    settings.Answer = value == "1";
    return true;
}

bool SetPanel(Settings& settings, std::string_view value) {
    if (!FindPanel(value)) return false;
    settings.panel.name = std::string(value);
    return true;
}

bool SetOffset(std::int32_t& out, std::string_view value) {
    const auto n = WholeNumber(value);
    if (!n || *n > MaxPanelOffset) return false;
    out = std::int32_t(*n);
    return true;
}
bool SetXoff(Settings& settings, std::string_view value) { return SetOffset(settings.panel.xoff, value); }
bool SetYoff(Settings& settings, std::string_view value) { return SetOffset(settings.panel.yoff, value); }

bool SetRotate(Settings& settings, std::string_view value) {
    for (int angle : {0, 90, 180, 270})
        if (value == std::to_string(angle)) {
            settings.panel.rotate = angle;
            return true;
        }
    return false;
}

bool SetBus(Settings& settings, std::string_view value) {
    using capture::Bus;
    // PACKETS is the panels' own bus, and their default: the bus stays none.
    if (value == "PACKETS") return true;
    for (Bus bus : {Bus::Spi, Bus::Spi9, Bus::I2c, Bus::Uart})
        if (value == capture::BusName(bus)) {
            settings.bus.bus = bus;
            return true;
        }
    return false;
}

// A channel's name as typed; any text but an empty one.
template <std::string capture::BusOptions::*Field>
bool SetChannel(Settings& settings, std::string_view value) {
    settings.bus.*Field = TrimSpaces(value);
    return !(settings.bus.*Field).empty();
}

template <int capture::BusOptions::*Field>
bool SetClockBit(Settings& settings, std::string_view value) {
    if (value != "0" && value != "1") return false;
    settings.bus.*Field = value == "1";
    return true;
}

// A 7-bit address in hex, as the analyzers show it: 3C or 0x3C.
bool SetAddress(Settings& settings, std::string_view value) {
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'X' || value[1] == 'x')) value.remove_prefix(2);
    if (value.empty() || value.size() > 2) return false;
    int address = 0;
    for (char c : value) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        address = address * 16 + digit;
    }
    if (address > 0x7F) return false;
    settings.bus.address = address;
    return true;
}

// 0, or a whole number from 1 to 1000, or one of the tenths below 1 (0.1 to 0.9).
bool SetSpeed(Settings& settings, std::string_view value) {
    if (value.size() == 3 && value[0] == '0' && value[1] == '.' && value[2] >= '1' && value[2] <= '9') {
        settings.bus.speed = (value[2] - '0') / 10.0;
        return true;
    }
    const auto speed = WholeNumber(value);
    if (!speed || *speed < 0 || *speed > 1000) return false;
    settings.bus.speed = double(*speed);
    return true;
}

// "SSD1306, SSD1309, ... or SSD1351", from the panel room's table.
constexpr std::string_view PanelNames =
    "SSD1306, SSD1309, SH1106, ST7567, UC1701X, PCD8544, ST7735, ST7789, ILI9341, ILI9486, ILI9488, GC9A01, "
    "SSD1322, SSD1325, SSD1327, SSD1362, SSD1331, SSD1351, SSD1680 or SHARPMIP";

constexpr SettingWord Words[] = {
    {"QUEUE", "n", "a whole number of bytes from 1 to 16777216",
     "bytes the receive queue holds, so that larger bursts and frames arrive whole; default 20000 (1 MiB with "
     "POS=ESCPOS, ZPL, EPL and TSPL)",
     SetQueue},
    {"SAVE", "folder", "the name of a folder (made when missing)",
     "save every burst into the folder (made when missing) as serialdots-YYYYMMDD-HHMMSS-mmm.png, the picture as "
     "drawn, and .bin, the bytes (at most one frame a second with FRAME); without a display, capture without a "
     "window, a line per saved picture on stdout, until SIGINT or SIGTERM",
     SetSave, true},
    {"FRAME", "n", "a whole number of bytes from 1 to 16777216",
     "live frames: every n bytes are one picture, drawn as soon as its last byte arrives; the newest complete "
     "frame is drawn and older ones skipped",
     SetFrame},
    {"GAP", "ms", "a whole number of milliseconds from 1 to 60000",
     "with FRAME: a pause longer than ms starts a new frame; with PANEL: the quiet that ends the skip after a "
     "framing error; default 50",
     SetGap},
    {"SYNC", "hex", "an even number of hex digits, 2 to 32 (a marker of 1 to 16 bytes, as 55AA)",
     "with FRAME: a frame starts right after each marker (as 55AA), which is not drawn", SetSync},
    {"TEXT", "1", "1 (log text beside the pictures) or 0",
     "the bytes outside pictures are log text: each line to stdout with its arrival time (ANSI codes dropped), the "
     "newest in the caption, kept as a .log with SAVE; the pictures are found by their markers: PIXEL=JPEG, PNG or "
     "BMP, SYNC with FRAME, or B64 blocks",
     SetText},
    {"B64", "NAME", "a name of 1 to 32 letters and digits (as FRAME)",
     "with TEXT=1: a picture is the base64 lines between -----BEGIN NAME----- and -----END NAME-----, decoded (a "
     "picture file with PIXEL=JPEG, PNG or BMP, else a frame in the geometry)",
     SetBase64},
    {"RECORD", "file", "the path of a file to write, in a folder that exists",
     "write what the source delivers, with the time each piece arrived, into the file (made new: a name that is "
     "taken is refused), to play it again with PORT=replay:file",
     SetRecord, true},
    {"ANSWER", "1", "1 (answer status requests) or 0",
     "with POS=ESCPOS, ZPL, EPL or TSPL on a listen: or pty source: answer the printer's status requests (DLE EOT n, "
     "GS r n; ZPL: ~HS, ~HQES, ~HI; TSPL: ESC ! ?; EPL's drivers ask nothing) as a ready printer with paper; "
     "without it nothing is ever sent to a source",
     SetAnswer},
    {"PANEL", "name", PanelNames,
     "a display controller between the line and the picture: the stream is the driver's commands and data in "
     "packets (BUS=PACKETS) and the picture is the panel's glass as the controller lights it; WIDTH and HEIGHT "
     "are then the glass's (default: the common module's)",
     SetPanel},
    {"XOFF", "n", "a whole number from 0 to 1023",
     "with PANEL: the glass's first column in the controller's RAM, as its driver addresses it (the 1.3\" SH1106 at "
     "2, the 128 x 128 ST7735 modules at 2)",
     SetXoff},
    {"YOFF", "n", "a whole number from 0 to 1023",
     "with PANEL: the glass's first row in the controller's RAM (the 128 x 128 ST7735 modules at 3)", SetYoff},
    {"ROTATE", "90|180|270", "0, 90, 180 or 270",
     "with PANEL: the module is mounted turned, as a driver's rotate setting turns its canvas (90: luma's "
     "rotate=1); the picture is turned back",
     SetRotate},
    {"BUS", "bus", "SPI, SPI9, I2C or UART (with a capture), or PACKETS (with PANEL)",
     "with PANEL: how commands and data arrive, PACKETS (the default): a tag byte C (0x43) or D (0x44), the length "
     "as two bytes little-endian (1 to 65535), then the bytes; with PORT=capture:file: what the capture's wires carry: SPI (CLK, MOSI, CS, DC), SPI9 (9-bit words, the first "
     "bit D/C), I2C (SCL, SDA; SSD1306-style control bytes), UART (TX at BAUD, 8N1)",
     SetBus},
    {"CLK", "name", "the name of a channel of the capture", "with BUS=SPI or SPI9: the clock's channel (by default "
     "one named CLK, SCK or SCLK)", SetChannel<&capture::BusOptions::clk>, true},
    {"MOSI", "name", "the name of a channel of the capture", "with BUS=SPI or SPI9: the data's channel (by default "
     "MOSI, SDA, SDI or DIN)", SetChannel<&capture::BusOptions::mosi>, true},
    {"CS", "name", "the name of a channel of the capture, or NONE", "with BUS=SPI or SPI9: the chip select's channel, "
     "low while selected (by default CS, CE, SS or NSS; NONE: always selected)", SetChannel<&capture::BusOptions::cs>,
     true},
    {"DC", "name", "the name of a channel of the capture, or NONE", "with BUS=SPI: the data/command channel, low for "
     "a command (by default DC, A0, RS or D/C; NONE: every byte data)", SetChannel<&capture::BusOptions::dc>, true},
    {"SCL", "name", "the name of a channel of the capture", "with BUS=I2C: the clock's channel (by default SCL)",
     SetChannel<&capture::BusOptions::scl>, true},
    {"SDA", "name", "the name of a channel of the capture", "with BUS=I2C: the data's channel (by default SDA)",
     SetChannel<&capture::BusOptions::sda>, true},
    {"TX", "name", "the name of a channel of the capture", "with BUS=UART: the line's channel (by default TX)",
     SetChannel<&capture::BusOptions::tx>, true},
    {"CPOL", "0|1", "0 or 1", "with BUS=SPI or SPI9: the clock's idle level; default 0",
     SetClockBit<&capture::BusOptions::cpol>},
    {"CPHA", "0|1", "0 or 1", "with BUS=SPI or SPI9: 1 takes bits at the clock's second edge; default 0",
     SetClockBit<&capture::BusOptions::cpha>},
    {"ADDR", "hex", "a 7-bit address in hex, 00 to 7F (as 3C or 0x3C)",
     "with BUS=I2C: the device whose writes are decoded; default the first address that acknowledges", SetAddress},
    {"SPEED", "n", "0, 0.1 to 0.9, or a whole number from 1 to 1000",
     "with PORT=capture:file: how fast the capture plays, 1 at its own pace (the default), 10 ten times faster, 0 as "
     "fast as it decodes", SetSpeed},
};

// The last value given for each named word; read once all words are seen.
struct NamedValues {
    GeometryText geometry;
    std::optional<std::string> settings[std::size(Words)];
    std::set<std::string> unknown;  // the words that set nothing, each said once
    std::set<std::string_view> glass;  // WIDTH and HEIGHT, when PANEL took them
};

// The row of a word's name, when the name is a keyword of a newer word.
struct NamedWord {
    const GeometryWord* geometry = nullptr;
    const SettingWord* setting = nullptr;
    std::size_t index = 0;
};

std::optional<NamedWord> FindNamedWord(std::string_view name) {
    for (const GeometryWord& word : GeometryWords())
        if (word.keyword == name && word.keyword != "POS") return NamedWord{&word, nullptr, 0};
    for (std::size_t i = 0; i < std::size(Words); ++i)
        if (Words[i].keyword == name) return NamedWord{nullptr, &Words[i], i};
    return std::nullopt;
}

// Edits (a letter added, dropped, changed, or two swapped) that turn one
// text into the other.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The keyword a misspelt name was most likely meant as: the nearest, when
// no more than a third of its letters (at least one) are wrong.
std::string_view NearestKeyword(std::string_view name) {
    std::vector<std::string_view> keywords = {"PORT", "BAUD", "POS"};
    for (const GeometryWord& word : GeometryWords()) keywords.push_back(word.keyword);
    for (const SettingWord& word : Words) keywords.push_back(word.keyword);
    std::string_view nearest;
    std::size_t best = std::max<std::size_t>(1, (name.size() + 2) / 3) + 1;
    for (std::string_view keyword : keywords) {
        // Twice a keyword's length is more than a third wrong however spelt,
        // and not worth the table of a long word.
        if (name.size() > 2 * keyword.size()) continue;
        const std::size_t distance = EditDistance(name, keyword);
        if (distance < best) best = distance, nearest = keyword;
    }
    return nearest;
}

// A word that sets nothing is still ignored, but said once at start: a
// misspelt word would otherwise leave the user wondering why it did nothing.
void NoteUnknownWord(Settings& settings, std::set<std::string>& told, const OptionWord& word) {
    if (!told.insert(word.asTyped).second) return;
    std::string note = word.asTyped + ": not a word serialdots knows";
    const std::string_view upper = word.upper;
    std::string_view name = upper.substr(0, upper.find('='));
    // Leading dashes are a flag's habit (--width=128), not part of the name.
    name.remove_prefix(std::min(name.find_first_not_of('-'), name.size()));
    // Asking for help is not a misspelt HEAD.
    if (name == "HELP" || name == "H")
        note += "; serialdots --help lists the words";
    else if (const std::string_view nearest = NearestKeyword(name); !nearest.empty())
        note += "; did you mean " + std::string(nearest) + "?";
    settings.Notes.push_back(std::move(note));
}

// PORT, BAUD and POS, each looked for anywhere in the upper-cased word, in
// this order; a word may set more than one, which is worth a line.
void ApplyOriginalKeywords(Settings& settings, NamedValues& named, const OptionWord& word) {
    const std::string_view upper = word.upper;
    const std::size_t start = ValueStart(upper);
    const std::string_view value = TextFrom(upper, start);
    std::string set;
    if (Contains(upper, "PORT")) {
        settings.PortName = TrimSpaces(TextFrom(word.asTyped, start));
        set = "PORT";
    }
    if (Contains(upper, "BAUD")) {
        settings.BaudRate = RoundToInt32(NumberFromText(value));
        settings.BaudWord = word.asTyped;
        set += set.empty() ? "BAUD" : " and BAUD";
    }
    if (Contains(upper, "POS")) {
        std::string layout = TrimSpaces(value);
        UpperCaseBytes(layout);
        named.geometry.Give("POS", layout);
        set += set.empty() ? "POS" : " and POS";
    }
    if (set.find(" and ") != std::string::npos)
        settings.Notes.push_back(word.asTyped + ": this word sets " + set +
                                 " (those keywords count wherever they stand in a word); give the one you meant "
                                 "again in a word of its own after it");
    if (set.empty() && !upper.empty()) NoteUnknownWord(settings, named.unknown, word);
}

void ApplyWord(Settings& settings, NamedValues& named, const OptionWord& word) {
    const std::string_view upper = word.upper;
    const std::size_t start = ValueStart(upper);
    const auto newer = FindNamedWord(upper.substr(0, upper.find('=')));
    if (!newer) return ApplyOriginalKeywords(settings, named, word);
    if (newer->geometry) {
        named.geometry.Give(newer->geometry->keyword, TextFrom(upper, start));
        return;
    }
    const SettingWord& row = *newer->setting;
    named.settings[newer->index] = std::string(row.keepsCase ? TextFrom(word.asTyped, start) : TextFrom(upper, start));
}

std::optional<std::string> GivenValue(const NamedValues& named, std::string_view keyword) {
    for (std::size_t i = 0; i < std::size(Words); ++i)
        if (Words[i].keyword == keyword) return named.settings[i];
    return std::nullopt;
}

// The words of the live frame mode that only mean something together.
void CheckFrameWords(Settings& settings, const NamedValues& named) {
    const auto frame = GivenValue(named, "FRAME");
    // POS=AUTO's pieces are jobs, each a printer's: no frame is one.
    if (frame && settings.geometry.layout == Layout::Auto) {
        settings.Refusal = "FRAME=" + *frame + ": FRAME does not go with POS=AUTO (each job is drawn in its own printer language)";
        return;
    }
    if (const PixelFormatRule& rule = RuleOf(settings.geometry.pixel); CompressedFormat(rule)) {
        settings.frames.byMarkers = settings.geometry.pixel;
        for (std::string_view keyword : {"FRAME", "SYNC"})
            if (const auto value = GivenValue(named, keyword)) {
                settings.Refusal = std::string(keyword) + "=" + *value + ": " + std::string(keyword) + " is not for PIXEL=" +
                                   std::string(rule.name) + " (each frame is found by its own markers)";
                return;
            }
    }
    for (std::string_view keyword : {"GAP", "SYNC"}) {
        const auto value = GivenValue(named, keyword);
        // With PANEL, GAP is the quiet that ends a framing error's skip.
        if (!value || frame || (keyword == "GAP" && GivenValue(named, "PANEL"))) continue;
        settings.Refusal = std::string(keyword) + "=" + *value + ": " + std::string(keyword) +
                           " goes with FRAME=n, the bytes of one frame";
        return;
    }
    if (const auto b64 = GivenValue(named, "B64"); b64 && !settings.frames.text) {
        settings.Refusal = "B64=" + *b64 + ": B64 goes with TEXT=1 (base64 blocks among log text)";
        return;
    }
    if (settings.frames.text) {
        const auto text = *GivenValue(named, "TEXT");
        if (frame && settings.frames.sync.empty()) {
            settings.Refusal = "TEXT=" + text + ": TEXT=1 goes with FRAME only with SYNC (a frame is found by its marker)";
            return;
        }
        if (!frame && !settings.frames.byMarkers && settings.frames.base64Name.empty()) {
            settings.Refusal = "TEXT=" + text +
                               ": TEXT=1 needs what marks the pictures: PIXEL=JPEG, PNG or BMP, SYNC with FRAME, or B64";
            return;
        }
    }
    if (frame && settings.geometry.skip >= settings.frames.bytes)
        settings.Refusal = "FRAME=" + *frame + ": FRAME takes more bytes than SKIP drops from each frame (SKIP=" +
                           std::to_string(settings.geometry.skip) + ")";
}

// The PORT value's form, and ANSWER, which only a printer that can be
// written to takes.
void CheckSourceWords(Settings& settings, const NamedValues& named) {
    std::string problem;
    const auto source = ReadSourceName(settings.PortName, problem);
    if (!source) {
        settings.Refusal = "PORT=" + settings.PortName + ": " + problem;
        return;
    }
    const auto answer = GivenValue(named, "ANSWER");
    const bool answerable = source->kind == SourceKind::Listen || source->kind == SourceKind::Pty;
    const bool printer = IsPrinterLayout(settings.geometry.layout);
    if (settings.Answer && (!printer || !answerable))
        settings.Refusal = "ANSWER=" + *answer +
                           ": ANSWER goes with POS=ESCPOS and a source that may be written to, PORT=listen:... or "
                           "PORT=pty (and so do POS=ZPL, POS=EPL and POS=TSPL); a serial port is never written to";
    if (settings.Answer && settings.Refusal.empty() && settings.geometry.layout == Layout::Star)
        settings.Refusal = "ANSWER=" + *answer + ": ANSWER does not go with POS=STAR (its status requests are not answered)";
    if (settings.Answer && settings.Refusal.empty() && settings.geometry.layout == Layout::Dymo)
        settings.Refusal = "ANSWER=" + *answer + ": POS=DYMO answers no status request (its drivers print without asking)";
    if (settings.Answer && settings.Refusal.empty() && settings.geometry.layout == Layout::Cpcl)
        settings.Refusal = "ANSWER=" + *answer + ": POS=CPCL answers no status request";
}

// The capture's words: BUS with PORT=capture:, and each of the others with
// the buses it goes with.
void CheckCaptureWords(Settings& settings, const NamedValues& named) {
    std::string problem;
    const auto source = ReadSourceName(settings.PortName, problem);
    const bool fromCapture = source && source->kind == SourceKind::Capture;
    // BUS=PACKETS is a byte source's (the panels' words check it); a capture's
    // wires are one of the buses.
    if (fromCapture && settings.bus.bus == capture::Bus::None) {
        settings.Refusal = "PORT=" + settings.PortName +
                           ": capture takes BUS=SPI, SPI9, I2C or UART, what the capture's wires carry";
        return;
    }
    for (const SettingWord& word : Words) {
        const auto value = GivenValue(named, word.keyword);
        const char* with = CaptureWordGoesWith(word.keyword, fromCapture ? settings.bus.bus : capture::Bus::None);
        if (!value || !with || (word.keyword == std::string_view("BUS") && *value == "PACKETS")) continue;
        settings.Refusal = std::string(word.keyword) + "=" + *value + ": " + std::string(word.keyword) + " goes with " +
                           with + (fromCapture || std::string_view(with).rfind("PORT", 0) == 0 ? "" : " and PORT=capture:FILE");
        return;
    }
    if (fromCapture) settings.bus.baud = settings.BaudRate;
    // A panel reads the commands beside the data; any other picture is
    // drawn from the data bytes alone.
    if (fromCapture) settings.bus.packets = !settings.panel.name.empty();
    if (fromCapture && settings.bus.bus == capture::Bus::Uart && settings.BaudRate < 1)
        settings.Refusal = (settings.BaudWord.empty() ? "BAUD" : settings.BaudWord) +
                           ": BUS=UART takes BAUD=n, the line's speed in bits a second, at least 1";
}

// QUEUE's default for a frame buffer sent as a burst, POS=ROWS with a PIXEL
// format and HEIGHT given: the bytes of one whole frame of that geometry,
// so that it arrives as one burst; never less than the default, at most
// what QUEUE takes.
std::int32_t WholeFrameQueueBytes(const Geometry& g, bool heightGiven) {
    if (g.layout != Layout::Rows || g.pixel == PixelFormat::Mono || !heightGiven) return DefaultQueueBytes;
    const std::uint64_t frame = BurstBytesFor(g, g.width, g.height);
    return std::int32_t(std::clamp<std::uint64_t>(frame, DefaultQueueBytes, MaxQueueBytes));
}

// The named words' values into the settings; the first that cannot be used
// is the refusal.
// With PANEL, WIDTH and HEIGHT are the glass's; the words that lay bytes out
// as dots or cut frames have nothing to lay out.
void TakePanelGeometry(Settings& settings, NamedValues& named) {
    const auto panel = GivenValue(named, "PANEL");
    if (!panel) {
        for (std::string_view keyword : {"XOFF", "YOFF", "ROTATE", "BUS"})
            if (const auto value = GivenValue(named, keyword);
                value && settings.Refusal.empty() && (keyword != "BUS" || *value == "PACKETS"))
                settings.Refusal = std::string(keyword) + "=" + *value + ": " + std::string(keyword) +
                                   " goes with PANEL=name, a display controller";
        return;
    }
    for (std::string_view keyword : {"POS", "BITS", "INVERT", "SKIP", "PIXEL", "HEAD", "TAIL"})
        if (const auto value = named.geometry.Value(keyword); value && settings.Refusal.empty())
            settings.Refusal = std::string(keyword) + "=" + *value + ": " + std::string(keyword) +
                               " does not go with PANEL (the controller's commands say where each pixel goes)";
    for (std::string_view keyword : {"FRAME", "SYNC", "ANSWER"})
        if (const auto value = GivenValue(named, keyword); value && settings.Refusal.empty())
            settings.Refusal = std::string(keyword) + "=" + *value + ": " + std::string(keyword) +
                               " does not go with PANEL (the packets say where each update starts)";
    for (auto [keyword, field] : {std::pair{"WIDTH", &settings.panel.width}, std::pair{"HEIGHT", &settings.panel.height}}) {
        const auto value = named.geometry.Value(keyword);
        if (!value) continue;
        const auto n = WholeNumber(*value);
        if ((!n || *n < 1 || *n > MaxPanelOffset + 1) && settings.Refusal.empty())
            settings.Refusal = std::string(keyword) + "=" + *value + ": " + keyword +
                               " with PANEL takes a whole number of pixels from 1 to 1024 (the glass)";
        else if (n)
            *field = std::int32_t(*n);
        named.geometry.Forget(keyword);
        named.glass.insert(keyword);
    }
}

void CheckPanelWords(Settings& settings, const NamedValues& named) {
    if (settings.panel.name.empty() || !settings.Refusal.empty()) return;
    const PanelWords& w = settings.panel;
    const auto why = CheckPanelOptions(*FindPanel(w.name), PanelOptions{w.width, w.height, w.xoff, w.yoff, w.rotate});
    if (!why) return;
    // Name the word that was given, the glass's size first.
    std::string_view keyword = "PANEL";
    for (std::string_view k : {"WIDTH", "HEIGHT", "XOFF", "YOFF"})
        if (named.glass.count(k) || GivenValue(named, k)) {
            keyword = k;
            break;
        }
    std::string value = keyword == "PANEL" ? w.name : "";
    if (keyword == "WIDTH") value = std::to_string(w.width);
    if (keyword == "HEIGHT") value = std::to_string(w.height);
    if (keyword == "XOFF") value = std::to_string(w.xoff);
    if (keyword == "YOFF") value = std::to_string(w.yoff);
    settings.Refusal = std::string(keyword) + "=" + value + ": " + *why;
}

void ApplyNamedValues(Settings& settings, NamedValues& named) {
    TakePanelGeometry(settings, named);
    std::string geometryRefusal;
    if (auto geometry = named.geometry.Resolve(geometryRefusal)) settings.geometry = *geometry;
    if (settings.Refusal.empty()) settings.Refusal = geometryRefusal;
    settings.QueueBytes = WholeFrameQueueBytes(settings.geometry, named.geometry.Given("HEIGHT"));
    if (IsPrinterLayout(settings.geometry.layout))
        settings.QueueBytes = EscPosQueueBytes;
    for (std::size_t i = 0; i < std::size(Words); ++i) {
        const SettingWord& entry = Words[i];
        if (!named.settings[i] || entry.set(settings, *named.settings[i]) || !settings.Refusal.empty()) continue;
        settings.Refusal = std::string(entry.keyword) + "=" + *named.settings[i] + ": " + std::string(entry.keyword) +
                           " takes " + std::string(entry.allowed);
    }
    if (settings.Refusal.empty()) CheckFrameWords(settings, named);
    if (settings.Refusal.empty()) CheckSourceWords(settings, named);
    if (settings.Refusal.empty()) CheckCaptureWords(settings, named);
    CheckPanelWords(settings, named);
}

}  // namespace

std::span<const SettingWord> SettingWords() { return Words; }

const char* CaptureWordGoesWith(std::string_view keyword, capture::Bus bus) {
    using capture::Bus;
    struct Goes {
        std::string_view keyword;
        std::initializer_list<Bus> buses;
        const char* with;
    };
    static const Goes goes[] = {
        {"BUS", {Bus::Spi, Bus::Spi9, Bus::I2c, Bus::Uart}, "PORT=capture:FILE"},
        {"SPEED", {Bus::Spi, Bus::Spi9, Bus::I2c, Bus::Uart}, "PORT=capture:FILE"},
        {"CLK", {Bus::Spi, Bus::Spi9}, "BUS=SPI or BUS=SPI9"},
        {"MOSI", {Bus::Spi, Bus::Spi9}, "BUS=SPI or BUS=SPI9"},
        {"CS", {Bus::Spi, Bus::Spi9}, "BUS=SPI or BUS=SPI9"},
        {"CPOL", {Bus::Spi, Bus::Spi9}, "BUS=SPI or BUS=SPI9"},
        {"CPHA", {Bus::Spi, Bus::Spi9}, "BUS=SPI or BUS=SPI9"},
        {"DC", {Bus::Spi}, "BUS=SPI"},
        {"SCL", {Bus::I2c}, "BUS=I2C"},
        {"SDA", {Bus::I2c}, "BUS=I2C"},
        {"ADDR", {Bus::I2c}, "BUS=I2C"},
        {"TX", {Bus::Uart}, "BUS=UART"},
    };
    for (const Goes& word : goes)
        if (word.keyword == keyword)
            return std::find(word.buses.begin(), word.buses.end(), bus) != word.buses.end() ? nullptr : word.with;
    return nullptr;
}

Settings ReadOptionWords(std::span<const OptionWord> words) {
    Settings settings;
    NamedValues named;
    for (const OptionWord& word : words) ApplyWord(settings, named, word);
    ApplyNamedValues(settings, named);
    return settings;
}

Settings ReadOptions(std::basic_string_view<OptionChar> optionText) {
    Settings settings;
    if (optionText.empty()) return settings;
    NamedValues named;
    // Every space cuts, so n spaces give n + 1 words, empty ones included.
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = optionText.find(OptionChar(' '), start);
        const std::size_t length = space == npos ? npos : space - start;
        ApplyWord(settings, named, ConvertOptionWord(optionText.substr(start, length)));
        if (space == npos) break;
        start = space + 1;
    }
    ApplyNamedValues(settings, named);
    return settings;
}

std::optional<std::string> MarkerFromHex(std::string_view hex) {
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > MaxSyncBytes) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string marker;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        marker += char(high * 16 + low);
    }
    return marker;
}
