// A byte at a time, so that a piece may end anywhere: the state says what
// the next byte continues.
#include "printer/zpl_reader.h"

#include <cctype>
#include <charconv>

#include "printer/zpl_graphics.h"

namespace {

bool LineEnd(char c) { return c == '\r' || c == '\n'; }

char Upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

// Commands that take nothing after their name: they act as soon as their
// name is read, so that a label's ^XZ at the end of a job prints at once.
bool WithoutParameters(const std::string& name) {
    return name == "XZ" || name == "XA" || name == "HS" || name == "HI" || name == "JA" || name == "HM" ||
           name == "FS";
}

// ^CC, ^CT, ^CD (and their ~ forms) take one character, which may be the
// prefix that follows; they end with it.
bool OneCharacter(const std::string& name) { return name == "CC" || name == "CT" || name == "CD"; }

}  // namespace

void ZplReader::Start(char prefix) {
    command_ = ZplCommand{};
    binaryCommas_ = 0;
    command_.prefix = prefix == caret_ ? '^' : '~';
    command_.offset = offset_;
    state_ = State::Name;
}

bool ZplReader::NameComplete() const {
    const std::string& name = command_.name;
    if (command_.prefix == '^' && name == "A") return true;  // ^A: the font is its first parameter
    return name.size() == 2;
}

void ZplReader::Finish(bool cut) {
    command_.cut = cut;
    if (OneCharacter(command_.name) && !command_.params.empty()) {
        const char c = command_.params[0];
        if (command_.name == "CC") caret_ = c;
        if (command_.name == "CT") tilde_ = c;
    }
    sink_(command_);
    command_ = ZplCommand{};
    state_ = State::Outside;
}

bool ZplReader::EscapeCharacterDue() const {
    // ^BX's seventh parameter is its escape character, usually "~" itself.
    if (command_.name.size() != 2 || command_.name[0] != 'B' || command_.prefix != '^' || command_.name != "BX" || command_.params.empty() || command_.params.back() != ',')
        return false;
    int commas = 0;
    for (const char c : command_.params) commas += c == ',';
    return commas == 5;
}

bool ZplReader::DeclaresBinary() {
    // ^GFB,b,c,d, and ^GFC,b,c,d,: b bytes of data follow the fourth
    // delimiter. ~DYd:f,B,x,t,w,: t bytes follow the fifth.
    const bool gf = command_.prefix == '^' && command_.name == "GF";
    const bool dy = command_.prefix == '~' && command_.name == "DY";
    if (!gf && !dy) return false;
    const std::string& p = command_.params;
    // Counted as they come: the data of a ^GFA holds a comma a row.
    if (++binaryCommas_ != (gf ? 4 : 5)) return false;
    std::size_t fields[6] = {};
    int at = 0;
    for (std::size_t i = 0; i < p.size() && at < 5; ++i)
        if (p[i] == ',') fields[++at] = i + 1;
    const char format = Upper(gf ? p[0] : p[fields[1]]);
    if (format != 'B' && format != 'C') return false;
    const std::size_t countAt = gf ? fields[1] : fields[3];
    std::uint64_t count = 0;
    const char* first = p.data() + countAt;
    const char* last = p.data() + (gf ? fields[2] : fields[4]) - 1;
    const auto [end, error] = std::from_chars(first, last, count);
    if (error != std::errc() || end != last) return false;  // not a count: read as text, the label refuses it
    if (count > ZplCommandBytes) {
        ++refused_;
        state_ = State::Skipping;
        return true;
    }
    binaryLeft_ = count;
    maybeText_ = format == 'C';
    textSeen_ = false;
    state_ = count > 0 ? State::Binary : State::Params;
    return count > 0;
}

void ZplReader::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        switch (state_) {
        case State::Binary:
            // C data may be the compressed hexadecimal text, whose count
            // need not be its length: made only of that text so far, it
            // ends at the next prefix as ^GFA's does.
            if (maybeText_) {
                if ((c == caret_ || c == tilde_) && textSeen_) {
                    Finish(false);
                    Start(c);
                    break;
                }
                if (zpl::CompressedHexCharacter(c)) textSeen_ = true;
                else maybeText_ = false;
            }
            command_.params += c;
            if (--binaryLeft_ == 0) state_ = State::Params;
            break;
        case State::Outside:
        case State::Skipping:
            if (c == caret_ || c == tilde_) Start(c);
            else if (!LineEnd(c)) ++stray_;
            break;
        case State::Name:
            if (LineEnd(c)) break;
            if (c == caret_ || c == tilde_) {  // a prefix where a name was due: a command of its own
                Finish(true);
                Start(c);
                break;
            }
            command_.name += Upper(c);
            if (NameComplete()) {
                oneCharacter_ = OneCharacter(command_.name);
                mayHoldBinary_ = command_.name == "GF" || command_.name == "DY";
                if (WithoutParameters(command_.name)) Finish(false);
                else state_ = State::Params;
            }
            break;
        case State::Params:
            if (oneCharacter_ && command_.params.empty()) {
                command_.params += c;
                Finish(false);
                break;
            }
            if ((c == caret_ || c == tilde_) && !EscapeCharacterDue()) {
                Finish(false);
                Start(c);
                break;
            }
            if (LineEnd(c)) break;
            if (command_.params.size() >= ZplCommandBytes) {
                ++refused_;
                stray_ += command_.params.size() + command_.name.size() + 1;
                command_ = ZplCommand{};
                state_ = State::Skipping;
                break;
            }
            command_.params += c;
            if (c == ',' && mayHoldBinary_ && DeclaresBinary() && state_ == State::Skipping) command_ = ZplCommand{};
            break;
        }
        ++offset_;
    }
}

void ZplReader::End() {
    if (state_ == State::Name || state_ == State::Params || state_ == State::Binary) Finish(true);
    state_ = State::Outside;
}
