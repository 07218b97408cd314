// The byte queue of a source, with its rules written once: the POSIX
// reader thread fills it (device_posix.h, under the device's lock) and the
// window's loop pumps the Windows sources into it (source_win32.h).
//
//   SetCapacity   QUEUE: the most it holds
//   HoldWhenFull  a printer's stream: a full queue holds its sender back
//   Deliver       arriving bytes: to the tap, the answers, then the sink or the queue
//   Waiting, Read the bytes queued, in arrival order
//   TakeErrors    the overflow since the last look, as CE_RXOVER, said once a burst
//   TakeDropped   how many bytes the overflow dropped since the last look
//   Stream, Tap, Answer   live frames, RECORD, ANSWER: the bytes queued go first
//   EndBurst      the sender ended what is queued (a connection closed)
//   Notice        what the source did on its own, for the run to tell
//
// A burst larger than the queue keeps its first QUEUE bytes; the rest is
// dropped and counted until the queue is read, which the run does only at a
// tick with no new bytes, so the rest of a burst is never a burst of its
// own. A queue that holds its sender back drops nothing: it takes whatever
// its source has already read and says Holding() until it has room, and the
// source reads no more meanwhile (a socket's or terminal's sender then
// waits); so it holds at most one read beyond QUEUE. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "serial/port_types.h"
#include "printer/status_answers.h"

class SourceQueue {
public:
    // Until QUEUE is applied, what a driver queue typically holds.
    static constexpr std::size_t DefaultCapacity = 4096;

    void SetCapacity(std::size_t bytes);
    std::size_t Capacity() const { return capacity_; }
    void HoldWhenFull() { hold_ = true; }
    // The source is to read no more until the queue has room.
    bool Holding() const { return hold_ && queue_.size() >= capacity_; }
    bool Full() const { return queue_.size() >= capacity_; }

    // Takes arriving bytes; returns the answers to send back (empty unless
    // answering). While streaming, `sinkWantsMore` (where given) gets the
    // sink's answer: whether it wants more at once.
    // `time`: the source's own time of these bytes, for a sink that hears it.
    std::string Deliver(const std::uint8_t* bytes, std::size_t count, bool* sinkWantsMore = nullptr,
                        const SourceTime* time = nullptr);

    std::size_t Waiting() const { return queue_.size(); }
    // The overflow since the last look, as CE_RXOVER; cleared by the look.
    std::uint32_t TakeErrors();
    // The bytes dropped since the last look; cleared by the look.
    std::uint64_t TakeDropped();
    // Up to `want` bytes in arrival order; how many.
    std::size_t Read(std::uint8_t* into, std::size_t want);

    // From now on bytes go to the sink; those queued go first.
    void Stream(ByteSink sink);
    const ByteSink& Sink() const { return sink_; }
    // From now on every byte also goes to the tap; those queued go first.
    void Tap(ByteSink tap);
    // Answers from now on; returns the answers to the requests already queued.
    std::string Answer(AnswerLanguage language = {});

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
    bool hold_ = false;
    bool overflowing_ = false;
    std::uint32_t errors_ = 0;
    std::uint64_t dropped_ = 0;
    ByteSink sink_{};
    ByteSink tap_{};
    std::unique_ptr<StatusAnswers> answers_;
    bool ended_ = false;
    std::uint64_t taken_ = 0;  // bytes queued or streamed, for the notices' places
    std::vector<SourceNotice> notices_;
};
