// ANSWER=1: what a ready printer with paper answers to the status requests
// that POS software sends before it prints, for the sources that can be
// answered (listen:, pty). Every other byte goes unanswered, and nothing at
// all is ever written to a source without ANSWER=1.
//   DLE EOT n (n = 1 to 4)   0x12: only the fixed bits set (online, no error, paper present)
//   GS r n (n = 1, 2, 49, 50) 0x00: paper present, nothing pending
// Requests are found wherever they stand in the stream, as a printer finds
// its real-time requests, also when they arrive split over several reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class StatusAnswers {
public:
    // The answers to the requests these bytes complete, in order.
    std::string Take(const std::uint8_t* bytes, std::size_t count);

private:
    enum class Seen { Nothing, Dle, DleEot, Gs, GsR };
    Seen seen_ = Seen::Nothing;
};
