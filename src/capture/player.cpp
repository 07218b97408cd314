#include "capture/player.h"

#include <cmath>
#include <cstdint>

namespace capture {
namespace {

// A pause on the bus longer than this ends a piece: the run's bursts follow
// the bus's own idle times.
constexpr double IdleSeconds = 0.001;

}  // namespace

std::string PacketsOf(const std::vector<Decoded>& bytes) {
    std::string packets;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t end = i;
        while (end < bytes.size() && bytes[end].data == bytes[i].data && end - i < 65535) ++end;
        const std::size_t length = end - i;
        packets += char(bytes[i].data ? PacketTagData : PacketTagCommand);
        packets += char(length & 0xFF);
        packets += char(length >> 8);
        for (; i < end; ++i) packets += char(bytes[i].value);
    }
    return packets;
}

std::unique_ptr<CapturePlayer> CapturePlayer::Open(std::unique_ptr<std::istream> in, const BusOptions& options,
                                                   std::string& problem) {
    std::unique_ptr<CapturePlayer> player(new CapturePlayer);
    player->reader_ = OpenCapture(std::move(in), problem);
    if (!player->reader_) return nullptr;
    player->decoder_ = MakeDecoder(options, player->reader_->Channels(), player->reader_->TicksPerSecond(), problem);
    if (!player->decoder_) return nullptr;
    player->options_ = options;
    player->idleTicks_ = std::max<std::int64_t>(1, std::int64_t(IdleSeconds * player->reader_->TicksPerSecond()));
    return player;
}

CapturePiece CapturePlayer::PieceOf(const std::vector<Decoded>& bytes) {
    CapturePiece piece;
    if (decoder_->CarriesDc() && options_.packets) piece.bytes = PacketsOf(bytes);
    else
        for (const Decoded& d : bytes)
            if (d.data || !decoder_->CarriesDc()) piece.bytes += char(d.value);
    bytes_ += bytes.size();
    ++pieces_;
    const double seconds = double(bytes.back().tick - firstTick_) / reader_->TicksPerSecond();
    auto ns = [&](std::int64_t tick) {
        return std::int64_t(std::llround(double(tick - firstTick_) / reader_->TicksPerSecond() * 1e9));
    };
    piece.firstNs = ns(bytes.front().tick);
    piece.lastNs = ns(bytes.back().tick);
    piece.atUs = options_.speed > 0 ? std::uint64_t(std::max(0.0, seconds / options_.speed * 1e6)) : 0;
    return piece;
}

std::optional<CapturePiece> CapturePlayer::Next() {
    std::size_t unbounded = SIZE_MAX;
    return Next(unbounded);
}

std::optional<CapturePiece> CapturePlayer::Next(std::size_t& changes) {
    auto piece = NextPiece(changes);
    while (piece && piece->bytes.empty()) piece = NextPiece(changes);
    return piece;
}

std::optional<CapturePiece> CapturePlayer::NextPiece(std::size_t& changes) {
    Change change;
    // Up to the first byte after an idle time, or a full piece, or the end.
    while (!ended_ && pending_.size() < MaxPieceBytes) {
        if (changes == 0) return std::nullopt;
        --changes;
        if (!reader_->Next(change)) {
            decoder_->Finish(reader_->EndTick());
            decoder_->Take(pending_);
            ended_ = true;
            break;
        }
        if (first_) firstTick_ = change.tick, first_ = false;
        // Quiet for long enough since the last byte: what is pending is one piece.
        const bool idle = !pending_.empty() && change.tick - pending_.back().tick > idleTicks_;
        const std::size_t before = pending_.size();
        decoder_->Feed(change);
        decoder_->Take(pending_);
        if (!idle) continue;
        // A byte that ended the pause starts the next piece.
        std::vector<Decoded> next(pending_.begin() + std::ptrdiff_t(before), pending_.end());
        pending_.resize(before);
        CapturePiece piece = PieceOf(pending_);
        pending_ = std::move(next);
        return piece;
    }
    if (pending_.empty()) return std::nullopt;
    const std::size_t take = std::min(pending_.size(), MaxPieceBytes);
    const std::vector<Decoded> part(pending_.begin(), pending_.begin() + std::ptrdiff_t(take));
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(take));
    return PieceOf(part);
}

std::string CapturePlayer::Summary() const {
    const Faults& f = decoder_->Counted();
    std::string line = std::string(BusName(options_.bus)) + " capture ended: " + std::to_string(bytes_) +
                       " bytes decoded in " + std::to_string(pieces_) + " bursts, " + std::to_string(f.Total()) +
                       " decoding faults";
    std::string parts;
    auto add = [&](std::uint64_t n, const char* what) {
        if (n) parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(f.cut, "cut bytes");
    add(f.naks, "NAKs");
    add(f.frames, "frame errors");
    add(f.glitches, "glitches");
    if (!parts.empty()) line += " (" + parts + ")";
    if (!reader_->Problem().empty())
        line += "; the file: " + reader_->Problem() +
                (reader_->Resyncs() ? " (" + std::to_string(reader_->Resyncs()) + " faults read past)" : "");
    return line;
}

}  // namespace capture
