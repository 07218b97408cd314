// The queue of a source that the window's loop drains on Windows (sockets,
// a named pipe, a recording): no driver holds their bytes for us, so they
// are taken on every pump and count into a queue of our own, with the same
// rules as the POSIX reader's queue (device_posix.h): bounded by QUEUE, the
// rest dropped and the overflow reported once; live frames streamed past
// it; every arriving byte also to the tap (RECORD) and the status answers
// (ANSWER); a burst that its sender ended. One thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "serial/port_types.h"
#include "serial/status_answers.h"

class SourceQueue {
public:
    // Until QUEUE is applied, what a driver queue typically holds.
    static constexpr std::size_t DefaultCapacity = 4096;

    void SetCapacity(std::size_t bytes);

    // Takes arriving bytes; returns the answers to send back (empty unless
    // answering).
    std::string Deliver(const std::uint8_t* bytes, std::size_t count);

    std::size_t Waiting() const { return queue_.size(); }
    // The overflow since the last look, as CE_RXOVER; cleared by the look.
    std::uint32_t TakeErrors();
    // Up to `want` bytes in arrival order; how many.
    std::size_t Read(std::uint8_t* into, std::size_t want);

    // From now on bytes go to the sink; those queued go first.
    void Stream(ByteSink sink);
    // From now on every byte also goes to the tap; those queued go first.
    void Tap(ByteSink tap);
    // Answers from now on; returns the answers to the requests already queued.
    std::string Answer();

    // The sender ended what is queued; a listener takes no new connection
    // until it has been read (EndedTaken).
    void EndBurst();
    bool Ended() const { return ended_ && !queue_.empty(); }
    bool EndedTaken() const { return !ended_; }

    void Notice(SourceEvent event, std::string peer);
    void TakeNotices(std::vector<SourceNotice>& into);

private:
    std::deque<std::uint8_t> queue_;
    std::size_t capacity_ = DefaultCapacity;
    bool overflowing_ = false;
    std::uint32_t errors_ = 0;
    ByteSink sink_{};
    ByteSink tap_{};
    std::unique_ptr<StatusAnswers> answers_;
    bool ended_ = false;
    std::uint64_t taken_ = 0;  // bytes queued or streamed, for the notices' places
    std::vector<SourceNotice> notices_;
};
