// A logic analyzer's capture, read as it streams: the wires' levels at each
// change, in bounded memory whatever the file's size.
//   Change        the levels of every channel (bit i: channel i) from a tick on
//   CaptureReader the channels' names, the ticks in a second, the changes in order
//   OpenCapture   the reader for a file's form, found from its first bytes:
//                 a sigrok session (.sr, a zip), a VCD, or the digital CSV export
//                 of the common commercial analyzer ("Time [s],...")
// A reader that meets a fault says so (Problem) and, where it can, reads on
// from the next part it can make sense of (Resyncs counts those).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace capture {

// At most this many channels: one bit each in a Change.
inline constexpr std::size_t MaxChannels = 64;
// The words or rows a text reader reads past before it gives the time.
inline constexpr std::size_t QuietSteps = 65536;

struct Change {
    std::int64_t tick = 0;
    std::uint64_t levels = 0;
};

class CaptureReader {
public:
    virtual ~CaptureReader() = default;
    const std::vector<std::string>& Channels() const { return channels_; }
    double TicksPerSecond() const { return ticksPerSecond_; }
    // The next change, the first one giving every channel's level at the
    // capture's start; false at the end (Problem() then says whether the
    // file ended as it should). A change may repeat the levels before it:
    // time passing, given at least every chunk, or every QuietSteps words
    // or rows, so that no call reads on without bound.
    virtual bool Next(Change& change) = 0;
    // The tick the capture ends at: known once Next has returned false.
    std::int64_t EndTick() const { return endTick_; }
    // What was wrong, the last fault met; empty when nothing was.
    const std::string& Problem() const { return problem_; }
    // How many faults the reader stepped over and read on after.
    std::uint64_t Resyncs() const { return resyncs_; }
    // "sigrok session", "VCD", "CSV": for the sentences.
    virtual const char* Form() const = 0;

protected:
    std::vector<std::string> channels_;
    double ticksPerSecond_ = 1.0;
    std::int64_t endTick_ = 0;
    std::string problem_;
    std::uint64_t resyncs_ = 0;
};

// The reader for the stream, its header read (names, rate); nothing, with
// `problem` set, when the stream is no capture this reads. `in` must seek
// for a sigrok session (its zip's directory is at its end).
std::unique_ptr<CaptureReader> OpenCapture(std::unique_ptr<std::istream> in, std::string& problem);

// The forms one at a time, for tests and fuzz targets.
std::unique_ptr<CaptureReader> OpenSigrokSession(std::unique_ptr<std::istream> in, std::string& problem);
std::unique_ptr<CaptureReader> OpenVcd(std::unique_ptr<std::istream> in, std::string& problem);
std::unique_ptr<CaptureReader> OpenAnalyzerCsv(std::unique_ptr<std::istream> in, std::string& problem);

}  // namespace capture
