// The byte queue of every source (source_queue.h).
#include "serial/source_queue.h"

#include <algorithm>
#include <utility>

namespace {
constexpr std::uint32_t ReceiveOverflow = 0x0001;  // CE_RXOVER
}

void SourceQueue::SetCapacity(std::size_t bytes) {
    capacity_ = bytes;
    if (queue_.size() < capacity_) overflowing_ = false;
}

std::string SourceQueue::Deliver(const std::uint8_t* bytes, std::size_t count, bool* sinkWantsMore,
                                 const SourceTime* time) {
    if (tap_.take) tap_.take(tap_.context, bytes, count);
    std::string answers = answers_ ? answers_->Take(bytes, count) : std::string();
    // A pump takes what has arrived whatever the sink answers: the loop's
    // next turn is the pause.
    if (sink_.take) {
        if (time && sink_.timed) sink_.timed(sink_.context, *time);
        taken_ += count;
        const bool wantsMore = sink_.take(sink_.context, bytes, count);
        if (sinkWantsMore) *sinkWantsMore = wantsMore;
        return answers;
    }
    // A queue that holds its sender takes what was read: the source reads
    // no more while it is full.
    const std::size_t space = queue_.size() < capacity_ ? capacity_ - queue_.size() : 0;
    const std::size_t taken = hold_ ? count : std::min(space, count);
    queue_.insert(queue_.end(), bytes, bytes + taken);
    taken_ += taken;
    if (taken == count) return answers;
    dropped_ += count - taken;
    if (!std::exchange(overflowing_, true)) errors_ |= ReceiveOverflow;
    return answers;
}

std::uint32_t SourceQueue::TakeErrors() { return std::exchange(errors_, 0); }

std::uint64_t SourceQueue::TakeDropped() { return std::exchange(dropped_, 0); }

std::size_t SourceQueue::Read(std::uint8_t* into, std::size_t want) {
    const std::size_t got = std::min(want, queue_.size());
    std::copy_n(queue_.begin(), got, into);
    queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(got));
    if (queue_.size() < capacity_) overflowing_ = false;
    if (queue_.empty()) ended_ = false;
    return got;
}

void SourceQueue::Stream(ByteSink sink) {
    if (!queue_.empty() && sink.take) {
        const std::vector<std::uint8_t> queued(queue_.begin(), queue_.end());
        sink.take(sink.context, queued.data(), queued.size());
        queue_.clear();
        ended_ = false;
    }
    sink_ = sink;
}

void SourceQueue::Tap(ByteSink tap) {
    if (!queue_.empty() && tap.take) {
        const std::vector<std::uint8_t> queued(queue_.begin(), queue_.end());
        tap.take(tap.context, queued.data(), queued.size());
    }
    tap_ = tap;
}

std::string SourceQueue::Answer(AnswerLanguage language) {
    answers_ = std::make_unique<StatusAnswers>(language);
    const std::vector<std::uint8_t> queued(queue_.begin(), queue_.end());
    return answers_->Take(queued.data(), queued.size());
}

void SourceQueue::EndBurst() {
    if (!queue_.empty()) ended_ = true;
}

void SourceQueue::Notice(SourceEvent event, std::string peer) { notices_.push_back({event, std::move(peer), taken_}); }

void SourceQueue::TakeNotices(std::vector<SourceNotice>& into) {
    for (SourceNotice& notice : notices_) into.push_back(std::move(notice));
    notices_.clear();
}
