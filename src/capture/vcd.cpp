// A value change dump: a header of $-keywords ($timescale, $var, ...,
// $enddefinitions), then "#time" and the changes at it ("0!", "1!", "x!",
// "b101 id"). Each one-bit wire is a channel (in the header's order, named
// by its reference); wider ones are read past. x and z count as low.
#include <algorithm>
#include <cmath>
#include <map>

#include "capture/capture.h"
#include "capture/text_stream.h"

namespace capture {
namespace {

constexpr std::size_t MaxWord = 256;

// "1", "10", "100" then "s", "ms", "us", "ns", "ps", "fs" (spaced or not) as ticks a second.
double TicksPerSecondOf(const std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    const std::string number = text.substr(0, digits);
    std::string unit = text.substr(digits);
    unit.erase(std::remove(unit.begin(), unit.end(), ' '), unit.end());
    if (number != "1" && number != "10" && number != "100") return 0;
    static const std::pair<const char*, double> units[] = {{"s", 1},     {"ms", 1e3},  {"us", 1e6},
                                                           {"ns", 1e9}, {"ps", 1e12}, {"fs", 1e15}};
    for (const auto& [name, perSecond] : units)
        if (unit == name) return perSecond / std::stod(number);
    return 0;
}

class Vcd final : public CaptureReader {
public:
    explicit Vcd(std::unique_ptr<std::istream> in) : text_(std::move(in)) {}
    std::string Start();
    bool Next(Change& change) override;
    const char* Form() const override { return "VCD"; }

private:
    // The words up to "$end", joined by spaces (at most MaxWord * 4); false at the file's end.
    bool Section(std::string& words);
    void Fault(const std::string& what) {
        problem_ = what;
        ++resyncs_;
    }

    TextStream text_;
    std::map<std::string, int> ids_;     // a wire's id to its channel; -1: a wider wire
    std::int64_t time_ = 0;
    bool timeSeen_ = false;
    std::uint64_t levels_ = 0;
    bool pending_ = false;               // the levels changed at time_, not yet given
    bool given_ = false;                 // the first change was given
    std::uint64_t lastGiven_ = 0;
    bool ended_ = false;
};

bool Vcd::Section(std::string& words) {
    words.clear();
    std::string word;
    bool cut;
    while (text_.Word(word, MaxWord, cut)) {
        if (word == "$end") return true;
        if (words.size() < MaxWord * 4) words += (words.empty() ? "" : " ") + word;
    }
    return false;
}

std::string Vcd::Start() {
    std::string word, body;
    bool cut;
    double rate = 0;
    bool any = false;
    while (text_.Word(word, MaxWord, cut)) {
        if (word.empty() || word[0] != '$') return any ? "a word outside the header's $keywords: " + word
                                                       : "not a VCD: it does not start with a $keyword";
        any = true;
        if (word == "$enddefinitions") {
            Section(body);
            if (channels_.empty()) return "a VCD without one-bit wires";
            if (rate <= 0) return "a VCD without a $timescale";
            ticksPerSecond_ = rate;
            return "";
        }
        const bool complete = Section(body);
        if (!complete) return "a VCD cut short in its header";
        if (word == "$timescale") {
            rate = TicksPerSecondOf(body);
            if (rate <= 0) return "a VCD with a $timescale this does not read: " + body;
        } else if (word == "$var") {
            // type width id reference [index]
            std::vector<std::string> parts;
            std::size_t start = 0;
            while (start <= body.size()) {
                const std::size_t space = std::min(body.find(' ', start), body.size());
                parts.push_back(body.substr(start, space - start));
                start = space + 1;
            }
            if (parts.size() < 4) return "a VCD with a broken $var: " + body;
            const bool oneBit = parts[1] == "1";
            if (ids_.count(parts[2])) continue;  // an alias of a wire already known
            if (oneBit && channels_.size() >= MaxChannels) return "a VCD with more than 64 one-bit wires";
            ids_[parts[2]] = oneBit ? int(channels_.size()) : -1;
            if (oneBit) channels_.push_back(parts[3]);
        }
    }
    return any ? "a VCD cut short in its header" : "not a VCD: it is empty";
}

bool Vcd::Next(Change& change) {
    std::string word;
    bool cut;
    std::size_t steps = 0;
    while (!ended_) {
        // Time passes: the levels given last, at the last time reached.
        if (++steps > QuietSteps && given_ && !pending_) {
            change = {time_, lastGiven_};
            return true;
        }
        if (!text_.Word(word, MaxWord, cut)) {
            ended_ = true;
            break;
        }
        if (cut) {
            Fault("a word longer than " + std::to_string(MaxWord) + " characters, read past");
            continue;
        }
        const char first = word[0];
        if (first == '#') {
            std::int64_t t = 0;
            bool good = word.size() > 1 && word.size() <= 19;
            for (std::size_t i = 1; good && i < word.size(); ++i) {
                good = word[i] >= '0' && word[i] <= '9';
                t = t * 10 + (word[i] - '0');
            }
            if (!good) {
                Fault("a time that is no number: " + word);
                continue;
            }
            if (timeSeen_ && t == time_) continue;  // the same time again: its changes go on
            if (timeSeen_ && t < time_) {
                Fault("the time goes back, from #" + std::to_string(time_) + " to " + word + "; read on from there");
                t = time_;
            }
            const bool give = pending_ && (!given_ || levels_ != lastGiven_);
            const std::int64_t at = time_;
            time_ = t;
            timeSeen_ = true;
            pending_ = false;
            if (give) {
                given_ = true;
                lastGiven_ = levels_;
                change = {at, levels_};
                return true;
            }
            continue;
        }
        if (first == '$') {
            // $dumpvars, $dumpall, $dumpon, $dumpoff and $end open or close
            // a list of changes; $comment and the others are read past.
            if (word == "$comment" || word == "$date" || word == "$version") {
                std::string body;
                Section(body);
            }
            continue;
        }
        std::string id;
        char value;
        if (first == 'b' || first == 'B' || first == 'r' || first == 'R') {
            // A vector's value, then its id: a wider wire, read past.
            if (!text_.Word(id, MaxWord, cut)) break;
            const auto known = ids_.find(id);
            if (known == ids_.end()) Fault("a change of an unknown wire: " + id);
            else if (known->second >= 0 && first != 'r' && first != 'R') {
                // A one-bit wire given as a vector: its last digit.
                value = word.back();
                const std::uint64_t bit = std::uint64_t(1) << known->second;
                levels_ = value == '1' ? levels_ | bit : levels_ & ~bit;
                pending_ = true;
            }
            continue;
        }
        if (first == '0' || first == '1' || first == 'x' || first == 'X' || first == 'z' || first == 'Z') {
            value = first;
            id = word.substr(1);
            const auto known = ids_.find(id);
            if (known == ids_.end() || known->second < 0) {
                Fault("a change of an unknown wire: " + word);
                continue;
            }
            const std::uint64_t bit = std::uint64_t(1) << known->second;
            levels_ = value == '1' ? levels_ | bit : levels_ & ~bit;
            pending_ = true;
            continue;
        }
        Fault("a word that is no change: " + word);
    }
    endTick_ = time_;
    if (pending_ && (!given_ || levels_ != lastGiven_)) {
        pending_ = false;
        given_ = true;
        lastGiven_ = levels_;
        change = {time_, levels_};
        return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<CaptureReader> OpenVcd(std::unique_ptr<std::istream> in, std::string& problem) {
    auto vcd = std::make_unique<Vcd>(std::move(in));
    problem = vcd->Start();
    if (!problem.empty()) return nullptr;
    return vcd;
}

}  // namespace capture
