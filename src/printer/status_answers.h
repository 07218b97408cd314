// ANSWER=1: what a ready printer with paper answers to the status requests
// that POS software and label drivers send before they print, for the
// sources that can be answered (listen:, pty). Every other byte goes
// unanswered, and nothing at all is ever written to a source without
// ANSWER=1.
//
// The receipt printer (POS=ESCPOS):
//   DLE EOT n (n = 1 to 4)   0x12: only the fixed bits set (online, no error, paper present)
//   GS r n (n = 1, 2, 49, 50) 0x00: paper present, nothing pending
// The label printer (POS=ZPL), each answer framed by STX ... ETX CR LF:
//   ~HS     its three host status strings: no paper out, no pause, the
//           label length of a 6 inch label at its DPI, nothing buffered,
//           head closed, ribbon in, direct thermal, no graphics stored
//   ~HQES   the PRINTER STATUS block: no errors, no warnings
//   ~HI     "SERIALDOTS-<dpi>dpi,V1.0,<dots a millimetre>,8192KB"
//   (found with the standard ~ only; a ^CT-changed one is not looked for)
// The EPL2 printer (POS=EPL): nothing (its drivers ask nothing before they
// print).
// The TSPL printer (POS=TSPL):
//   ESC ! ?  0x00: its status byte, nothing amiss (head closed, paper and
//            ribbon in, not paused)
// Any printer language (POS=AUTO): both sets of requests are answered,
// since a job's language is known only from its bytes.
// Requests are found wherever they stand in the stream, as a printer finds
// its real-time requests, also when they arrive split over several reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "display/geometry.h"

// Which printer answers, and at which resolution (the label printer's
// answers name it).
struct AnswerLanguage {
    enum class Kind { EscPos, Zpl, Epl, Tspl, Auto };
    Kind kind = Kind::EscPos;
    int dpi = 203;
};

// The printer that answers for a geometry's printer layout.
AnswerLanguage AnswerLanguageOf(const Geometry& geometry);

class StatusAnswers {
public:
    explicit StatusAnswers(AnswerLanguage language = {}) : language_(language) {}

    // The answers to the requests these bytes complete, in order.
    std::string Take(const std::uint8_t* bytes, std::size_t count);

private:
    std::string TakeEscPos(const std::uint8_t* bytes, std::size_t count);
    std::string TakeZpl(const std::uint8_t* bytes, std::size_t count);
    std::string TakeTspl(const std::uint8_t* bytes, std::size_t count);

    enum class Seen { Nothing, Dle, DleEot, Gs, GsR };
    AnswerLanguage language_;
    Seen seen_ = Seen::Nothing;
    std::string zplRequest_;  // from its ~, while it may still become a request
    int tsplSeen_ = 0;        // bytes of ESC ! ? seen
};
