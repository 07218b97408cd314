// The live frame mode at run time: see live_frames.h.
#include "run/live_frames.h"

#include <chrono>
#include <string_view>
#include <utility>

namespace {

constexpr std::int64_t RateWindowMs = 1000;

}  // namespace

std::int64_t FrameClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

FrameFeed::FrameFeed(FrameRule rule, Wake wake, void* context)
    : splitter_(std::move(rule)), wake_(wake), context_(context) {}

bool FrameFeed::Feed(const std::uint8_t* bytes, std::size_t count, std::int64_t arrivalMs) {
    bool wake = false, full = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const std::string_view read(reinterpret_cast<const char*>(bytes), count);
        if (splitter_.Feed(read, arrivalMs) && !waiting_) wake = waiting_ = true;
        full = waiting_;
    }
    // Outside the lock: the window may take the frame before this returns.
    if (wake && wake_) wake_(context_);
    return !full;
}

FrameSplitter::FramePlace FrameFeed::TakenPlace() const {
    std::lock_guard<std::mutex> guard(lock_);
    return splitter_.TakenPlace();
}

std::vector<TextLine> FrameFeed::TakeLines(std::int64_t nowMs) {
    std::lock_guard<std::mutex> guard(lock_);
    splitter_.Quiet(nowMs);
    return splitter_.TakeLines();
}

void FrameFeed::EndLines() {
    std::lock_guard<std::mutex> guard(lock_);
    splitter_.End();
}

std::uint64_t FrameFeed::LinesDropped() const {
    std::lock_guard<std::mutex> guard(lock_);
    return splitter_.LinesDropped();
}

void FrameFeed::DidNotDecode() {
    std::lock_guard<std::mutex> guard(lock_);
    splitter_.DidNotDecode();
}

std::optional<std::string> FrameFeed::TakeNewest() {
    std::lock_guard<std::mutex> guard(lock_);
    waiting_ = false;
    return splitter_.TakeNewest();
}

FrameCounts FrameFeed::Counts() const {
    std::lock_guard<std::mutex> guard(lock_);
    return splitter_.Counts();
}

FrameCounts FrameFeed::CountsAtEnd() const {
    std::lock_guard<std::mutex> guard(lock_);
    return splitter_.CountsAtEnd();
}

std::size_t FrameFeed::Missing() const {
    std::lock_guard<std::mutex> guard(lock_);
    return splitter_.Missing();
}

// The rule never changes, so it is read without the lock.
std::chrono::microseconds FrameFeed::LongestWait() const {
    return std::chrono::microseconds(splitter_.Rule().gapMs * 500);
}

void FrameRate::Drawn(std::int64_t ms) { times_.push_back(ms); }

int FrameRate::PerSecond(std::int64_t nowMs) {
    while (!times_.empty() && times_.front() <= nowMs - RateWindowMs) times_.pop_front();
    return int(times_.size());
}

std::string FrameSummary(const FrameCounts& counts) {
    std::string text = std::to_string(counts.taken - counts.undecoded) + " frames drawn, " + std::to_string(counts.skipped) +
                       " skipped for newer ones, " + std::to_string(counts.cutShort) + " cut short";
    // Every complete frame was drawn or skipped but the newest, which the
    // end of the run may have come before.
    if (const std::uint64_t waiting = counts.completed - counts.taken - counts.skipped; waiting > 0)
        text += ", " + std::to_string(waiting) + " complete but not drawn before the end";
    if (const std::uint64_t corrupt = counts.corrupt + counts.undecoded; corrupt > 0)
        text += ", " + std::to_string(corrupt) + " corrupt";
    return text;
}
