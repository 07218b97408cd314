// Cutting a stream into frames: see frames.h.
#include "run/frames.h"

#include <algorithm>
#include <utility>

FrameSplitter::FrameSplitter(FrameRule rule) : rule_(std::move(rule)), inFrame_(rule_.sync.empty()) {
    frame_.reserve(std::size_t(rule_.bytes));
    if (rule_.text) {
        MixedRule mixed;
        if (rule_.byMarkers) mixed.files.push_back(*CompressedKindOf(*rule_.byMarkers));
        mixed.sync = rule_.sync;
        mixed.frameBytes = rule_.sync.empty() ? 0 : rule_.bytes;
        mixed.base64Name = rule_.base64Name;
        mixed_.emplace(std::move(mixed));
    } else if (rule_.byMarkers) {
        finder_.emplace(*CompressedKindOf(*rule_.byMarkers));
    }
}

std::vector<TextLine> FrameSplitter::TakeLines() { return std::exchange(lines_, {}); }

// The mixed splitter's items: lines wait for TakeLines, pictures are frames.
void FrameSplitter::TakeItems() {
    for (MixedItem& item : items_) {
        if (!item.picture) {
            if (lines_.size() < MaxWaitingLines) lines_.push_back({std::move(item.bytes), item.arrivalMs});
            else ++linesDropped_;
            continue;
        }
        if (newest_) ++counts_.skipped;
        newest_ = std::move(item.bytes);
        ++counts_.completed;
    }
    items_.clear();
}

void FrameSplitter::Quiet(std::int64_t nowMs) {
    if (!mixed_ || !lastArrivalMs_ || nowMs - *lastArrivalMs_ < rule_.gapMs) return;
    mixed_->Quiet(items_);
    TakeItems();
}

void FrameSplitter::End() {
    if (!mixed_) return;
    if (mixed_->InPicture()) ++counts_.cutShort;
    const std::uint64_t broken = counts_.corrupt;
    mixed_->End(items_);
    TakeItems();
    counts_.corrupt = broken;  // the picture the end cut is counted as cut short
}

void FrameSplitter::CutShort() {
    markerWindow_.clear();
    // Right after a marker nothing of its frame has come yet: the pause cuts
    // nothing, and the frame is still the marker's (a sender may write the
    // marker and the frame apart).
    if (inFrame_ && frame_.empty()) return;
    if (inFrame_) ++counts_.cutShort;
    frame_.clear();
    markerWindow_.clear();
    inFrame_ = rule_.sync.empty();
}

// Keeps the window as long as the marker; true when it now is the marker.
bool FrameSplitter::MarkerEndsHere(char byte) {
    if (rule_.sync.empty()) return false;
    if (markerWindow_.size() == rule_.sync.size()) markerWindow_.erase(0, 1);
    markerWindow_ += byte;
    return markerWindow_ == rule_.sync;
}

void FrameSplitter::Take(char byte) {
    if (MarkerEndsHere(byte)) {
        // The marker's own earlier bytes went into the frame; only bytes
        // before them were frame data.
        const std::size_t markerBytesInFrame = inFrame_ ? rule_.sync.size() - 1 : 0;
        if (inFrame_ && frame_.size() > markerBytesInFrame) ++counts_.cutShort;
        frame_.clear();
        markerWindow_.clear();
        inFrame_ = true;
        return;
    }
    if (!inFrame_) return;
    frame_ += byte;
    if (std::int64_t(frame_.size()) < rule_.bytes) return;
    if (newest_) {
        // Under a flood most frames replace one not taken: its buffer takes
        // the next frame, so that no frame costs an allocation.
        ++counts_.skipped;
        std::swap(*newest_, frame_);
        frame_.clear();
    } else {
        newest_ = std::move(frame_);
        frame_ = std::string();
        frame_.reserve(std::size_t(rule_.bytes));
    }
    ++counts_.completed;
    completedInFeed_ = true;
    // After a frame, a marker counts only from the next byte on.
    markerWindow_.clear();
    inFrame_ = rule_.sync.empty();
}

bool FrameSplitter::Feed(std::string_view bytes, std::int64_t arrivalMs) {
    if (mixed_) {
        if (!bytes.empty()) lastArrivalMs_ = arrivalMs;
        items_.clear();
        mixed_->Feed(bytes, arrivalMs, items_);
        counts_.corrupt = mixed_->Broken();
        const std::uint64_t before = counts_.completed;
        TakeItems();
        return counts_.completed > before;
    }
    if (finder_) {
        found_.clear();
        finder_->Feed(bytes, found_);
        counts_.corrupt = finder_->Broken();
        for (std::string& frame : found_) {
            if (newest_) ++counts_.skipped;
            newest_ = std::move(frame);
            ++counts_.completed;
        }
        // Only the newest of a read's frames is kept, and it is the last found.
        if (!found_.empty()) newestPlace_ = {counts_.completed, finder_->LastOffset()};
        return !found_.empty();
    }
    if (bytes.empty() || rule_.bytes <= 0) return false;
    if (lastArrivalMs_ && arrivalMs - *lastArrivalMs_ > rule_.gapMs) CutShort();
    lastArrivalMs_ = arrivalMs;
    completedInFeed_ = false;
    if (!rule_.sync.empty()) {
        for (char byte : bytes) Take(byte);
        return completedInFeed_;
    }
    // Without a marker every byte belongs to a frame: whole runs at once.
    while (!bytes.empty()) {
        const auto need = std::size_t(rule_.bytes) - frame_.size();
        const std::size_t run = std::min(need, bytes.size());
        frame_.append(bytes.substr(0, run - 1));
        bytes.remove_prefix(run - 1);
        Take(bytes.front());
        bytes.remove_prefix(1);
    }
    return completedInFeed_;
}

std::optional<std::string> FrameSplitter::TakeNewest() {
    if (!newest_) return std::nullopt;
    takenPlace_ = newestPlace_;
    ++counts_.taken;
    return std::exchange(newest_, std::nullopt);
}

void FrameSplitter::DidNotDecode() { ++counts_.undecoded; }

FrameCounts FrameSplitter::CountsAtEnd() const {
    FrameCounts counts = counts_;
    if (finder_ && finder_->InFrame()) ++counts.cutShort;
    if (inFrame_ && !frame_.empty()) ++counts.cutShort;
    return counts;
}

std::size_t FrameSplitter::Missing() const {
    if (!inFrame_ || rule_.bytes <= 0) return 0;
    return std::size_t(rule_.bytes) - frame_.size();
}

Geometry FrameGeometry(Geometry geometry) {
    geometry.exact = false;
    return geometry;
}
