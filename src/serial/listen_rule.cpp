// The listener's sharing rule (listen_rule.h).
#include "serial/listen_rule.h"

#include <algorithm>

void ListenRule::Opened(Clock::time_point now) {
    open_ = true;
    othersWait_ = false;
    lastHeard_ = now;
}

void ListenRule::Heard(Clock::time_point now) {
    if (open_) lastHeard_ = std::max(lastHeard_, now);
}

void ListenRule::Closed() {
    open_ = false;
    othersWait_ = false;
}

void ListenRule::OthersWait() {
    if (open_) othersWait_ = true;
}

ListenVerdict ListenRule::Verdict(Clock::time_point now) const {
    if (!open_) return ListenVerdict::Keep;
    const auto quiet = now - lastHeard_;
    if (othersWait_ && quiet >= limits_.whileOthersWait) return ListenVerdict::CloseForWaiting;
    if (quiet >= limits_.alone) return ListenVerdict::CloseIdle;
    return ListenVerdict::Keep;
}

std::int64_t ListenRule::MsUntilDue(Clock::time_point now) const {
    if (!open_) return -1;
    const auto limit = othersWait_ ? std::min(limits_.alone, limits_.whileOthersWait) : limits_.alone;
    const auto left = lastHeard_ + limit - now;
    if (left <= Clock::duration::zero()) return 0;
    // Up to the next whole millisecond, so that a wait of this long finds it due.
    return std::chrono::ceil<std::chrono::milliseconds>(left).count();
}
