#include "run/panel_feed.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

PanelFeed::PanelFeed(const PanelKind& kind, const PanelOptions& options, std::int64_t gapMs, Wake wake, void* context)
    : panel_(kind, options), gapMs_(gapMs), width_(panel_.Width()), height_(panel_.Height()), wake_(wake),
      context_(context) {}

bool PanelFeed::Feed(const std::uint8_t* bytes, std::size_t count, std::int64_t arrivalMs) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (lastArrivalMs_ && arrivalMs - *lastArrivalMs_ > gapMs_) {
            panel_.Quiet();
            if (panel_.TakeUpdated()) Commit();
        }
        lastArrivalMs_ = arrivalMs;
        bytes_.append(reinterpret_cast<const char*>(bytes), count);
        // Trimmed in halves, so a long stream no one takes costs no copy a read.
        if (bytes_.size() > 2 * MaxUpdateBytes) {
            bytesFrom_ += bytes_.size() - MaxUpdateBytes;
            bytes_.erase(0, bytes_.size() - MaxUpdateBytes);
        }
        if (pieceTime_) {
            const std::uint64_t from = panel_.BytesRead();
            pieces_.push_back({from, from + count, *pieceTime_});
            if (pieces_.size() > KeptPieces) pieces_.pop_front();
        }
        const auto framing = panel_.Feed(std::span(bytes, count), [&] {
            if (panel_.TakeUpdated()) Commit();
        });
        pieceTime_.reset();
        if (framing) notices_.push_back(FramingErrorText(*framing));
        if (changed_ && !waiting_) wake = waiting_ = true;
    }
    // Outside the lock: the window may take the update before this returns.
    if (wake && wake_) wake_(context_);
    return true;
}

void PanelFeed::Commit() {
    ++updates_;
    changed_ = true;
    if (timed_) Keep();
}

void PanelFeed::Settle(std::int64_t nowMs, bool force) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!panel_.Holding() || (!force && (!lastArrivalMs_ || nowMs - *lastArrivalMs_ < gapMs_))) return;
        panel_.Settle();
        if (panel_.TakeUpdated()) Commit();
        if (!waiting_) wake = waiting_ = true;
    }
    if (wake && wake_) wake_(context_);
}

// The update a packet just made, with the bytes since the one before up to
// the packet's end (the rest of the read joins the next): the oldest go
// past the bounds, their bytes joining the next so that each byte is in one
// update.
void PanelFeed::Keep() {
    const std::uint64_t end = panel_.PacketEndOffset();
    const std::size_t cut = end > bytesFrom_ ? std::size_t(std::min<std::uint64_t>(end - bytesFrom_, bytes_.size())) : 0;
    Update update{panel_.Picture(), bytes_.substr(0, cut), updates_,
                  pieces_.empty() ? std::nullopt : std::optional<std::int64_t>(pieces_.back().time.lastNs)};
    bytes_.erase(0, cut);
    bytesFrom_ += cut;
    keptPictureBytes_ += update.picture.pixels.size() * sizeof(std::uint32_t);
    kept_.push_back(std::move(update));
    while (kept_.size() > 1 && (kept_.size() > KeptUpdates || keptPictureBytes_ > KeptPictureBytes)) {
        keptPictureBytes_ -= kept_.front().picture.pixels.size() * sizeof(std::uint32_t);
        std::string older = std::move(kept_.front().bytes);
        kept_.pop_front();
        kept_.front().bytes.insert(0, older);
    }
}

std::vector<PanelFeed::Update> PanelFeed::TakeAll() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (timed_) {
            waiting_ = changed_ = false;
            keptPictureBytes_ = 0;
            std::vector<Update> all(std::make_move_iterator(kept_.begin()), std::make_move_iterator(kept_.end()));
            kept_.clear();
            // Bytes after the newest update (no change yet) wait for the next.
            return all;
        }
    }
    std::vector<Update> one;
    if (auto update = TakeNewest()) one.push_back(std::move(*update));
    return one;
}

void PanelFeed::Timed(SourceTime time) {
    std::lock_guard<std::mutex> guard(lock_);
    timed_ = true;
    pieceTime_ = time;
}

std::optional<std::int64_t> PanelFeed::NewestTimeNs() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (pieces_.empty()) return std::nullopt;
    return pieces_.back().time.lastNs;
}

std::optional<SourceTime> PanelFeed::TimeOfByte(std::uint64_t offset) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                        [](std::uint64_t at, const Piece& piece) { return at < piece.to; });
    if (after == pieces_.end() || offset < after->from) return std::nullopt;
    return after->time;
}

std::uint64_t PanelFeed::Updates() const {
    std::lock_guard<std::mutex> guard(lock_);
    return updates_;
}

std::optional<PanelFeed::Update> PanelFeed::TakeNewest() {
    std::lock_guard<std::mutex> guard(lock_);
    waiting_ = false;
    if (!changed_) return std::nullopt;
    changed_ = false;
    Update update{panel_.Picture(), std::move(bytes_), updates_,
                  pieces_.empty() ? std::nullopt : std::optional<std::int64_t>(pieces_.back().time.lastNs)};
    bytesFrom_ += update.bytes.size();
    bytes_.clear();
    return update;
}

PanelWriter PanelFeed::WriterAt(int x, int y) const {
    std::lock_guard<std::mutex> guard(lock_);
    return panel_.WriterAt(x, y);
}

std::vector<std::string> PanelFeed::TakeNotices() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(notices_, {});
}

std::string PanelFeed::UnknownText() const {
    std::lock_guard<std::mutex> guard(lock_);
    return panel_.UnknownText();
}

std::string PanelFeed::UnknownNote() const {
    std::lock_guard<std::mutex> guard(lock_);
    return panel_.UnknownNote();
}

std::optional<std::int64_t> PanelFeed::LastArrivalMs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastArrivalMs_;
}

std::uint64_t PanelFeed::Bytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return panel_.BytesRead();
}
