#include "panel/panel.h"

#include <cstdio>
#include <utility>

#include "display/pixel_buffer.h"
#include "panel/controller.h"

namespace {

using F = PanelFamily;

// Each module as its common driver sets it up (Debian's luma.oled and
// luma.lcd where they have one; the controllers' datasheets' usual setup
// otherwise): its glass, where the glass lies in RAM, and the init commands
// that decide which way round RAM reaches the glass.
constexpr PanelKind Specs[] = {
    {"SSD1306", F::Page, 0, 128, 64, 0, 0, "!a8 h d3 00 40 a1 c8"},
    {"SSD1309", F::Page, 1, 128, 64, 0, 0, "!a8 h d3 00 40 a1 c8"},
    {"SH1106", F::Page, 2, 128, 64, 2, 0, "!a8 h d3 00 40 a1 c8"},
    {"ST7567", F::Page, 3, 128, 64, 4, 0, "!a1 c0 40"},
    {"UC1701X", F::Page, 4, 128, 64, 4, 0, "!c0 a1 40"},
    {"PCD8544", F::Pcd8544, 0, 84, 48, 0, 0, ""},
    {"ST7735", F::Dcs, 0, 160, 128, 0, 0, "!36 =60 !20"},
    {"ST7789", F::Dcs, 1, 240, 240, 0, 0, "!36 =70 !21"},
    {"ILI9341", F::Dcs, 2, 320, 240, 0, 0, "!36 =28"},
    {"ILI9486", F::Dcs, 3, 320, 480, 0, 0, "!36 =00 =08 !21"},
    {"ILI9488", F::Dcs, 4, 320, 480, 0, 0, "!36 =48"},
    {"GC9A01", F::Dcs, 5, 240, 240, 0, 0, "!36 =48 !21"},
    {"SSD1322", F::Grey, 0, 256, 64, 112, 0, "!a0 =14 =11 !ca =3f !a2 =00 !a1 =00"},
    {"SSD1325", F::Grey, 1, 128, 64, 0, 0, "!a0 50 a8 3f a2 4c a1 00"},
    {"SSD1327", F::Grey, 2, 128, 128, 0, 0, "!a0 53 a1 00 a2 00 a8 7f"},
    {"SSD1362", F::Grey, 3, 256, 64, 0, 0, "!a0 43 a1 00 a2 00 a8 3f"},
    {"SSD1331", F::Colour, 0, 96, 64, 0, 0, "!a0 72 a1 00 a2 00 a8 3f"},
    {"SSD1351", F::Colour, 1, 128, 128, 0, 0, "!a0 =70 !a1 =00 !a2 =00 !ca =7f"},
    // The 2.13" 122 x 250 modules, as their drivers set the data entry mode.
    {"SSD1680", F::Epaper, 0, 122, 250, 0, 0, "!11 =03"},
    // The 2.7" 400 x 240 module; WIDTH and HEIGHT for the others (128 x 128, ...).
    {"SHARPMIP", F::MemoryLcd, 0, 400, 240, 0, 0, ""},
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

PanelOptions ResolvedOptions(const PanelKind& kind, const PanelOptions& o) {
    return {o.width > 0 ? o.width : kind.glassWidth, o.height > 0 ? o.height : kind.glassHeight,
            o.xoff >= 0 ? o.xoff : kind.xoff, o.yoff >= 0 ? o.yoff : kind.yoff, o.rotate};
}

void GlassOfPicture(const PanelOptions& o, int x, int y, int& gx, int& gy) {
    const int w = o.width, h = o.height;
    switch (o.rotate) {
    case 90: gx = w - 1 - y; gy = x; break;
    case 180: gx = w - 1 - x; gy = h - 1 - y; break;
    case 270: gx = y; gy = h - 1 - x; break;
    default: gx = x; gy = y; break;
    }
}

std::span<const PanelKind> Panels() { return Specs; }

const PanelKind* FindPanel(std::string_view name) {
    for (const PanelKind& kind : Specs)
        if (kind.name == name) return &kind;
    return nullptr;
}

std::string PanelWriterText(const PanelWriter& w) {
    if (!w.written) return "[not written]";
    char text[128];
    std::snprintf(text, sizeof text, "[byte %llu: 0x%02X, %.*s at %llu]", static_cast<unsigned long long>(w.byte),
                  w.value, int(w.name.size()), w.name.data(), static_cast<unsigned long long>(w.command));
    return text;
}

std::string OrientationPackets(const PanelKind& kind, int glassHeight) {
    std::string out;
    std::vector<std::uint8_t> run;
    bool command = true;
    auto flush = [&] {
        if (!run.empty()) AppendPackets(out, command ? PacketTag::Command : PacketTag::Data, run);
        run.clear();
    };
    const std::string_view text = kind.orientation;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '!' || c == '=') {
            flush();
            command = c == '!';
        } else if (c == 'h') {
            run.push_back(std::uint8_t((glassHeight - 1) & 0xFF));
        } else if (i + 1 < text.size() && HexDigit(c) >= 0 && HexDigit(text[i + 1]) >= 0) {
            run.push_back(std::uint8_t(HexDigit(c) * 16 + HexDigit(text[++i])));
        }
    }
    flush();
    return out;
}

Panel::Panel(const PanelKind& kind, const PanelOptions& options)
    : kind_(kind), options_(options),
      live_(panel::MakeController(kind, ResolvedOptions(kind, options).width)) {
    const PanelOptions r = ResolvedOptions(kind, options);
    options_ = r;
    // The glass is wired so that the driver's own setup shows its canvas
    // upright: a fresh controller given that setup says, for each glass
    // pixel, the RAM cell the driver writes it to and the display position
    // that shows the cell.
    auto fresh = panel::MakeController(kind, r.width);
    const std::string setup = OrientationPackets(kind, r.height);
    PacketReader reader;
    (void)reader.Feed(std::span(reinterpret_cast<const std::uint8_t*>(setup.data()), setup.size()),
                      [&](PacketTag tag, std::span<const std::uint8_t> run, std::uint64_t, bool) {
                          for (std::uint8_t byte : run)
                              tag == PacketTag::Command ? fresh->Command(byte, 0) : fresh->Data(byte, 0);
                      });
    nativeInverted_ = fresh->Inverted();
    nativeBgr_ = fresh->Bgr();
    std::vector<std::int32_t> posOfCell(std::size_t(fresh->Cells()), -1);
    for (int y = 0; y < fresh->DisplayHeight(); ++y)
        for (int x = 0; x < fresh->DisplayWidth(); ++x) {
            const std::int64_t cell = fresh->CellShownAt(x, y);
            if (cell >= 0) posOfCell[std::size_t(cell)] = y * fresh->DisplayWidth() + x;
        }
    glassX_.resize(std::size_t(r.width) * std::size_t(r.height));
    glassY_.resize(glassX_.size());
    for (int gy = 0; gy < r.height; ++gy)
        for (int gx = 0; gx < r.width; ++gx) {
            const std::int64_t cell = fresh->CellOfAddress(gx + r.xoff, gy + r.yoff);
            const std::int32_t pos = cell >= 0 ? posOfCell[std::size_t(cell)] : -1;
            if (pos < 0) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "a %d x %d glass at %d, %d does not fit the %s's RAM (%d x %d)", r.width, r.height,
                              r.xoff, r.yoff, std::string(kind.name).c_str(), fresh->RamWidth(), fresh->RamHeight());
                error_ = text;
                glassX_.clear();
                glassY_.clear();
                return;
            }
            glassX_[std::size_t(gy) * r.width + gx] = pos % fresh->DisplayWidth();
            glassY_[std::size_t(gy) * r.width + gx] = pos / fresh->DisplayWidth();
        }
}

Panel::~Panel() = default;

std::optional<FramingError> Panel::Feed(std::span<const std::uint8_t> bytes, const std::function<void()>& packetEnd) {
    if (!error_.empty()) return std::nullopt;
    return reader_.Feed(bytes, [&](PacketTag tag, std::span<const std::uint8_t> run, std::uint64_t offset, bool ends) {
        if (tag == PacketTag::Data) {
            live_->DataRun(run, offset);
        } else {
            for (std::size_t i = 0; i < run.size(); ++i) live_->Command(run[i], offset + i);
        }
        if (!ends) return;
        packetEnd_ = offset + run.size();
        live_->PacketEnded();
        if (live_->TakeChanged() || held_) {
            held_ = live_->MidWrite();
            updated_ = updated_ || !held_;
        }
        if (packetEnd) packetEnd();
    });
}

bool Panel::MidWrite() const { return live_->MidWrite(); }

int Panel::Width() const { return options_.rotate % 180 ? options_.height : options_.width; }
int Panel::Height() const { return options_.rotate % 180 ? options_.width : options_.height; }

std::int64_t Panel::CellOfGlass(int gx, int gy) const {
    const std::size_t i = std::size_t(gy) * options_.width + gx;
    return live_->CellShownAt(glassX_[i], glassY_[i]);
}

namespace {

// ShownPixel for every value of every format, by its channels: each
// channel's widened levels (a grey format's colours, whole), so that a
// picture of 320 x 480 costs lookups, not the rule's arithmetic per pixel.
struct ShownTable {
    const PixelFormatRule* rule;
    std::vector<std::uint32_t> red, green, blue;  // grey: `red` holds the colours

    explicit ShownTable(const PixelFormatRule& r) : rule(&r) {
        // A panel's formats are grey levels or RGB channels; a camera's or a
        // picture file's formats have no channels to look up.
        if (r.red.bits <= 0) return;
        if (r.grey) {
            for (std::uint32_t level = 0; level < (1u << r.red.bits); ++level)
                red.push_back(ShownPixel(r, level << r.red.shift));
            return;
        }
        for (std::uint32_t v = 0; v < (1u << r.red.bits); ++v) red.push_back(std::uint32_t(Widen(v, r.red.bits)) << 16);
        for (std::uint32_t v = 0; v < (1u << r.green.bits); ++v) green.push_back(std::uint32_t(Widen(v, r.green.bits)) << 8);
        for (std::uint32_t v = 0; v < (1u << r.blue.bits); ++v) blue.push_back(Widen(v, r.blue.bits));
    }

    std::uint32_t Shown(std::uint32_t value) const {
        const PixelFormatRule& r = *rule;
        auto channel = [&](ChannelBits c) { return (value >> c.shift) & ((1u << c.bits) - 1); };
        if (r.grey) return red[channel(r.red)];
        return red[channel(r.red)] | green[channel(r.green)] | blue[channel(r.blue)];
    }
};

const ShownTable& TableOf(PixelFormat format) {
    static const std::vector<ShownTable> tables = [] {
        std::vector<ShownTable> all;
        for (const PixelFormatRule& rule : PixelFormats()) all.emplace_back(rule);
        return all;
    }();
    for (const ShownTable& table : tables)
        if (table.rule->format == format) return table;
    return tables.front();
}

}  // namespace

PixelImage Panel::Picture() const {
    PixelImage image;
    image.width = Width();
    image.height = Height();
    const std::uint32_t background = ColourToPixel(BackgroundColour);
    image.pixels.assign(std::size_t(image.width * image.height), background);
    if (!error_.empty() || !live_->Lit()) return image;
    if (shownVersion_ != live_->StateVersion()) {
        shownCells_.resize(image.pixels.size());
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                int gx, gy;
                GlassOfPicture(options_, x, y, gx, gy);
                shownCells_[std::size_t(y * image.width + x)] = std::int32_t(CellOfGlass(gx, gy));
            }
        shownVersion_ = live_->StateVersion();
    }
    const bool invert = live_->Inverted() != nativeInverted_, swap = live_->Bgr() != nativeBgr_;
    const bool allOn = live_->AllOn(), allOff = live_->AllOff();
    const ShownTable* table = &TableOf(PixelFormat::Mono);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::int32_t cell = shownCells_[i];
        if (cell < 0) continue;  // a common pin beyond the multiplex ratio, a line outside the partial area
        const panel::Cell& c = live_->CellAt(cell);
        if (table->rule->format != c.format) table = &TableOf(c.format);
        const std::uint32_t full = FullValue(*table->rule);
        std::uint32_t value = c.value;
        if (allOn) value = full;
        else if (allOff) value = 0;
        else if (invert) value ^= full;
        std::uint32_t shown = table->Shown(value);
        if (swap) shown = (shown & 0xFF00) | (shown >> 16 & 0xFF) | (shown & 0xFF) << 16;
        image.pixels[i] = shown;
    }
    return image;
}

PanelWriter Panel::WriterAt(int x, int y) const {
    if (!error_.empty() || x < 0 || y < 0 || x >= Width() || y >= Height()) return {};
    int gx, gy;
    GlassOfPicture(options_, x, y, gx, gy);
    const std::int64_t cell = CellOfGlass(gx, gy);
    return cell < 0 ? PanelWriter{} : live_->WriterOf(cell);
}

std::string Panel::UnknownText() const {
    std::string text;
    for (const auto& [op, count] : live_->Unknown()) {
        char part[40];
        std::snprintf(part, sizeof part, "%s0x%02X x%llu", text.empty() ? "" : ", ", op,
                      static_cast<unsigned long long>(count));
        text += part;
    }
    return text.empty() ? text : "unknown commands: " + text;
}

std::string Panel::UnknownNote() const {
    const auto newest = live_->Newest();
    if (newest.count == 0) return {};
    char text[96];
    std::snprintf(text, sizeof text, "[%llu unknown command%s, the newest 0x%02X at byte %llu]",
                  static_cast<unsigned long long>(newest.count), newest.count == 1 ? "" : "s", newest.opcode,
                  static_cast<unsigned long long>(newest.offset));
    return text;
}

std::optional<std::string> CheckPanelOptions(const PanelKind& kind, const PanelOptions& options) {
    if (options.rotate != 0 && options.rotate != 90 && options.rotate != 180 && options.rotate != 270)
        return "ROTATE is 90, 180 or 270";
    Panel panel(kind, options);
    if (!panel.Error().empty()) return panel.Error();
    return std::nullopt;
}
