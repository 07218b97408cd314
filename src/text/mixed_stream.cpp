#include "text/mixed_stream.h"

#include <algorithm>
#include <utility>

#include "codec/base64.h"

namespace {

constexpr char Esc = '\x1B';
constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

// How many bytes the UTF-8 sequence at `s[i]` takes, 0 when it is none.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned lead = b(i);
    if (lead < 0x80) return 1;
    std::size_t n = 0;
    std::uint32_t low = 0;
    if (lead >= 0xC2 && lead <= 0xDF) n = 2, low = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) n = 3, low = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) n = 4, low = 0x10000;
    else return 0;
    if (i + n > s.size()) return 0;
    std::uint32_t code = lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (b(i + k) & 0x3F);
    }
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string CleanTextLine(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c < 0x20 && c != '\t') {
            ++i;
            continue;
        }
        if (c == 0x7F) {
            ++i;
            continue;
        }
        const std::size_t n = Utf8Length(raw, i);
        if (n == 0) {
            out += Replacement;
            ++i;
            continue;
        }
        out.append(raw.substr(i, n));
        i += n;
    }
    return out;
}

MixedStreamSplitter::MixedStreamSplitter(MixedRule rule) : rule_(std::move(rule)) {}

void MixedStreamSplitter::EndLine(std::vector<MixedItem>& out) {
    const std::string text = CleanTextLine(line_);
    const std::int64_t ms = lineMs_.value_or(0);
    line_.clear();
    lineMs_.reset();
    if (!rule_.base64Name.empty()) {
        const std::string begin = "-----BEGIN " + rule_.base64Name + "-----",
                          end = "-----END " + rule_.base64Name + "-----";
        if (state_ == State::Text && text == begin) {
            state_ = State::Base64;
            base64_.clear();
            pictureMs_ = ms;
            return;
        }
        if (state_ == State::Base64) {
            if (text == end) {
                state_ = State::Text;
                if (auto bytes = DecodeBase64(base64_, Base64End::Strict)) out.push_back({true, std::move(*bytes), pictureMs_});
                else ++broken_;
                base64_.clear();
                return;
            }
            for (char c : text)
                if (c != ' ' && c != '\t') base64_ += c;
            if (base64_.size() > MaxCompressedFrameBytes / 3 * 4 + 4) {
                ++broken_;
                base64_.clear();
                state_ = State::Text;
            }
            return;
        }
    }
    out.push_back({false, text, ms});
}

void MixedStreamSplitter::AddToLine(char byte, std::int64_t arrivalMs, std::vector<MixedItem>& out) {
    const auto c = static_cast<unsigned char>(byte);
    // ANSI sequences: ESC [ ... final byte (CSI), ESC ] ... BEL or ESC \ (OSC),
    // ESC and one byte otherwise.
    switch (escape_) {
    case 1:
        escape_ = byte == '[' ? 2 : byte == ']' ? 3 : 0;
        return;
    case 2:
        if (c >= 0x40 && c <= 0x7E) escape_ = 0;
        else if (c < 0x20 || c > 0x3F) escape_ = 0;  // not a CSI after all: dropped with it
        return;
    case 3:
        if (byte == '\a') escape_ = 0;
        else if (byte == Esc) escape_ = 4;
        return;
    case 4:
        escape_ = byte == '\\' ? 0 : 3;
        return;
    default: break;
    }
    if (byte == Esc) {
        escape_ = 1;
        afterCr_ = false;
        return;
    }
    if (byte == '\r' || byte == '\n') {
        const bool lfAfterCr = byte == '\n' && afterCr_;
        afterCr_ = byte == '\r';
        if (lfAfterCr) return;
        // The line a pause put out is the one this ends.
        if (std::exchange(afterQuiet_, false) && line_.empty()) return;
        if (!lineMs_) lineMs_ = arrivalMs;
        EndLine(out);
        return;
    }
    afterCr_ = false;
    afterQuiet_ = false;
    if (!lineMs_) lineMs_ = arrivalMs;
    line_ += byte;
    if (line_.size() >= MaxTextLineBytes) EndLine(out);
}

void MixedStreamSplitter::Feed(std::string_view bytes, std::int64_t arrivalMs, std::vector<MixedItem>& out) {
    std::string data = std::exchange(pending_, {});
    // The held bytes came with an earlier read: a line they start has its time.
    std::size_t heldBytes = data.size();
    const std::int64_t heldMs = pendingMs_;
    data.append(bytes);
    std::size_t i = 0;
    const auto msAt = [&](std::size_t k) { return k < heldBytes ? heldMs : arrivalMs; };
    while (i < data.size()) {
        if (state_ == State::File) {
            picture_.append(data, i, std::string::npos);
            const std::optional<std::size_t> whole = walk_->Walk(picture_);
            std::string rest;
            if (whole && *whole == 0) {
                if (picture_.size() <= MaxCompressedFrameBytes) return;
                ++broken_;  // past the bound: its bytes dropped
            } else if (whole) {
                rest = picture_.substr(*whole);
                picture_.resize(*whole);
                out.push_back({true, std::move(picture_), pictureMs_});
            } else {
                ++broken_;
                rest = picture_.substr(std::clamp<std::size_t>(walk_->Where(), 1, picture_.size()));
            }
            picture_.clear();
            walk_.reset();
            state_ = State::Text;
            data = std::move(rest);
            heldBytes = 0;
            i = 0;
            continue;
        }
        if (state_ == State::Frame) {
            const std::size_t need = std::size_t(rule_.frameBytes) - picture_.size();
            const std::size_t take = std::min(need, data.size() - i);
            picture_.append(data, i, take);
            i += take;
            if (picture_.size() < std::size_t(rule_.frameBytes)) return;
            out.push_back({true, std::exchange(picture_, {}), pictureMs_});
            state_ = State::Text;
            continue;
        }
        // Text (or a base64 block's lines): does a picture start here?
        if (state_ == State::Text && escape_ == 0) {
            const std::string_view here = std::string_view(data).substr(i);
            bool maybe = false;
            std::optional<CompressedKind> file;
            for (CompressedKind kind : rule_.files) {
                const StartMatch match = MatchesStart(kind, here);
                if (match == StartMatch::Yes) {
                    file = kind;
                    break;
                }
                maybe = maybe || match == StartMatch::Maybe;
            }
            bool marker = false;
            if (!file && rule_.frameBytes > 0 && !rule_.sync.empty()) {
                const std::size_t n = std::min(here.size(), rule_.sync.size());
                if (here.substr(0, n) == std::string_view(rule_.sync).substr(0, n)) {
                    if (n == rule_.sync.size()) marker = true;
                    else maybe = true;
                }
            }
            if (!file && !marker && maybe) {
                pending_ = std::string(here);  // known with the next read
                pendingMs_ = msAt(i);
                return;
            }
            if (file || marker) {
                // The line so far ends where the picture begins.
                if (!line_.empty()) EndLine(out);
                afterCr_ = false;
                afterQuiet_ = false;
                pictureMs_ = msAt(i);
                picture_.clear();
                if (file) {
                    state_ = State::File;
                    walk_.emplace(*file);
                } else {
                    state_ = State::Frame;
                    i += rule_.sync.size();
                }
                continue;
            }
        }
        AddToLine(data[i], msAt(i), out);
        ++i;
    }
}

void MixedStreamSplitter::Quiet(std::vector<MixedItem>& out) {
    if (state_ != State::Text || line_.empty()) return;
    if (!rule_.base64Name.empty()) {
        const std::string begin = "-----BEGIN " + rule_.base64Name + "-----";
        const std::string text = CleanTextLine(line_);
        if (text.size() <= begin.size() && begin.compare(0, text.size(), text) == 0) return;
    }
    EndLine(out);
    afterQuiet_ = true;
}

void MixedStreamSplitter::End(std::vector<MixedItem>& out) {
    if (state_ == State::File || state_ == State::Frame || state_ == State::Base64) ++broken_;
    state_ = State::Text;
    picture_.clear();
    walk_.reset();
    base64_.clear();
    for (char byte : std::exchange(pending_, {})) AddToLine(byte, pendingMs_, out);
    if (!line_.empty()) EndLine(out);
}
