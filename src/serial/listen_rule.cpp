// The listener's sharing rule (listen_rule.h).
#include "serial/listen_rule.h"

#include <algorithm>

SourceEvent ClosingEvent(ListenVerdict verdict) {
    switch (verdict) {
        case ListenVerdict::CloseIdle: return SourceEvent::ClosedIdleConnection;
        case ListenVerdict::CloseTrickling: return SourceEvent::ClosedTricklingForWaitingClient;
        default: return SourceEvent::ClosedForWaitingClient;
    }
}

void ListenRule::Opened(Clock::time_point now) {
    open_ = true;
    othersWait_ = false;
    lastHeard_ = now;
}

void ListenRule::Heard(Clock::time_point now, std::size_t bytes) {
    if (!open_) return;
    lastHeard_ = std::max(lastHeard_, now);
    if (!othersWait_) return;
    // Counted up to what a turn needs (turnBytes_ stays below it between calls).
    turnBytes_ += std::min(bytes, limits_.turnBytes - turnBytes_);
    // A turn's bytes sent: the next turn starts.
    if (turnBytes_ >= limits_.turnBytes) {
        turnStart_ = std::max(turnStart_, now);
        turnBytes_ = 0;
    }
}

void ListenRule::Closed() {
    open_ = false;
    othersWait_ = false;
}

void ListenRule::OthersWait(Clock::time_point now) {
    if (!open_ || othersWait_) return;
    othersWait_ = true;
    turnStart_ = now;
    turnBytes_ = 0;
}

ListenVerdict ListenRule::Verdict(Clock::time_point now) const {
    if (!open_) return ListenVerdict::Keep;
    const auto quiet = now - lastHeard_;
    if (othersWait_ && quiet >= limits_.whileOthersWait) return ListenVerdict::CloseForWaiting;
    if (quiet >= limits_.alone) return ListenVerdict::CloseIdle;
    if (othersWait_ && now - turnStart_ >= limits_.whileOthersWait) return ListenVerdict::CloseTrickling;
    return ListenVerdict::Keep;
}

std::int64_t ListenRule::MsUntilDue(Clock::time_point now) const {
    if (!open_) return -1;
    const auto limit = othersWait_ ? std::min(limits_.alone, limits_.whileOthersWait) : limits_.alone;
    auto due = lastHeard_ + limit;
    if (othersWait_) due = std::min(due, turnStart_ + limits_.whileOthersWait);
    const auto left = due - now;
    if (left <= Clock::duration::zero()) return 0;
    // Up to the next whole millisecond, so that a wait of this long finds it due.
    return std::chrono::ceil<std::chrono::milliseconds>(left).count();
}
