// The recording reader (serial/recording.h) with arbitrary files. A model
// written here from the format's description reads the same bytes by
// index: the reader must give the same header verdict, the same pieces in
// the same order and the same reason for stopping, told at the record and
// the byte of the file where it stops. What it allocates is
// bounded by the file, whatever a record's count claims (AddressSanitizer's
// and libFuzzer's memory limits catch the rest).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "serial/recording.h"

namespace {

#define HARNESS __attribute__((no_sanitize("coverage")))

struct Model {
    bool recording = false;
    std::vector<std::pair<std::uint64_t, std::string>> pieces;
    RecordingEnd end = RecordingEnd::Whole;
    std::uint64_t stopAt = 0;  // a cut record's end (the file's), a broken one's start
};

HARNESS std::uint64_t Little(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t(at[i]) << (8 * i);
    return value;
}

HARNESS Model ReadByIndex(const std::uint8_t* data, std::size_t size) {
    Model model;
    if (size < 12 || std::memcmp(data, "SDOTSREC", 8) != 0 || Little(data + 8, 4) != 1) return model;
    model.recording = true;
    std::uint64_t last = 0;
    for (std::size_t at = 12; at < size;) {
        if (size - at < 12) {
            model.end = RecordingEnd::Cut;
            model.stopAt = size;
            return model;
        }
        const std::uint64_t time = Little(data + at, 8), count = Little(data + at + 8, 4);
        if (count == 0 || count > 16 * 1024 * 1024 || time < last) {
            model.end = RecordingEnd::Broken;
            model.stopAt = at;
            return model;
        }
        if (size - at - 12 < count) {
            model.end = RecordingEnd::Cut;
            model.stopAt = size;
            return model;
        }
        model.pieces.emplace_back(time, std::string(reinterpret_cast<const char*>(data + at + 12), count));
        last = time;
        at += 12 + count;
    }
    return model;
}

HARNESS void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Model model = ReadByIndex(data, size);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    RecordingReader reader(in);
    const std::string problem = reader.ReadHeader();
    Check(problem.empty() == model.recording);
    if (!model.recording) return 0;
    std::size_t i = 0;
    while (const auto piece = reader.Next()) {
        Check(i < model.pieces.size());
        Check(piece->atUs == model.pieces[i].first && piece->bytes == model.pieces[i].second);
        ++i;
    }
    Check(i == model.pieces.size());
    Check(reader.End() == model.end);
    // Where it stops, as the user is told: the record by its number from 1
    // and the byte of the file, nothing at a whole end.
    const std::string& said = reader.Problem();
    if (model.end == RecordingEnd::Whole) {
        Check(said.empty());
        return 0;
    }
    const std::string record = "record " + std::to_string(model.pieces.size() + 1) + " ";
    Check(said.compare(0, record.size(), record) == 0);
    if (model.end == RecordingEnd::Cut) {
        const std::string end = "is cut at byte " + std::to_string(model.stopAt);
        Check(said.size() >= end.size() && said.compare(said.size() - end.size(), end.size(), end) == 0);
    } else {
        Check(said.find(" at byte " + std::to_string(model.stopAt) + " ") == record.size() - 1);
    }
    return 0;
}
