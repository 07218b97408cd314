#include "codec/base64.h"

#include <cstdint>

namespace {

// The character's value in base64, or -1.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text, Base64End end) {
    std::string_view body = text;
    if (end == Base64End::AtFirstPad) {
        body = text.substr(0, text.find('='));
    } else {
        std::size_t padding = 0;
        while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
        body = text.substr(0, text.size() - padding);
        if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
        if (body.size() % 4 == 1) return std::nullopt;
    }
    std::string out;
    out.reserve(body.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : body) {
        const int v = Base64Value(c);
        if (v < 0) return std::nullopt;
        bits = bits << 6 | std::uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char(bits >> count & 0xFF);
        }
    }
    return out;
}
