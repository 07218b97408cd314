#include "run/panel_feed.h"

#include <span>
#include <utility>

PanelFeed::PanelFeed(const PanelKind& kind, const PanelOptions& options, std::int64_t gapMs, Wake wake, void* context)
    : panel_(kind, options), gapMs_(gapMs), width_(panel_.Width()), height_(panel_.Height()), wake_(wake),
      context_(context) {}

bool PanelFeed::Feed(const std::uint8_t* bytes, std::size_t count, std::int64_t arrivalMs) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (lastArrivalMs_ && arrivalMs - *lastArrivalMs_ > gapMs_) panel_.Quiet();
        lastArrivalMs_ = arrivalMs;
        bytes_.append(reinterpret_cast<const char*>(bytes), count);
        // Trimmed in halves, so a long stream no one takes costs no copy a read.
        if (bytes_.size() > 2 * MaxUpdateBytes) bytes_.erase(0, bytes_.size() - MaxUpdateBytes);
        const auto framing = panel_.Feed(std::span(bytes, count), [&] {
            if (!panel_.TakeUpdated()) return;
            ++updates_;
            changed_ = true;
        });
        if (framing) notices_.push_back(FramingErrorText(*framing));
        if (changed_ && !waiting_) wake = waiting_ = true;
    }
    // Outside the lock: the window may take the update before this returns.
    if (wake && wake_) wake_(context_);
    return true;
}

std::optional<PanelFeed::Update> PanelFeed::TakeNewest() {
    std::lock_guard<std::mutex> guard(lock_);
    waiting_ = false;
    if (!changed_) return std::nullopt;
    changed_ = false;
    Update update{panel_.Picture(), std::move(bytes_), updates_};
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
