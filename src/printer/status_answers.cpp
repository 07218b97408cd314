// The status requests as a small state machine over the bytes.
#include "printer/status_answers.h"

namespace {

constexpr std::uint8_t Dle = 0x10, Eot = 0x04, Gs = 0x1D;
constexpr char ReadyStatus = 0x12;  // DLE EOT: bits 1 and 4 are always set
constexpr char PaperPresent = 0x00;  // GS r: no sensor reports anything

bool RealTimeRequest(std::uint8_t n) { return n >= 1 && n <= 4; }
bool PaperRequest(std::uint8_t n) { return n == 1 || n == 2 || n == '1' || n == '2'; }

}  // namespace

std::string StatusAnswers::Take(const std::uint8_t* bytes, std::size_t count) {
    std::string answers;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        const Seen before = seen_;
        seen_ = Seen::Nothing;
        if (before == Seen::Dle && b == Eot) {
            seen_ = Seen::DleEot;
        } else if (before == Seen::Gs && b == 'r') {
            seen_ = Seen::GsR;
        } else if (before == Seen::DleEot && RealTimeRequest(b)) {
            answers += ReadyStatus;
        } else if (before == Seen::GsR && PaperRequest(b)) {
            answers += PaperPresent;
        } else if (b == Dle) {
            seen_ = Seen::Dle;
        } else if (b == Gs) {
            seen_ = Seen::Gs;
        }
    }
    return answers;
}
