// A recording of a source: RECORD=FILE writes what the source delivered,
// each piece with the time it arrived; PORT=replay:FILE plays it again at
// the same pace. The format (docs/sources.md):
//
//   header  8 bytes "SDOTSREC", then the version, 32-bit little-endian: 1
//   records until the end of the file, each
//           the arrival time in microseconds since the recording began,
//           64-bit little-endian; never less than the record before's
//           the byte count, 32-bit little-endian, 1 to 16777216
//           the bytes
//
// A recording that the program was ended in the middle of writing ends
// with a record cut short: it is played up to the last whole record.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>

class NewFile;

inline constexpr char RecordingMagic[8] = {'S', 'D', 'O', 'T', 'S', 'R', 'E', 'C'};
inline constexpr std::uint32_t RecordingVersion = 1;
inline constexpr std::size_t RecordingHeaderBytes = 12;
inline constexpr std::size_t RecordHeadBytes = 12;
inline constexpr std::uint32_t MaxRecordBytes = 16 * 1024 * 1024;

struct RecordedPiece {
    std::uint64_t atUs = 0;  // since the recording began
    std::string bytes;
};

// Writes a recording as pieces arrive. Not safe for two threads at once:
// the device layer calls it from one place at a time (its reader, or the
// loop that pumps it).
class RecordingWriter {
public:
    // Creates the file new (never through a link, never over anything that
    // has the name: serial/new_file.h) and writes the header; nothing and
    // `error` set to the reason when it cannot, and then nothing is left.
    static std::unique_ptr<RecordingWriter> Create(const std::string& path, std::string& error);
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // One piece, stamped now. Written through at once, so that a program
    // that is killed leaves every piece before the last one whole. A write
    // that fails (a full disk) takes back what it wrote of its record.
    void Write(const std::uint8_t* bytes, std::size_t count);

    // The first write that failed, as the system's reason; empty while every
    // write succeeded. May be asked from another thread than the writer's.
    std::string Failure() const { return failed_.load(std::memory_order_acquire) ? failure_ : std::string(); }

private:
    explicit RecordingWriter(std::unique_ptr<NewFile> file);
    std::unique_ptr<NewFile> file_;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t whole_;  // the bytes of the header and the whole records
    std::uint64_t lastUs_ = 0;
    std::string failure_;  // written once, before failed_ is set
    std::atomic<bool> failed_{false};
};

enum class RecordingEnd { Whole, Cut, Broken };

// Reads a recording piece by piece, never holding more than one piece.
class RecordingReader {
public:
    explicit RecordingReader(std::istream& in) : in_(in) {}

    // Reads and checks the header: empty when it is a recording of a
    // version this program plays, else what it is instead.
    std::string ReadHeader();

    // The next piece; nothing at the end of the recording, or at the first
    // record that breaks the format's rules (End() says which).
    std::optional<RecordedPiece> Next();
    RecordingEnd End() const { return end_; }
    // At a cut or broken record, what is wrong with it, for the user:
    // "record 3 is cut at byte 57" (records counted from 1, bytes of the
    // file from 0); empty at a whole end.
    const std::string& Problem() const { return problem_; }

private:
    void Stop(RecordingEnd end, const std::string& what);
    std::istream& in_;
    std::uint64_t lastUs_ = 0;
    std::uint64_t offset_ = 0;  // the bytes of the file read so far
    std::uint64_t record_ = 0;  // the number of the record being read
    RecordingEnd end_ = RecordingEnd::Whole;
    std::string problem_;
};

// When a piece recorded `atUs` after the start is due: a time the clock
// cannot reach is its last moment, so that playing waits for ever rather
// than wrap round to a moment that has passed.
std::chrono::steady_clock::time_point ReplayDeadline(std::chrono::steady_clock::time_point start, std::uint64_t atUs);

// Whether the file is a recording this program plays: empty, or the reason
// it is not ("no such file", "not a recording", ...).
std::string CheckRecordingFile(const std::string& path);
