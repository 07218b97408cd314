// The status requests as a small state machine over the bytes.
#include "printer/status_answers.h"

#include <cctype>

namespace {

constexpr std::uint8_t Dle = 0x10, Eot = 0x04, Gs = 0x1D;
constexpr char ReadyStatus = 0x12;  // DLE EOT: bits 1 and 4 are always set
constexpr char PaperPresent = 0x00;  // GS r: no sensor reports anything

bool RealTimeRequest(std::uint8_t n) { return n >= 1 && n <= 4; }
bool PaperRequest(std::uint8_t n) { return n == 1 || n == 2 || n == '1' || n == '2'; }

}  // namespace

AnswerLanguage AnswerLanguageOf(const Geometry& geometry) {
    switch (geometry.layout) {
        case Layout::Zpl: return {AnswerLanguage::Kind::Zpl, geometry.dpi};
        case Layout::Epl: return {AnswerLanguage::Kind::Epl, geometry.dpi};
        case Layout::Tspl: return {AnswerLanguage::Kind::Tspl, geometry.dpi};
        case Layout::Auto: return {AnswerLanguage::Kind::Auto, geometry.dpi};
        default: return {AnswerLanguage::Kind::EscPos, geometry.dpi};
    }
}

std::string StatusAnswers::Take(const std::uint8_t* bytes, std::size_t count) {
    if (language_.kind == AnswerLanguage::Kind::Zpl) return TakeZpl(bytes, count);
    if (language_.kind == AnswerLanguage::Kind::Tspl) return TakeTspl(bytes, count);
    if (language_.kind == AnswerLanguage::Kind::Epl) return {};
    if (language_.kind == AnswerLanguage::Kind::Auto) return TakeEscPos(bytes, count) + TakeZpl(bytes, count);
    return TakeEscPos(bytes, count);
}

std::string StatusAnswers::TakeEscPos(const std::uint8_t* bytes, std::size_t count) {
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

namespace {

std::string Framed(const std::string& text) { return "\x02" + text + "\x03\r\n"; }

std::string Padded(int value, int digits) {
    std::string text = std::to_string(value);
    return std::string(text.size() < std::size_t(digits) ? std::size_t(digits) - text.size() : 0, '0') + text;
}

}  // namespace

std::string StatusAnswers::TakeZpl(const std::uint8_t* bytes, std::size_t count) {
    static const std::string Requests[] = {"~HS", "~HI", "~HQES"};
    std::string answers;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = char(std::toupper(bytes[i]));
        if (c == '~') {
            zplRequest_ = "~";
            continue;
        }
        if (zplRequest_.empty()) continue;
        zplRequest_ += c;
        bool maybe = false;
        for (const std::string& r : Requests) {
            if (r == zplRequest_) {
                const int dpi = language_.dpi;
                if (r == "~HS") {
                    answers += Framed("030,0,0," + Padded(dpi * 6, 4) + ",000,0,0,0,000,0,0,0");
                    answers += Framed("001,0,0,0,0,2,6,0,00000000,1,000");
                    answers += Framed("1234,0");
                } else if (r == "~HI") {
                    answers += Framed("SERIALDOTS-" + std::to_string(dpi) + "dpi,V1.0," +
                                      std::to_string(dpi >= 600 ? 24 : dpi >= 300 ? 12 : 8) + ",8192KB");
                } else {
                    answers += "\x02\r\n"
                               "  PRINTER STATUS                            \r\n"
                               "   ERRORS:         0 00000000 00000000      \r\n"
                               "   WARNINGS:       0 00000000 00000000      \r\n"
                               "\x03\r\n";
                }
                zplRequest_.clear();
                maybe = false;
                break;
            }
            if (r.compare(0, zplRequest_.size(), zplRequest_) == 0) maybe = true;
        }
        if (!maybe) zplRequest_.clear();
    }
    return answers;
}

std::string StatusAnswers::TakeTspl(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char Request[] = {0x1B, '!', '?'};
    std::string answers;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = char(bytes[i]);
        if (c == Request[tsplSeen_]) {
            if (++tsplSeen_ == 3) {
                answers += '\0';
                tsplSeen_ = 0;
            }
        } else {
            tsplSeen_ = c == Request[0] ? 1 : 0;
        }
    }
    return answers;
}
