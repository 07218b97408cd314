#include "codec/frame_finder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr unsigned char JpegStart[] = {0xFF, 0xD8, 0xFF};
constexpr unsigned char PngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t BmpHeaderBytes = 18;  // the file header and the info header's size

unsigned Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }
std::uint32_t Big32(std::string_view s, std::size_t i) {
    return std::uint32_t(Byte(s, i)) << 24 | Byte(s, i + 1) << 16 | Byte(s, i + 2) << 8 | Byte(s, i + 3);
}
std::uint32_t Little32(std::string_view s, std::size_t i) {
    return std::uint32_t(Byte(s, i + 3)) << 24 | Byte(s, i + 2) << 16 | Byte(s, i + 1) << 8 | Byte(s, i);
}

StartMatch Prefix(std::string_view bytes, const unsigned char* start, std::size_t length) {
    const std::size_t n = std::min(bytes.size(), length);
    if (std::memcmp(bytes.data(), start, n) != 0) return StartMatch::No;
    return n == length ? StartMatch::Yes : StartMatch::Maybe;
}

// PNG's chunk check (CRC-32 of the type and data, ISO 3309): a chunk whose
// length was cut short or took in another frame's bytes fails it.
std::uint32_t Crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char byte : bytes) c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool KnownInfoHeader(std::uint32_t size) {
    for (std::uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (size == known) return true;
    return false;
}

char FirstByte(CompressedKind kind) {
    switch (kind) {
    case CompressedKind::Jpeg: return char(JpegStart[0]);
    case CompressedKind::Png: return char(PngStart[0]);
    default: return 'B';
    }
}

}  // namespace

std::optional<CompressedKind> CompressedKindOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::Jpeg: return CompressedKind::Jpeg;
    case PixelFormat::Png: return CompressedKind::Png;
    case PixelFormat::Bmp: return CompressedKind::Bmp;
    default: return std::nullopt;
    }
}

StartMatch MatchesStart(CompressedKind kind, std::string_view bytes) {
    switch (kind) {
    case CompressedKind::Jpeg: return Prefix(bytes, JpegStart, sizeof JpegStart);
    case CompressedKind::Png: return Prefix(bytes, PngStart, sizeof PngStart);
    case CompressedKind::Bmp: {
        constexpr unsigned char Bm[] = {'B', 'M'};
        if (Prefix(bytes, Bm, 2) == StartMatch::No) return StartMatch::No;
        // Reserved bytes are zero, as soon as they are there.
        for (std::size_t i = 6; i < 10 && i < bytes.size(); ++i)
            if (bytes[i] != 0) return StartMatch::No;
        if (bytes.size() < BmpHeaderBytes) return StartMatch::Maybe;
        const std::uint32_t size = Little32(bytes, 2), offset = Little32(bytes, 10), info = Little32(bytes, 14);
        const bool holds = KnownInfoHeader(info) && offset >= 14 + info && offset <= size;
        return holds ? StartMatch::Yes : StartMatch::No;
    }
    }
    return StartMatch::No;
}

CompressedFrameFinder::CompressedFrameFinder(CompressedKind kind, std::size_t maxBytes)
    : kind_(kind), maxBytes_(maxBytes), walk_(kind, maxBytes) {}

void CompressedFrameFinder::Feed(std::string_view bytes, std::vector<std::string>& frames) {
    buffer_.append(bytes);
    Search(frames);
}

void CompressedFrameFinder::Drop(std::size_t bytes) {
    buffer_.erase(0, bytes);
    dropped_ += bytes;
}

void CompressedFrameFinder::Search(std::vector<std::string>& frames) {
    for (;;) {
        if (!started_) {
            // Keep only what may start a frame: from the first byte that
            // does or may, as far as the bytes go.
            const char first = FirstByte(kind_);
            std::size_t at = 0;
            bool found = false;
            for (; (at = buffer_.find(first, at)) != std::string::npos; ++at) {
                const StartMatch match = MatchesStart(kind_, std::string_view(buffer_).substr(at));
                if (match == StartMatch::No) continue;
                found = match == StartMatch::Yes;
                break;
            }
            Drop(std::min(at, buffer_.size()));
            if (!found) return;
            started_ = true;
            walk_ = CompressedWalk(kind_, maxBytes_);
        }
        const std::optional<std::size_t> whole = walk_.Walk(buffer_);
        if (whole && *whole == 0 && buffer_.size() <= maxBytes_) return;  // more to come
        if (whole && *whole > 0 && *whole <= maxBytes_) {
            frames.push_back(buffer_.substr(0, *whole));
            lastOffset_ = dropped_;
            Drop(*whole);
            started_ = false;
            continue;
        }
        // Broken or too large: dropped, and the search goes on from the
        // part that broke it (a marker or chunk that is another frame's
        // start, say), never inside the parts it passed, where a thumbnail
        // may lie.
        ++broken_;
        started_ = false;
        Drop(std::clamp<std::size_t>(walk_.Where(), 1, buffer_.size()));
    }
}

std::optional<std::size_t> CompressedWalk::Walk(std::string_view b) {
    const std::size_t size = b.size();
    switch (kind_) {
    case CompressedKind::Jpeg:
        if (pos_ == 0) pos_ = 2;
        for (;;) {
            if (inScan_) {
                const std::size_t at = b.find('\xFF', pos_);
                if (at == std::string_view::npos) {
                    pos_ = size;
                    return 0;
                }
                if (at + 1 >= size) {
                    pos_ = at;
                    return 0;
                }
                const unsigned next = Byte(b, at + 1);
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    pos_ = at + 2;  // a data byte FF, or a restart marker
                    continue;
                }
                pos_ = at;
                if (next != 0xFF) inScan_ = false;  // FF FF: fill before a marker
                else ++pos_;
                continue;
            }
            if (pos_ + 2 > size) return 0;
            if (Byte(b, pos_) != 0xFF) return std::nullopt;
            const unsigned marker = Byte(b, pos_ + 1);
            if (marker == 0xFF) {
                ++pos_;
                continue;
            }
            if (marker == 0xD9) return pos_ + 2;
            if (marker == 0xD8 || marker == 0x00) return std::nullopt;  // another frame began: this one is cut
            if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
                pos_ += 2;
                continue;
            }
            if (pos_ + 4 > size) return 0;
            const std::size_t length = Byte(b, pos_ + 2) << 8 | Byte(b, pos_ + 3);
            if (length < 2) return std::nullopt;
            const std::size_t end = pos_ + 2 + length;
            if (end > maxBytes_) return std::nullopt;
            if (end > size) return 0;
            pos_ = end;
            inScan_ = marker == 0xDA;  // SOS: its scan's data follows
        }
    case CompressedKind::Png:
        if (pos_ == 0) pos_ = sizeof PngStart;
        for (;;) {
            if (pos_ + 8 > size) return 0;
            const std::uint32_t length = Big32(b, pos_);
            for (std::size_t i = pos_ + 4; i < pos_ + 8; ++i) {
                const unsigned c = Byte(b, i);
                if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
            }
            if (length > maxBytes_) return std::nullopt;
            const std::size_t end = pos_ + 12 + length;
            if (end > maxBytes_) return std::nullopt;
            if (end > size) return 0;
            if (Crc32(b.substr(pos_ + 4, 4 + length)) != Big32(b, end - 4)) return std::nullopt;
            const bool last = b.substr(pos_ + 4, 4) == "IEND";
            pos_ = end;
            if (last) return end;
        }
    case CompressedKind::Bmp: {
        const std::uint32_t total = Little32(b, 2);
        if (total > maxBytes_) return std::nullopt;
        return size >= total ? std::size_t(total) : 0;
    }
    }
    return std::nullopt;
}
