#include "panel/packets.h"

#include <algorithm>
#include <cstdio>

std::optional<FramingError> PacketReader::Feed(std::span<const std::uint8_t> bytes, const Sink& sink) {
    std::optional<FramingError> error;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t byte = bytes[i];
        switch (step_) {
        case Step::Skipping:
            // Nothing of a broken stream is read until the line is quiet.
            offset_ += bytes.size() - i;
            return error;
        case Step::Tag:
            if (byte != std::uint8_t(PacketTag::Command) && byte != std::uint8_t(PacketTag::Data)) {
                error = FramingError{offset_, byte};
                step_ = Step::Skipping;
                continue;
            }
            tag_ = PacketTag(byte);
            step_ = Step::LengthLow;
            break;
        case Step::LengthLow:
            remaining_ = byte;
            step_ = Step::LengthHigh;
            break;
        case Step::LengthHigh:
            remaining_ |= std::uint32_t(byte) << 8;
            if (remaining_ == 0) {
                error = FramingError{offset_, byte};
                step_ = Step::Skipping;
                continue;
            }
            step_ = Step::Payload;
            break;
        case Step::Payload: {
            const std::size_t take = std::min<std::size_t>(remaining_, bytes.size() - i);
            remaining_ -= std::uint32_t(take);
            sink(tag_, bytes.subspan(i, take), offset_, remaining_ == 0);
            offset_ += take;
            i += take;
            if (remaining_ == 0) {
                ++packets_;
                step_ = Step::Tag;
            }
            continue;
        }
        }
        ++offset_;
        ++i;
    }
    return error;
}

void PacketReader::Quiet() {
    if (step_ == Step::Skipping) step_ = Step::Tag;
}

std::string FramingErrorText(const FramingError& error) {
    char text[96];
    std::snprintf(text, sizeof text, "framing error at byte %llu (0x%02X): skipped until the line is quiet",
                  static_cast<unsigned long long>(error.offset), error.byte);
    return text;
}

void AppendPackets(std::string& out, PacketTag tag, std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min<std::size_t>(65535, bytes.size() - at);
        out.push_back(char(tag));
        out.push_back(char(n & 0xFF));
        out.push_back(char(n >> 8));
        out.append(reinterpret_cast<const char*>(bytes.data() + at), n);
        at += n;
    }
}
