// A sigrok session: a zip holding "metadata" (an INI text: the sample rate,
// the channels' names, the unit size) and the samples in chunks
// "logic-1-1", "logic-1-2", ... (the capturefile's name, then a number),
// each `unitsize` bytes a sample, little-endian, bit i channel i. The zip's
// directory at its end says where each entry is; the chunks are inflated one
// at a time, so memory holds one chunk whatever the session's size.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string_view>

#include "capture/capture.h"
#include "capture/inflate.h"

namespace capture {
namespace {

// A chunk, or the metadata, larger than this is refused: memory holds one.
constexpr std::uint32_t MaxEntryBytes = 64u << 20;
constexpr std::size_t MaxChunks = 1u << 18;
constexpr std::size_t MaxMetadataBytes = 1u << 20;

std::uint32_t Le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

struct Entry {
    std::uint32_t method = 0;
    std::uint32_t packed = 0;
    std::uint32_t size = 0;
    std::uint32_t localHeader = 0;
};

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// "1 MHz", "500 kHz", "24000000", "1.5 GHz" as samples a second; 0 when unreadable.
double SampleRate(const std::string& text) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (...) {
        return 0;
    }
    const std::string unit = Trim(std::string_view(text).substr(used));
    static const std::pair<const char*, double> units[] = {{"", 1},      {"Hz", 1},   {"kHz", 1e3},
                                                           {"MHz", 1e6}, {"GHz", 1e9}, {"THz", 1e12}};
    for (const auto& [name, scale] : units)
        if (unit == name) return value > 0 && value * scale < 1e15 ? value * scale : 0;
    return 0;
}

class SigrokSession final : public CaptureReader {
public:
    explicit SigrokSession(std::unique_ptr<std::istream> in) : in_(std::move(in)) {}
    std::string Start();
    bool Next(Change& change) override;
    const char* Form() const override { return "sigrok session"; }

private:
    std::string ReadDirectory(std::map<std::string, Entry>& entries);
    // The entry's bytes into `out`; false with the problem set.
    bool ReadEntry(const std::string& name, const Entry& entry, std::vector<std::uint8_t>& out);
    std::string ReadMetadata(const std::string& text);
    bool LoadChunk();

    std::unique_ptr<std::istream> in_;
    std::streamoff fileSize_ = 0;
    std::vector<std::pair<std::string, Entry>> chunks_;  // in number order
    std::size_t nextChunk_ = 0;
    std::size_t unitSize_ = 1;
    std::vector<std::uint8_t> packed_, chunk_;
    std::size_t at_ = 0;         // the next byte of chunk_
    std::int64_t sample_ = 0;    // the next sample's number
    std::uint64_t mask_ = 0;     // the channels the metadata names
    std::uint64_t last_ = 0;
    bool started_ = false;
    std::array<std::uint8_t, 8> partial_{};  // a sample cut by a chunk's end
    std::size_t partialBytes_ = 0;
};

std::string SigrokSession::ReadDirectory(std::map<std::string, Entry>& entries) {
    in_->seekg(0, std::ios::end);
    const std::streamoff fileSize = in_->tellg();
    fileSize_ = fileSize;
    if (fileSize < 22) return "too short for a zip";
    if (fileSize > std::streamoff(0xFFFFFFFFu)) return "larger than 4 GiB (a zip64 archive), which is not read";
    // The end record: within the last 64 KiB (its comment) and 22 bytes.
    const std::streamoff tail = std::min<std::streamoff>(fileSize, 65535 + 22);
    std::vector<std::uint8_t> end(static_cast<std::size_t>(tail));
    in_->seekg(fileSize - tail);
    if (!in_->read(reinterpret_cast<char*>(end.data()), tail)) return "cannot be read";
    std::size_t record = std::string::npos;
    for (std::size_t i = end.size() - 22 + 1; i-- > 0;)
        if (Le32(&end[i]) == 0x06054b50) {
            record = i;
            break;
        }
    if (record == std::string::npos) return "a zip cut short: its directory at the end is missing";
    const std::uint32_t count = Le16(&end[record + 10]);
    const std::uint32_t dirSize = Le32(&end[record + 12]);
    const std::uint32_t dirStart = Le32(&end[record + 16]);
    if (std::streamoff(dirStart) + dirSize > fileSize - tail + std::streamoff(record))
        return "a zip cut short: its directory points past the file's end";
    if (dirSize > (64u << 20)) return "a zip whose directory is too large";
    std::vector<std::uint8_t> dir(dirSize);
    in_->seekg(dirStart);
    if (dirSize && !in_->read(reinterpret_cast<char*>(dir.data()), dirSize)) return "a zip whose directory cannot be read";
    std::size_t p = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (p + 46 > dir.size() || Le32(&dir[p]) != 0x02014b50) return "a zip whose directory is broken";
        Entry entry;
        entry.method = Le16(&dir[p + 10]);
        entry.packed = Le32(&dir[p + 20]);
        entry.size = Le32(&dir[p + 24]);
        const std::size_t nameLength = Le16(&dir[p + 28]), extra = Le16(&dir[p + 30]), comment = Le16(&dir[p + 32]);
        entry.localHeader = Le32(&dir[p + 42]);
        if (p + 46 + nameLength + extra + comment > dir.size()) return "a zip whose directory is broken";
        std::string name(reinterpret_cast<const char*>(&dir[p + 46]), nameLength);
        if (entries.size() < MaxChunks + 16) entries.emplace(std::move(name), entry);
        p += 46 + nameLength + extra + comment;
    }
    return "";
}

bool SigrokSession::ReadEntry(const std::string& name, const Entry& entry, std::vector<std::uint8_t>& out) {
    if (entry.size > MaxEntryBytes || entry.packed > MaxEntryBytes) {
        problem_ = name + " holds more than 64 MiB, more than one entry this reads";
        return false;
    }
    // Nothing is made larger than the file could hold.
    if (std::streamoff(entry.localHeader) + 30 + std::streamoff(entry.packed) > fileSize_) {
        problem_ = name + ": the zip is cut short there";
        return false;
    }
    if (entry.method != 0 && entry.method != 8) {
        problem_ = name + " is compressed in a way other than deflate";
        return false;
    }
    std::uint8_t local[30];
    in_->clear();
    in_->seekg(entry.localHeader);
    if (!in_->read(reinterpret_cast<char*>(local), 30) || Le32(local) != 0x04034b50) {
        problem_ = name + ": the zip is cut short or broken there";
        return false;
    }
    in_->seekg(std::streamoff(entry.localHeader) + 30 + Le16(local + 26) + Le16(local + 28));
    std::vector<std::uint8_t>& raw = entry.method == 0 ? out : packed_;
    raw.resize(entry.packed);
    if (entry.packed && !in_->read(reinterpret_cast<char*>(raw.data()), entry.packed)) {
        problem_ = name + ": the zip is cut short there";
        return false;
    }
    if (entry.method == 0) {
        if (entry.packed == entry.size) return true;
        problem_ = name + ": its stored size is wrong";
        return false;
    }
    out.resize(entry.size);
    if (InflateRaw(packed_, out)) return true;
    problem_ = name + ": its deflated data is broken";
    return false;
}

std::string SigrokSession::ReadMetadata(const std::string& text) {
    std::string section, capturefile;
    std::map<std::size_t, std::string> probes;
    double rate = 0;
    std::size_t total = 0;
    unitSize_ = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = Trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (line.front() == '[') {
            section = line;
            continue;
        }
        // The first device's: a session of several is rare, and one is drawn.
        if (section != "[device 1]") continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trim(std::string_view(line).substr(0, equals));
        const std::string value = Trim(std::string_view(line).substr(equals + 1));
        if (key == "capturefile") capturefile = value;
        else if (key == "samplerate") rate = SampleRate(value);
        else if (key == "unitsize") unitSize_ = value.size() <= 2 ? std::size_t(std::atoi(value.c_str())) : 0;
        else if (key == "total probes") total = value.size() <= 4 ? std::size_t(std::atoi(value.c_str())) : 0;
        else if (key.rfind("probe", 0) == 0 && key.size() > 5 && key.size() <= 9 &&
                 std::all_of(key.begin() + 5, key.end(), [](char c) { return c >= '0' && c <= '9'; }))
            probes[std::size_t(std::atoi(key.c_str() + 5))] = value;
    }
    if (capturefile.empty()) return "its metadata names no logic data (capturefile)";
    if (unitSize_ < 1 || unitSize_ > 8) return "its unit size is missing or more than 8 bytes (64 channels)";
    if (rate <= 0) return "its metadata gives no sample rate";
    if (total < 1 || total > unitSize_ * 8) return "its channel count (total probes) does not fit its unit size";
    ticksPerSecond_ = rate;
    channels_.assign(total, "");
    for (const auto& [number, name] : probes)
        if (number >= 1 && number <= total) channels_[number - 1] = name;
    for (std::size_t i = 0; i < total; ++i) {
        if (channels_[i].empty()) channels_[i] = "D" + std::to_string(i);
        mask_ |= std::uint64_t(1) << i;
    }
    chunks_.clear();
    return capturefile;
}

std::string SigrokSession::Start() {
    std::map<std::string, Entry> entries;
    if (std::string problem = ReadDirectory(entries); !problem.empty()) return problem;
    const auto metadata = entries.find("metadata");
    if (metadata == entries.end()) return "a zip without sigrok's metadata";
    if (metadata->second.size > MaxMetadataBytes) return "its metadata is too large";
    std::vector<std::uint8_t> text;
    if (!ReadEntry("metadata", metadata->second, text)) return problem_;
    const std::string capturefile = ReadMetadata(std::string(text.begin(), text.end()));
    if (channels_.empty()) return capturefile;
    // "logic-1" alone (older sessions), or "logic-1-N" in N's order.
    std::vector<std::pair<std::uint64_t, std::pair<std::string, Entry>>> numbered;
    for (const auto& [name, entry] : entries) {
        if (name == capturefile) {
            numbered.push_back({0, {name, entry}});
            continue;
        }
        if (name.size() <= capturefile.size() + 1 || name.compare(0, capturefile.size(), capturefile) != 0 ||
            name[capturefile.size()] != '-')
            continue;
        const std::string digits = name.substr(capturefile.size() + 1);
        if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        numbered.push_back({std::stoull(digits), {name, entry}});
    }
    if (numbered.empty()) return "it holds no logic data (" + capturefile + "-1, ...)";
    std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& chunk : numbered) chunks_.push_back(std::move(chunk.second));
    problem_.clear();
    return "";
}

bool SigrokSession::LoadChunk() {
    while (nextChunk_ < chunks_.size()) {
        const auto& [name, entry] = chunks_[nextChunk_++];
        chunk_.clear();
        at_ = 0;
        if (ReadEntry(name, entry, chunk_)) return true;
        // A broken chunk is stepped over: its samples are lost, the time
        // goes on by as many as the directory says it held.
        ++resyncs_;
        sample_ += std::int64_t(entry.size / unitSize_);
        partialBytes_ = 0;
    }
    return false;
}

bool SigrokSession::Next(Change& change) {
    for (;;) {
        if (at_ >= chunk_.size()) {
            if (!LoadChunk()) {
                endTick_ = sample_;
                return false;
            }
            // Time passes at each chunk, whatever its samples hold: the
            // levels again, at the last sample known whole.
            if (started_ && sample_ > 0) {
                change = {sample_ - 1, last_};
                return true;
            }
        }
        // A sample cut by the chunk's end is finished by the next one's bytes.
        while (partialBytes_ > 0 && at_ < chunk_.size()) {
            partial_[partialBytes_++] = chunk_[at_++];
            if (partialBytes_ < unitSize_) continue;
            partialBytes_ = 0;
            std::uint64_t levels = 0;
            for (std::size_t b = 0; b < unitSize_; ++b) levels |= std::uint64_t(partial_[b]) << (8 * b);
            levels &= mask_;
            const std::int64_t tick = sample_++;
            if (!started_ || levels != last_) {
                started_ = true;
                last_ = levels;
                change = {tick, levels};
                return true;
            }
        }
        const std::uint8_t* data = chunk_.data();
        const std::size_t whole = at_ + (chunk_.size() - at_) / unitSize_ * unitSize_;
        if (unitSize_ == 1) {
            // The common case, one byte a sample, kept tight: most samples repeat the last.
            const std::uint8_t last = std::uint8_t(last_), mask = std::uint8_t(mask_);
            std::size_t i = at_;
            if (started_)
                while (i < whole && (data[i] & mask) == last) ++i;
            sample_ += std::int64_t(i - at_);
            at_ = i;
            if (i < whole) {
                started_ = true;
                last_ = data[i] & mask;
                change = {sample_++, last_};
                ++at_;
                return true;
            }
        } else {
            while (at_ < whole) {
                std::uint64_t levels = 0;
                for (std::size_t b = 0; b < unitSize_; ++b) levels |= std::uint64_t(data[at_ + b]) << (8 * b);
                levels &= mask_;
                at_ += unitSize_;
                const std::int64_t tick = sample_++;
                if (!started_ || levels != last_) {
                    started_ = true;
                    last_ = levels;
                    change = {tick, levels};
                    return true;
                }
            }
        }
        while (at_ < chunk_.size()) partial_[partialBytes_++] = chunk_[at_++];
    }
}

}  // namespace

std::unique_ptr<CaptureReader> OpenSigrokSession(std::unique_ptr<std::istream> in, std::string& problem) {
    auto session = std::make_unique<SigrokSession>(std::move(in));
    problem = session->Start();
    if (!problem.empty()) return nullptr;
    return session;
}

}  // namespace capture
