// The receipt the printer-page benchmarks print: 576 dots wide and about
// 3000 rows long (text in three sizes, 20 barcodes, 4 QR codes drawn by the
// printer, a dithered logo and a second image as GS v 0).
#pragma once

#include <initializer_list>
#include <string>

#include "printer/escpos_images.h"
#include "display/geometry.h"

namespace receipt_stream {

constexpr int PageWidth = 576;

// A bright-to-dark gradient under a 4 x 4 ordered dither: short runs of
// dots everywhere, as a photo logo prints.
inline std::string DitheredRaster(int rows) {
    static constexpr int Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const int perRow = PageWidth / 8;
    std::string stream = escpos::RasterImageHeader(0, perRow, rows);
    for (int y = 0; y < rows; ++y)
        for (int b = 0; b < perRow; ++b) {
            int byte = 0;
            for (int k = 0; k < 8; ++k) {
                const int x = 8 * b + k, level = (x * 16 / PageWidth + y * 16 / rows) / 2;
                if (level > Bayer[y % 4][x % 4]) byte |= 0x80 >> k;
            }
            stream += char(byte);
        }
    return stream;
}

inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += char(v);
    return bytes;
}

// A QR code of `text`, 4 dots a module, drawn by the printer.
inline std::string Qr(const std::string& text) {
    const int length = int(text.size()) + 3;
    return Bytes({escpos::GS, '(', 'k', 3, 0, 49, 67, 4, escpos::GS, '(', 'k', length & 0xFF, length >> 8, 49, 80, 48}) +
           text + Bytes({escpos::GS, '(', 'k', 3, 0, 49, 81, 48});
}

inline std::string Receipt() {
    const int ESC = escpos::ESC, GS = escpos::GS;
    std::string stream = Bytes({ESC, '@', ESC, 'a', 1});
    stream += DitheredRaster(300);
    stream += Bytes({ESC, '!', 0x38}) + "SERIALDOTS CAFE\n" + Bytes({ESC, '!', 0, ESC, 'a', 0, ESC, 't', 16});
    for (int item = 0; item < 17; ++item)
        stream += "1 x Cr\xE8me br\xFBl\xE9" "e  #" + std::to_string(item) + "           4.50 \x80\n";
    stream += Bytes({ESC, 'M', 1}) + "Font B: VAT 20% included, thank you for your visit\n" + Bytes({ESC, 'M', 0});
    stream += Bytes({GS, '!', 0x11}) + "TOTAL  54.00\n" + Bytes({GS, '!', 0, ESC, 'a', 1, GS, 'h', 40, GS, 'H', 2});
    for (int code = 0; code < 20; ++code) {
        const std::string data = code % 2 ? "{BSERIAL-" + std::to_string(1000 + code) : "40063813339" + std::to_string(code % 10);
        stream += Bytes({GS, 'k', code % 2 ? 73 : 67, int(data.size())}) + data;
    }
    for (int code = 0; code < 4; ++code) stream += Qr("https://example.org/receipt/" + std::to_string(code)) + "\n";
    stream += DitheredRaster(200);
    stream += Bytes({ESC, 'd', 3, GS, 'V', 66, 0});
    return stream;
}

inline Geometry PageGeometry() {
    return ReceiptPageGeometry(PageWidth);
}

}  // namespace receipt_stream
