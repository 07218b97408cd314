// Text is drawn at the font's own cell once and magnified, so a magnified
// character is its small self, dot for dot, as on the printer.
#include "printer/line_marks.h"

#include "printer/font.h"
#include "printer/zpl_text.h"

namespace line_marks {

std::u32string Characters(std::string_view bytes) {
    std::u32string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += b < 0x80 ? char32_t(b) : char32_t(printing::CodePointOf(0, b));
    }
    return out;
}

DotMask Magnified(const DotMask& dots, int timesX, int timesY) {
    if (timesX <= 1 && timesY <= 1) return dots;
    DotMask out(dots.Across() * timesX, dots.Down() * timesY);
    for (std::int64_t y = 0; y < dots.Down(); ++y) {
        std::uint8_t* row = out.Row(y * timesY);
        for (std::int64_t x = 0; x < dots.Across(); ++x)
            if (dots.At(x, y))
                for (std::int64_t k = x * timesX; k < (x + 1) * timesX; ++k) row[k / 8] |= std::uint8_t(1u << (k % 8));
        for (int k = 1; k < timesY; ++k) std::copy(row, row + out.Stride(), out.Row(y * timesY + k));
    }
    return out;
}

DotMask BitmapText(const std::u32string& text, int width, int height, int timesX, int timesY, std::int64_t maxDots) {
    if (std::int64_t(text.size()) * width * timesX * height * timesY > maxDots) return DotMask(0, 0);
    const zpl::Text drawn = zpl::DrawText(text, zpl::Font{'A', height, width}, zpl::Block{}, maxDots);
    return Magnified(drawn.dots, timesX, timesY);
}

DotMask ScalableText(const std::u32string& text, int height, int width, std::int64_t maxDots) {
    return zpl::DrawText(text, zpl::Font{'0', height, width}, zpl::Block{}, maxDots).dots;
}

CanvasThing TurnedAbout(DotMask dots, int quarters, std::int64_t x, std::int64_t y) {
    CanvasThing thing;
    const std::int64_t w = dots.Across(), h = dots.Down();
    switch (quarters & 3) {
        case 1: thing.x = x - h, thing.y = y, thing.mask = printing::Turned(std::move(dots), 'R'); break;
        case 2: thing.x = x - w, thing.y = y - h, thing.mask = printing::Turned(std::move(dots), 'I'); break;
        case 3: thing.x = x, thing.y = y - w, thing.mask = printing::Turned(std::move(dots), 'B'); break;
        default: thing.x = x, thing.y = y, thing.mask = std::move(dots); break;
    }
    return thing;
}

std::optional<DotMask> Code(const zpl::Barcode& code, std::string_view data, std::int64_t maxDots, std::string& why) {
    std::optional<zpl::DrawnBarcode> drawn = zpl::DrawBarcode(code, data, maxDots, why);
    if (!drawn) return std::nullopt;
    return std::move(drawn->dots);
}

}  // namespace line_marks
