// Graphic data into dots; the shapes are shapes.cpp's, shared by the label
// printers.
#include "printer/zpl_graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/base64.h"

#define STBI_ONLY_PNG  // stb_image for its zlib inflater and ~DY's PNG objects
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace zpl {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The graphic's bytes as a mask: each byte eight dots, the leftmost its top bit.
DotMask FromBytes(std::string_view bytes, std::uint64_t total, std::uint64_t perRow) {
    const std::int64_t rows = std::int64_t((total + perRow - 1) / perRow);
    DotMask mask(std::int64_t(perRow) * 8, rows);
    // A byte's leftmost dot is its top bit; a mask's is its lowest.
    static const auto Reversed = [] {
        std::array<std::uint8_t, 256> table{};
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k)
                if (b >> k & 1) table[std::size_t(b)] |= std::uint8_t(0x80 >> k);
        return table;
    }();
    const std::size_t n = std::size_t(std::min<std::uint64_t>(bytes.size(), total));
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t start = 0, row = 0; start < n; start += std::size_t(perRow), ++row) {
        std::uint8_t* to = mask.Row(std::int64_t(row));
        const std::size_t count = std::min<std::size_t>(std::size_t(perRow), n - start);
        for (std::size_t i = 0; i < count; ++i) to[i] = Reversed[from[start + i]];
    }
    return mask;
}

// :Z64:data:crc or :B64:data:crc, to the graphic's bytes.
std::optional<std::string> Encoded(std::string_view data, std::uint64_t total, std::string& why) {
    const bool z64 = data.substr(0, 5) == ":Z64:";
    data.remove_prefix(5);
    const std::size_t colon = data.find(':');
    const std::string_view text = data.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view crc = data.substr(colon + 1, 4);
        std::uint32_t given = 0;
        bool good = crc.size() == 4;
        for (const char c : crc) {
            const int v = HexValue(c);
            good = good && v >= 0;
            given = given << 4 | std::uint32_t(std::max(v, 0));
        }
        if (!good) {
            why = "its CRC is not four hexadecimal digits";
            return std::nullopt;
        }
        if (given != Crc16(text)) {
            why = "its CRC does not match its data";
            return std::nullopt;
        }
    } else {
        why = "its data has no CRC";
        return std::nullopt;
    }
    std::optional<std::string> bytes = DecodeBase64(text, Base64End::AtFirstPad);
    if (!bytes) {
        why = "its data is not base64";
        return std::nullopt;
    }
    if (!z64) return bytes;
    std::string out(std::size_t(total), '\0');
    const int got = stbi_zlib_decode_buffer(out.data(), int(out.size()), bytes->data(), int(bytes->size()));
    if (got < 0) {
        why = "its zlib data cannot be inflated within its declared size";
        return std::nullopt;
    }
    out.resize(std::size_t(got));
    return out;
}

// ^GF A's hexadecimal with its compression, to the graphic's bytes.
std::string Hexadecimal(std::string_view data, std::uint64_t total, std::uint64_t perRow) {
    const std::size_t rowBytes = std::size_t(perRow), rowNibbles = rowBytes * 2;
    std::string out;
    out.reserve(std::size_t(total));
    std::string row(rowBytes, '\0'), previous(rowBytes, '\0');
    std::size_t nibble = 0;  // the next one of the row
    auto put = [&](int v) {
        char& b = row[nibble / 2];
        b = nibble % 2 ? char(b | v) : char(v << 4);
        ++nibble;
    };
    // The row ends: its rest is `fill` (0 or 0xF), it is the graphic's next.
    auto endRow = [&](int fill) {
        if (nibble % 2) put(fill);
        std::memset(row.data() + nibble / 2, fill ? 0xFF : 0, rowBytes - nibble / 2);
        out.append(row, 0, std::min<std::size_t>(rowBytes, std::size_t(total) - out.size()));
        previous.swap(row);
        nibble = 0;
    };
    std::uint64_t repeat = 0;
    for (const char c : data) {
        if (out.size() >= total) break;
        if (c >= 'G' && c <= 'Y') {
            repeat += std::uint64_t(c - 'G' + 1);
        } else if (c >= 'g' && c <= 'z') {
            repeat += std::uint64_t(c - 'g' + 1) * 20;
        } else if (c == ',' || c == '!') {
            endRow(c == '!' ? 0xF : 0);
            repeat = 0;
        } else if (c == ':') {
            row = previous;
            nibble = rowNibbles;
            endRow(0);
            repeat = 0;
        } else if (const int v = HexValue(c); v >= 0) {
            for (std::uint64_t n = std::max<std::uint64_t>(repeat, 1); n > 0 && out.size() < total; --n) {
                put(v);
                if (nibble == rowNibbles) endRow(0);
            }
            repeat = 0;
        }
        // Anything else (spaces) is no part of the data.
    }
    if (nibble > 0 && out.size() < total) endRow(0);
    return out;
}

}  // namespace

std::optional<DotMask> DecodePng(std::string_view bytes, std::int64_t maxDots, std::string& why) {
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int w = 0, h = 0, channels = 0;
    if (bytes.size() > std::size_t(INT32_MAX) || !stbi_info_from_memory(data, int(bytes.size()), &w, &h, &channels)) {
        why = "its data is not a PNG";
        return std::nullopt;
    }
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > maxDots) {
        why = "its PNG is larger than a graphic may be (" + std::to_string(maxDots) + " dots)";
        return std::nullopt;
    }
    // Sized first, so that a PNG declaring a huge picture is refused unread.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, int(bytes.size()), &w, &h, &channels, 2),
                                                     stbi_image_free);
    if (!pixels) {
        why = "its PNG cannot be read";
        return std::nullopt;
    }
    DotMask out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const stbi_uc* p = pixels.get() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 2;
            if (p[0] < 128 && p[1] >= 128) out.Row(y)[x / 8] |= std::uint8_t(1u << (x % 8));
        }
    return out;
}

bool CompressedHexCharacter(char c) {
    return HexValue(c) >= 0 || (c >= 'G' && c <= 'Y') || (c >= 'g' && c <= 'z') || c == ',' || c == '!' || c == ':' ||
           c == '\r' || c == '\n';
}

std::uint16_t Crc16(std::string_view text) {
    std::uint16_t crc = 0;
    for (const char c : text) {
        crc ^= std::uint16_t(static_cast<unsigned char>(c) << 8);
        for (int k = 0; k < 8; ++k) crc = std::uint16_t(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::optional<DotMask> DecodeGraphic(char format, std::uint64_t total, std::uint64_t perRow, std::string_view data,
                                     std::string& why) {
    if (total == 0 || perRow == 0) {
        why = "it declares no bytes";
        return std::nullopt;
    }
    if (total > ZplGraphicBytes) {
        why = "it declares " + std::to_string(total) + " bytes, more than the " + std::to_string(ZplGraphicBytes) +
              " the printer holds";
        return std::nullopt;
    }
    if (perRow > total) {
        why = "its rows are longer than the graphic";
        return std::nullopt;
    }
    if (data.substr(0, 5) == ":Z64:" || data.substr(0, 5) == ":B64:") {
        std::optional<std::string> bytes = Encoded(data, total, why);
        if (!bytes) return std::nullopt;
        return FromBytes(*bytes, total, perRow);
    }
    if (format == 'A') return FromBytes(Hexadecimal(data, total, perRow), total, perRow);
    if (format == 'C' && !data.empty() &&
        std::all_of(data.begin(), data.end(), [](char c) { return CompressedHexCharacter(c); }))
        return FromBytes(Hexadecimal(data, total, perRow), total, perRow);
    if (format == 'B' || format == 'C') return FromBytes(data, total, perRow);
    why = "its format is not A, B or C";
    return std::nullopt;
}

}  // namespace zpl
