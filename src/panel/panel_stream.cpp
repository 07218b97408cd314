#include "panel/panel_stream.h"

#include <algorithm>

#include "display/pixel_format.h"

namespace {

void Command(std::string& out, std::initializer_list<int> bytes) {
    std::vector<std::uint8_t> b(bytes.begin(), bytes.end());
    AppendPackets(out, PacketTag::Command, b);
}
void Data(std::string& out, const std::vector<std::uint8_t>& bytes) { AppendPackets(out, PacketTag::Data, bytes); }

bool Ili9486Words(const PanelKind& kind) { return kind.family == PanelFamily::Dcs && kind.variant == 3; }

// A DCS command and its parameters as data (words of two bytes on the ILI9486 boards).
void DcsCommand(std::string& out, const PanelKind& kind, int opcode, std::initializer_list<int> params) {
    Command(out, {opcode});
    if (params.size() == 0) return;
    std::vector<std::uint8_t> data;
    for (int p : params) {
        if (Ili9486Words(kind)) data.push_back(0);
        data.push_back(std::uint8_t(p));
    }
    Data(out, data);
}

// The glass's pixels, from the picture through ROTATE.
struct Glass {
    PanelOptions o;
    std::vector<std::uint32_t> rgb;
    std::uint32_t At(int gx, int gy) const {
        if (gx < 0 || gy < 0 || gx >= o.width || gy >= o.height) return 0;
        return rgb[std::size_t(gy) * o.width + gx];
    }
    std::uint32_t Value(PixelFormat format, int gx, int gy) const {
        const std::uint32_t c = At(gx, gy);
        return ValueOfColour(RuleOf(format), std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c));
    }
};

Glass GlassOf(const PanelOptions& o, int width, int height, const std::vector<std::uint32_t>& rgb) {
    Glass glass{o, std::vector<std::uint32_t>(std::size_t(o.width) * o.height, 0)};
    const bool turned = o.rotate % 180 != 0;
    const int pw = turned ? o.height : o.width, ph = turned ? o.width : o.height;
    for (int y = 0; y < std::min(ph, height); ++y)
        for (int x = 0; x < std::min(pw, width); ++x) {
            int gx, gy;
            GlassOfPicture(o, x, y, gx, gy);
            glass.rgb[std::size_t(gy) * o.width + gx] = rgb[std::size_t(y) * width + x];
        }
    return glass;
}

}  // namespace

std::string PanelSetupStream(const PanelKind& kind, const PanelOptions& options) {
    const PanelOptions o = ResolvedOptions(kind, options);
    std::string out;
    switch (kind.family) {
    case PanelFamily::Page:
        Command(out, {0xAE});
        out += OrientationPackets(kind, o.height);
        if (kind.variant <= 1) Command(out, {0x20, 0x00, 0x8D, 0x14});
        Command(out, {0xA4, 0xA6, 0xAF});
        break;
    case PanelFamily::Pcd8544:
        Command(out, {0x21, 0x14, 0xB0, 0x20, 0x0C});
        break;
    case PanelFamily::Dcs:
        DcsCommand(out, kind, 0x01, {});
        DcsCommand(out, kind, 0x11, {});
        out += OrientationPackets(kind, o.height);
        // 16 bits a pixel where the bus takes it; the ILI9486 boards and the
        // ILI9488 on SPI take 18.
        DcsCommand(out, kind, 0x3A, {kind.variant >= 3 && kind.variant <= 4 ? 0x66 : 0x55});
        DcsCommand(out, kind, 0x13, {});
        DcsCommand(out, kind, 0x29, {});
        break;
    case PanelFamily::Grey:
    case PanelFamily::Colour: {
        const bool asData = (kind.family == PanelFamily::Grey && kind.variant == 0) ||
                            (kind.family == PanelFamily::Colour && kind.variant == 1);
        if (asData) Command(out, {0xFD}), Data(out, {0x12});
        Command(out, {0xAE});
        out += OrientationPackets(kind, o.height);
        // Normal display: A6 on the SSD1322 and SSD1351, A4 on the others.
        Command(out, {asData ? 0xA6 : 0xA4, 0xAF});
        break;
    }
    case PanelFamily::Epaper:
        Command(out, {0x12});
        out += OrientationPackets(kind, o.height);
        break;
    case PanelFamily::MemoryLcd:
        Data(out, {0x20, 0x00});  // clear, its trailer
        break;
    }
    return out;
}

std::string PanelPictureStream(const PanelKind& kind, const PanelOptions& options, int width, int height,
                               const std::vector<std::uint32_t>& rgb, int x0, int y0, int w, int h) {
    const PanelOptions o = ResolvedOptions(kind, options);
    const Glass glass = GlassOf(o, width, height, rgb);
    if (w <= 0 || h <= 0) x0 = y0 = 0, w = o.width, h = o.height;
    // The part in RAM addresses.
    int left = o.xoff + std::max(0, x0), top = o.yoff + std::max(0, y0);
    int right = o.xoff + std::min(o.width, x0 + w), bottom = o.yoff + std::min(o.height, y0 + h);
    std::string out;
    if (right <= left || bottom <= top) return out;
    auto value = [&](PixelFormat f, int rx, int ry) {
        // Outside the glass (a widened window), nothing is lit.
        if (rx < o.xoff || ry < o.yoff || rx >= o.xoff + o.width || ry >= o.yoff + o.height) return 0u;
        return glass.Value(f, rx - o.xoff, ry - o.yoff);
    };
    auto pageByte = [&](int rx, int page) {
        std::uint8_t b = 0;
        for (int bit = 0; bit < 8; ++bit) b |= std::uint8_t(value(PixelFormat::Mono, rx, page * 8 + bit) << bit);
        return b;
    };
    switch (kind.family) {
    case PanelFamily::Page:
    case PanelFamily::Pcd8544: {
        const int firstPage = top / 8, lastPage = (bottom - 1) / 8;
        if (kind.family == PanelFamily::Page && kind.variant <= 1) {
            Command(out, {0x21, left, right - 1, 0x22, firstPage, lastPage});
            std::vector<std::uint8_t> data;
            for (int p = firstPage; p <= lastPage; ++p)
                for (int rx = left; rx < right; ++rx) data.push_back(pageByte(rx, p));
            Data(out, data);
            break;
        }
        for (int p = firstPage; p <= lastPage; ++p) {
            if (kind.family == PanelFamily::Page) Command(out, {0xB0 | p, left & 0x0F, 0x10 | left >> 4});
            else Command(out, {0x80 | left, 0x40 | p});
            std::vector<std::uint8_t> data;
            for (int rx = left; rx < right; ++rx) data.push_back(pageByte(rx, p));
            Data(out, data);
        }
        break;
    }
    case PanelFamily::Dcs: {
        DcsCommand(out, kind, 0x2A, {left >> 8, left & 0xFF, (right - 1) >> 8, (right - 1) & 0xFF});
        DcsCommand(out, kind, 0x2B, {top >> 8, top & 0xFF, (bottom - 1) >> 8, (bottom - 1) & 0xFF});
        DcsCommand(out, kind, 0x2C, {});
        const PixelFormat f = kind.variant >= 3 && kind.variant <= 4 ? PixelFormat::Rgb666 : PixelFormat::Rgb565;
        const PixelFormatRule& rule = RuleOf(f);
        std::vector<std::uint8_t> data;
        data.reserve(std::size_t(right - left) * (bottom - top) * 3);
        for (int ry = top; ry < bottom; ++ry)
            for (int rx = left; rx < right; ++rx) {
                std::uint8_t bytes[3];
                StorePixelValue(rule, value(f, rx, ry), bytes);
                data.insert(data.end(), bytes, bytes + BytesPerPixelValue(rule));
            }
        Data(out, data);
        break;
    }
    case PanelFamily::Grey: {
        const int n = kind.variant == 0 ? 4 : 2;
        left = left / n * n;
        right = (right + n - 1) / n * n;
        const std::vector<std::uint8_t> column{std::uint8_t(left / n), std::uint8_t(right / n - 1)},
            rows{std::uint8_t(top), std::uint8_t(bottom - 1)};
        if (n == 4) {
            Command(out, {0x15}), Data(out, column);
            Command(out, {0x75}), Data(out, rows);
            Command(out, {0x5C});
        } else {
            Command(out, {0x15, column[0], column[1], 0x75, rows[0], rows[1]});
        }
        std::vector<std::uint8_t> data;
        for (int ry = top; ry < bottom; ++ry)
            for (int rx = left; rx < right; rx += 2) {
                const std::uint32_t a = value(PixelFormat::Gray4, rx, ry), b = value(PixelFormat::Gray4, rx + 1, ry);
                // The SSD1322 takes the first pixel in the high nibble, the others in the low.
                data.push_back(std::uint8_t(n == 4 ? a << 4 | b : b << 4 | a));
            }
        Data(out, data);
        break;
    }
    case PanelFamily::Colour: {
        const std::vector<std::uint8_t> column{std::uint8_t(left), std::uint8_t(right - 1)},
            rows{std::uint8_t(top), std::uint8_t(bottom - 1)};
        if (kind.variant == 1) {
            Command(out, {0x15}), Data(out, column);
            Command(out, {0x75}), Data(out, rows);
            Command(out, {0x5C});
        } else {
            Command(out, {0x15, column[0], column[1], 0x75, rows[0], rows[1]});
        }
        std::vector<std::uint8_t> data;
        for (int ry = top; ry < bottom; ++ry)
            for (int rx = left; rx < right; ++rx) {
                const std::uint32_t v = value(PixelFormat::Rgb565, rx, ry);
                data.push_back(std::uint8_t(v >> 8));
                data.push_back(std::uint8_t(v));
            }
        Data(out, data);
        break;
    }
    case PanelFamily::Epaper: {
        // A set bit is white; the red RAM is cleared over the window; the
        // panel shows both at the master activation.
        const int firstByte = left / 8, lastByte = (right - 1) / 8;
        Command(out, {0x44}), Data(out, {std::uint8_t(firstByte), std::uint8_t(lastByte)});
        Command(out, {0x45}), Data(out, {std::uint8_t(top), std::uint8_t(top >> 8), std::uint8_t(bottom - 1),
                                          std::uint8_t((bottom - 1) >> 8)});
        for (int plane : {0x24, 0x26}) {
            Command(out, {0x4E}), Data(out, {std::uint8_t(firstByte)});
            Command(out, {0x4F}), Data(out, {std::uint8_t(top), std::uint8_t(top >> 8)});
            Command(out, {plane});
            std::vector<std::uint8_t> data;
            for (int ry = top; ry < bottom; ++ry)
                for (int b = firstByte; b <= lastByte; ++b) {
                    std::uint8_t byte = 0;
                    for (int bit = 0; bit < 8; ++bit)
                        if (plane == 0x24 && !value(PixelFormat::Mono, b * 8 + bit, ry)) byte |= std::uint8_t(0x80 >> bit);
                    data.push_back(byte);
                }
            Data(out, data);
        }
        Command(out, {0x22}), Data(out, {0xF7});
        Command(out, {0x20});
        break;
    }
    case PanelFamily::MemoryLcd: {
        // Whole lines, one transfer a packet: the mode byte, then each line's
        // reversed address, its pixels (1 white) and a trailer; a trailer last.
        const int lineBytes = (o.width + 7) / 8;
        const int perTransfer = std::max(1, (65535 - 2) / (lineBytes + 2));
        for (int from = top; from < bottom; from += perTransfer) {
            std::vector<std::uint8_t> transfer{0x80};
            for (int ry = from; ry < std::min(bottom, from + perTransfer); ++ry) {
                std::uint8_t address = 0;
                for (int i = 0; i < 8; ++i) address |= std::uint8_t(((ry + 1) >> i & 1) << (7 - i));
                transfer.push_back(address);
                for (int b = 0; b < lineBytes; ++b) {
                    std::uint8_t byte = 0;
                    for (int bit = 0; bit < 8; ++bit)
                        if (!value(PixelFormat::Mono, b * 8 + bit, ry)) byte |= std::uint8_t(0x80 >> bit);
                    transfer.push_back(byte);
                }
                transfer.push_back(0);
            }
            transfer.push_back(0);
            Data(out, transfer);
        }
        break;
    }
    }
    return out;
}
