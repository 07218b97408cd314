#include "printer/dymo.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "printer/label_notices.h"

namespace {

constexpr std::uint8_t Esc = 0x1b, Syn = 0x16, Etb = 0x17, FormFeed = 0x0c, Nul = 0x00;

// The bytes an ESC command takes after its letter; -1: not a command.
int ArgumentsOf(std::uint8_t letter) {
    switch (letter) {
        case '@': case '*': case 'A': case 'V': case 'E': case 'G':
        case 'c': case 'd': case 'e': case 'g': case 'h': case 'i': return 0;
        case 'B': case 'D': case 'q': return 1;
        case 'L': case 'Q': case 'f': return 2;
        default: return -1;
    }
}

std::string EscName(std::uint8_t letter) {
    char text[16];
    if (letter > 0x20 && letter < 0x7f) std::snprintf(text, sizeof text, "ESC %c", letter);
    else std::snprintf(text, sizeof text, "ESC 0x%02X", letter);
    return text;
}

// The line's bytes send the leftmost dot in the high bit; a mask's byte
// holds it in the low bit.
std::uint8_t Reversed(std::uint8_t b) {
    b = std::uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = std::uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return std::uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

struct DymoState {
    enum class Step { Idle, Esc, Args, Line, Packed, Resync };

    int dpi, head;
    int defaultPerLine;
    int tab = 0, perLine;
    std::int64_t length = 0;  // ESC L; 0: none given

    Step step = Step::Idle;
    std::uint8_t letter = 0;
    std::uint8_t args[2] = {};
    int argsHave = 0, argsNeed = 0;
    std::uint64_t commandAt = 0;
    std::vector<std::uint8_t> line;  // a SYN line's bytes, or an ETB line's runs
    std::int64_t packedDots = 0;

    bool open = false;
    DotMask dots{0, 0};
    std::vector<LabelDrawn> drawn;
    std::uint64_t from = 0, labelSkipped = 0;
    bool cutShort = false;

    std::uint64_t fed = 0, skipped = 0;
    std::vector<PrintedLabel> done;
    LabelNotices notices;

    DymoState(int dpi_, int head_)
        : dpi(dpi_), head(head_), defaultPerLine(std::clamp((head_ + 7) / 8, 1, 255)), perLine(defaultPerLine),
          dots(head_, 0) {}

    void Notice(std::string text) {
        notices.Say(std::move(text));
    }

    void Skip(const std::string& what, std::uint64_t at, const std::string& why) {
        ++skipped;
        ++labelSkipped;  // the label's bytes start where the last one's end
        Notice("printer: skipped " + what + " at byte " + std::to_string(at) + ": " + why + " (" +
               std::to_string(skipped) + " skipped so far)");
    }

    void Reset() {
        tab = 0;
        perLine = defaultPerLine;
        length = 0;
    }

    // A new line at the label's end, or nothing when the label is full.
    std::uint8_t* NewLine() {
        open = true;
        if (dots.Down() >= DymoMaxLines) {
            if (!cutShort) {
                cutShort = true;
                ++skipped;
                ++labelSkipped;
                Notice("printer: the label from byte " + std::to_string(from) + " has more than " +
                       std::to_string(DymoMaxLines) + " lines: the rest are not printed");
            }
            return nullptr;
        }
        dots.Resize(dots.Down() + 1);
        return dots.Row(dots.Down() - 1);
    }

    void Blank(std::int64_t lines) {
        for (std::int64_t i = 0; i < lines; ++i)
            if (!NewLine()) break;
    }

    void Drawn(const char* command, bool inked) {
        if (!inked) return;
        const std::int64_t y = dots.Down() - 1;
        drawn.push_back({0, y, dots.Across(), y + 1, command, commandAt});
    }

    void DrawLine() {
        std::uint8_t* row = NewLine();
        if (!row) return;
        bool inked = false;
        const std::int64_t headBytes = (head + 7) / 8;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const std::int64_t at = std::int64_t(tab) + std::int64_t(i);
            if (at >= headBytes) break;
            std::uint8_t bits = Reversed(line[i]);
            if (at == headBytes - 1 && head % 8) bits &= std::uint8_t((1u << (head % 8)) - 1);  // the head's last dots
            row[at] = bits;
            inked |= bits != 0;
        }
        Drawn("SYN", inked);
    }

    void DrawPacked() {
        std::uint8_t* row = NewLine();
        if (!row) return;
        bool inked = false;
        std::int64_t x = std::int64_t(tab) * 8;
        const std::int64_t end = x + std::int64_t(perLine) * 8;
        for (std::uint8_t run : line) {
            const std::int64_t count = (run & 0x7f) + 1;
            if (run & 0x80)
                for (std::int64_t i = x; i < std::min({x + count, end, std::int64_t(head)}); ++i) {
                    row[i / 8] |= std::uint8_t(1u << (i % 8));
                    inked = true;
                }
            x += count;
        }
        Drawn("ETB", inked);
        if (packedDots > std::int64_t(perLine) * 8)
            Skip("ETB", commandAt,
                 "its runs give " + std::to_string(packedDots) + " dots, more than the line's " +
                     std::to_string(perLine * 8) + " (ESC D " + std::to_string(perLine) + "): drawn cut to them");
    }

    PrintedLabel Picture(std::uint64_t to, bool complete) const {
        PrintedLabel label;
        std::int64_t down = std::max(dots.Down(), length);
        if (down == 0) down = dpi;  // a blank label with no length given: an inch
        label.dots = DotMask(head, down);
        std::copy_n(dots.Row(0), dots.Stride() * std::size_t(dots.Down()), label.dots.Row(0));
        label.from = from;
        label.to = to;
        label.drawn = drawn;
        label.skipped = labelSkipped;
        label.complete = complete;
        return label;
    }

    void EndLabel(std::uint64_t to, bool complete) {
        done.push_back(Picture(to, complete));
        open = false;
        dots = DotMask(head, 0);
        drawn.clear();
        from = to;
        labelSkipped = 0;
        cutShort = false;
    }

    void Command() {
        const std::string name = EscName(letter);
        switch (letter) {
            case '@': case '*': Reset(); break;
            case 'B': tab = args[0]; break;
            case 'D':
                if (args[0] == 0) Skip(name + " 0", commandAt, "a line has 1 to 255 bytes");
                else perLine = args[0];
                break;
            case 'L': {
                const std::int64_t lines = std::int64_t(args[0]) << 8 | args[1];
                if (lines > DymoMaxLines)
                    Skip(name, commandAt, "a label of " + std::to_string(lines) + " lines; the printer prints at most " +
                                              std::to_string(DymoMaxLines));
                else length = lines;
                break;
            }
            case 'f':
                if (args[0] != 1 && args[0] != '1') Skip(name, commandAt, "its first byte must be 1");
                else Blank(args[1]);
                break;
            case 'E': case 'G': EndLabel(fed + 1, true); break;  // fed + 1: past this command's last byte
            default: break;  // read, and nothing on the paper
        }
    }

    void Take(std::uint8_t b) {
        switch (step) {
            case Step::Resync:
                if (b != Esc && b != Syn && b != Etb && b != FormFeed) return;
                step = Step::Idle;
                [[fallthrough]];
            case Step::Idle:
                commandAt = fed;
                if (b == Esc) step = Step::Esc;
                else if (b == Syn || b == Etb) {
                    letter = b;
                    line.clear();
                    packedDots = 0;
                    step = b == Syn ? Step::Line : Step::Packed;
                } else if (b == FormFeed) EndLabel(fed + 1, true);
                else if (b != Nul) {
                    char text[8];
                    std::snprintf(text, sizeof text, "0x%02X", b);
                    Skip(std::string("byte ") + text, fed, "no command starts with it; skipped to the next ESC, SYN, ETB or FF");
                    step = Step::Resync;
                }
                return;
            case Step::Esc: {
                if (b == Esc) {  // the one before was padding
                    commandAt = fed;
                    return;
                }
                letter = b;
                argsNeed = ArgumentsOf(b);
                argsHave = 0;
                if (argsNeed < 0) {
                    Skip(EscName(b), commandAt, "unknown command; skipped to the next ESC, SYN, ETB or FF");
                    step = Step::Resync;
                } else if (argsNeed == 0) {
                    step = Step::Idle;
                    Command();
                } else step = Step::Args;
                return;
            }
            case Step::Args:
                args[argsHave++] = b;
                if (argsHave == argsNeed) {
                    step = Step::Idle;
                    Command();
                }
                return;
            case Step::Line:
                line.push_back(b);
                if (int(line.size()) == perLine) {
                    step = Step::Idle;
                    DrawLine();
                }
                return;
            case Step::Packed:
                line.push_back(b);
                packedDots += (b & 0x7f) + 1;
                if (packedDots >= std::int64_t(perLine) * 8) {
                    step = Step::Idle;
                    DrawPacked();
                }
                return;
        }
    }

    void Cut() {
        switch (step) {
            case Step::Esc: case Step::Args:
                Skip(step == Step::Esc ? std::string("ESC") : EscName(letter), commandAt, "cut by the end of the connection");
                break;
            case Step::Line: case Step::Packed:
                Skip(letter == Syn ? "SYN" : "ETB", commandAt,
                     "a line cut by the end of the connection, not printed");
                break;
            default: break;
        }
        step = Step::Idle;
    }
};

DymoPrinter::DymoPrinter(int dpi, int headDots)
    : state_(std::make_unique<DymoState>(dpi, std::clamp(headDots, 1, int(LabelMaxWidth)))) {}
DymoPrinter::~DymoPrinter() = default;
DymoPrinter::DymoPrinter(DymoPrinter&&) noexcept = default;
DymoPrinter& DymoPrinter::operator=(DymoPrinter&&) noexcept = default;

void DymoPrinter::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        state_->Take(static_cast<std::uint8_t>(c));
        ++state_->fed;
    }
}

void DymoPrinter::EndOfConnection() { state_->Cut(); }

void DymoPrinter::EndOfStream() {
    state_->Cut();
    if (!state_->open) return;
    state_->Notice("printer: the label from byte " + std::to_string(state_->from) +
                   " had no form feed (ESC E): printed as far as it got");
    state_->EndLabel(state_->fed, false);
}

std::vector<PrintedLabel> DymoPrinter::TakeLabels() { return std::exchange(state_->done, {}); }

bool DymoPrinter::LabelOpen() const { return state_->open; }

PrintedLabel DymoPrinter::OpenLabel() const {
    if (!state_->open) return {};
    return state_->Picture(state_->fed, false);
}

std::vector<std::string> DymoPrinter::TakeNotices() {
    return state_->notices.Take();
}

std::uint64_t DymoPrinter::Skipped() const { return state_->skipped; }
std::uint64_t DymoPrinter::Fed() const { return state_->fed; }
int DymoPrinter::Dpi() const { return state_->dpi; }
