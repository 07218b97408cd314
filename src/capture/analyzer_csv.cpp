// The digital export of the common commercial analyzer's software: a
// header "Time [s],NAME,NAME,..." and then a row at each change, the time
// in seconds (negative before the trigger) and each channel's 0 or 1. The
// times are kept in picoseconds. A row that does not read is skipped and
// counted; the rows after it are read as before.
#include "capture/capture.h"
#include "capture/text_stream.h"

namespace capture {
namespace {

constexpr std::size_t MaxLine = 4096;
constexpr double PicosecondsPerSecond = 1e12;

std::string Unquote(std::string text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '"')) text.erase(text.begin());
    while (!text.empty() && (text.back() == ' ' || text.back() == '"' || text.back() == '\r')) text.pop_back();
    return text;
}

// "-0.000012345", "1.5e-06" as picoseconds; false when it is no time.
bool Picoseconds(const std::string& text, std::int64_t& ps) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    std::int64_t whole = 0, fraction = 0;
    int fractionDigits = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (++digits > 6) return false;  // over eleven days: no capture this reads
        whole = whole * 10 + (text[i++] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (fractionDigits < 12) fraction = fraction * 10 + (text[i] - '0'), ++fractionDigits;
            ++i, ++digits;
        }
    }
    if (digits == 0) return false;
    for (int d = fractionDigits; d < 12; ++d) fraction *= 10;
    std::int64_t value = whole * 1000000000000 + fraction;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool down = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        int exponent = 0, expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && expDigits < 3)
            exponent = exponent * 10 + (text[i++] - '0'), ++expDigits;
        if (expDigits == 0 || exponent > 12) return false;
        for (int e = 0; e < exponent; ++e) {
            if (down) value /= 10;
            else if (value > INT64_MAX / 10) return false;
            else value *= 10;
        }
    }
    if (i != text.size()) return false;
    ps = negative ? -value : value;
    return true;
}

class AnalyzerCsv final : public CaptureReader {
public:
    explicit AnalyzerCsv(std::unique_ptr<std::istream> in) : text_(std::move(in)) {}
    std::string Start();
    bool Next(Change& change) override;
    const char* Form() const override { return "CSV"; }

private:
    void Fault(const std::string& what) {
        problem_ = what;
        ++resyncs_;
    }
    TextStream text_;
    std::uint64_t row_ = 1;
    std::int64_t last_ = INT64_MIN;
    bool given_ = false;
    std::uint64_t lastLevels_ = 0;
};

std::string AnalyzerCsv::Start() {
    std::string line;
    bool cut;
    if (!text_.Line(line, MaxLine, cut)) return "not a capture: the file is empty";
    if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF) line.erase(0, 3);  // a byte order mark
    if (line.rfind("Time [s]", 0) != 0 && line.rfind("\"Time [s]\"", 0) != 0)
        return "not a capture: a CSV export starts with \"Time [s],\" and a column per channel";
    std::size_t start = line.find(',');
    while (start != std::string::npos) {
        const std::size_t comma = line.find(',', start + 1);
        const std::string name = Unquote(line.substr(start + 1, comma == std::string::npos ? std::string::npos : comma - start - 1));
        if (channels_.size() >= MaxChannels) return "a CSV export with more than 64 channels";
        channels_.push_back(name.empty() ? "Channel " + std::to_string(channels_.size()) : name);
        start = comma;
    }
    if (channels_.empty()) return "a CSV export without channels";
    ticksPerSecond_ = PicosecondsPerSecond;
    return "";
}

bool AnalyzerCsv::Next(Change& change) {
    std::string line;
    bool cut;
    for (std::size_t steps = 1;; ++steps) {
        // Time passes, at the last row's time, before more rows are read.
        if (steps > QuietSteps && given_) {
            change = {last_, lastLevels_};
            return true;
        }
        if (!text_.Line(line, MaxLine, cut)) break;
        ++row_;
        if (line.empty()) continue;
        if (cut) {
            Fault("row " + std::to_string(row_) + " is longer than " + std::to_string(MaxLine) + " characters, skipped");
            continue;
        }
        const std::size_t comma = line.find(',');
        std::int64_t tick;
        if (comma == std::string::npos || !Picoseconds(Unquote(line.substr(0, comma)), tick)) {
            Fault("row " + std::to_string(row_) + " has no time, skipped");
            continue;
        }
        std::uint64_t levels = 0;
        std::size_t channel = 0;
        bool good = true;
        for (std::size_t at = comma; at != std::string::npos && good; ++channel) {
            const std::size_t next = line.find(',', at + 1);
            const std::string value = Unquote(line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
            good = channel < channels_.size() && (value == "0" || value == "1");
            if (good && value == "1") levels |= std::uint64_t(1) << channel;
            at = next;
        }
        if (!good || channel != channels_.size()) {
            Fault("row " + std::to_string(row_) + " does not give a 0 or 1 for each channel, skipped");
            continue;
        }
        if (tick < last_) {
            Fault("row " + std::to_string(row_) + " goes back in time, skipped");
            continue;
        }
        last_ = tick;
        endTick_ = tick;
        if (given_ && levels == lastLevels_) continue;
        given_ = true;
        lastLevels_ = levels;
        change = {tick, levels};
        return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<CaptureReader> OpenAnalyzerCsv(std::unique_ptr<std::istream> in, std::string& problem) {
    auto csv = std::make_unique<AnalyzerCsv>(std::move(in));
    problem = csv->Start();
    if (!problem.empty()) return nullptr;
    return csv;
}

}  // namespace capture
