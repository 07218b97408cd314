// A small state machine over the bytes, one at a time: a line, a graphic's
// binary data by its count, a refused line's rest, an immediate command.
#include "printer/line_reader.h"

#include <cctype>
#include <cstdlib>

namespace {
constexpr char Esc = 0x1B;
}

void LineReader::Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const std::uint64_t at = offset_++;
        switch (state_) {
            case State::Binary: {
                // Whole runs at once: a graphic is most of a job's bytes.
                const std::size_t take = std::size_t(std::min<std::uint64_t>(binaryLeft_, bytes.size() - i));
                command_.data.append(bytes.substr(i, take));
                offset_ += take - 1;
                i += take - 1;
                binaryLeft_ -= take;
                if (binaryLeft_ == 0) {
                    Finish(false);
                    state_ = State::Line;
                }
                break;
            }
            case State::Skipping:
                if (c == '\n') state_ = State::Line;
                break;
            case State::Escape:
                // ESC ! and its one byte: a command of its own, the line around it unharmed.
                if (!escapeBang_) {
                    escapeBang_ = c == '!';
                    if (!escapeBang_) state_ = State::Line;
                } else {
                    LineCommand immediate;
                    immediate.text = std::string{Esc, '!', c};
                    immediate.offset = at - 2;
                    state_ = State::Line;
                    sink_(immediate);
                }
                break;
            case State::Line:
                if (immediate_ && c == Esc) {
                    state_ = State::Escape;
                    escapeBang_ = false;
                    break;
                }
                if (c == '\n') {
                    if (!command_.text.empty() && command_.text.back() == '\r') command_.text.pop_back();
                    if (started_ && (binaryLeft_ = binary_(command_.text, '\n')) > 0) {
                        state_ = State::Binary;
                        break;
                    }
                    Finish(false);
                    break;
                }
                if (!started_) {
                    if (c == '\r') break;  // blank lines' ends
                    started_ = true;
                    command_.offset = at;
                }
                if (c == ',' && (binaryLeft_ = binary_(command_.text, ',')) > 0) {
                    state_ = State::Binary;
                    break;
                }
                if (command_.text.size() >= LineCommandBytes) {
                    ++refused_;
                    command_ = {};
                    started_ = false;
                    state_ = State::Skipping;
                    break;
                }
                command_.text += c;
                break;
        }
    }
}

void LineReader::Finish(bool cut) {
    if (started_) {
        command_.cut = cut;
        sink_(command_);
    }
    command_ = {};
    started_ = false;
}

void LineReader::End() {
    if (state_ != State::Skipping) Finish(true);  // an immediate command cut short is dropped, its line kept
    command_ = {};
    started_ = false;
    binaryLeft_ = 0;
    state_ = State::Line;
}

std::vector<LineParam> SplitParams(std::string_view params) {
    std::vector<LineParam> out(1);
    bool inQuotes = false;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const char c = params[i];
        LineParam& p = out.back();
        if (inQuotes) {
            if (params.substr(i, 4) == "\\[\"]") {
                p.text += '"';
                i += 3;
            } else if (c == '\\' && i + 1 < params.size() && (params[i + 1] == '"' || params[i + 1] == '\\')) {
                p.text += params[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                p.text += c;
            }
        } else if (c == '"') {
            inQuotes = p.quoted = true;
            p.text.clear();  // what stood before the quote is no part of it
        } else if (c == ',') {
            out.emplace_back();
        } else if (!p.quoted) {
            p.text += c;
        }
    }
    for (LineParam& p : out)
        if (!p.quoted) {
            while (!p.text.empty() && std::isspace(static_cast<unsigned char>(p.text.front()))) p.text.erase(0, 1);
            while (!p.text.empty() && std::isspace(static_cast<unsigned char>(p.text.back()))) p.text.pop_back();
        }
    return out;
}

bool ParamNumber(const LineParam& param, long long low, long long high, long long& out) {
    const std::string& t = param.text;
    if (t.empty() || t.size() > 12) return false;
    std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size()) return false;
    for (std::size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return false;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    out = v;
    return true;
}
