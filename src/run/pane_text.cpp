#include "run/pane_text.h"

#include <algorithm>

#include "display/pixel_buffer.h"
#include "printer/font.h"

namespace {

void FillCell(std::string& buffer, std::int32_t width, std::int32_t height, int left, int top, int cellWidth,
              std::uint32_t pixel) {
    for (int y = std::max(top, 0); y < std::min(top + PaneLineHeight, height); ++y)
        for (int x = std::max(left, 0); x < std::min(left + cellWidth, width); ++x)
            StoreLE32(buffer.data() + PixelBufferHeaderSize + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * BytesPerPixel,
                      pixel);
}

bool Marked(const PaneText& text, int line, int column) {
    return std::any_of(text.marks.begin(), text.marks.end(), [&](const PaneText::Mark& m) {
        return m.line == line && column >= m.first && column < m.first + m.count;
    });
}

}  // namespace

std::string TextPanePicture(const PaneText& text, std::int32_t width, std::int32_t height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    std::string buffer(PixelBufferHeaderSize + std::size_t(width) * std::size_t(height) * BytesPerPixel, '\0');
    StoreLE32(buffer.data(), std::uint32_t(width));
    StoreLE32(buffer.data() + 4, std::uint32_t(height));
    const std::uint32_t ground = ColourToPixel(PaneColour);
    for (std::size_t i = PixelBufferHeaderSize; i < buffer.size(); i += BytesPerPixel) StoreLE32(buffer.data() + i, ground);
    const int columns = PaneColumns(width);
    for (int line = 0; line < int(text.lines.size()); ++line) {
        const int top = PaneMarginY + line * PaneLineHeight;
        if (top + PaneLineHeight > height) break;
        const std::string& chars = text.lines[std::size_t(line)];
        for (int column = 0; column < std::min(int(chars.size()), columns); ++column) {
            const int left = PaneMarginX + column * PaneCharWidth;
            const bool marked = Marked(text, line, column);
            if (marked) FillCell(buffer, width, height, left, top, PaneCharWidth, ColourToPixel(PaneMarkColour));
            const auto c = static_cast<unsigned char>(chars[std::size_t(column)]);
            printing::Glyph glyph = printing::GlyphOfCodePoint(printing::Font::B, c >= 0x20 && c < 0x7F ? c : '?');
            if (!glyph.rows) continue;
            const std::uint32_t ink = ColourToPixel(marked ? PaneColour : PaneTextColour);
            for (int y = 0; y < std::min(glyph.height, PaneLineHeight); ++y)
                for (int x = 0; x < std::min(glyph.width, PaneCharWidth); ++x)
                    if ((glyph.rows[y] >> x) & 1u)
                        StoreLE32(buffer.data() + PixelBufferHeaderSize +
                                      (std::size_t(top + y) * std::size_t(width) + std::size_t(left + x)) * BytesPerPixel,
                                  ink);
        }
    }
    return buffer;
}
