// The recording format's writer and reader (recording.h).
#include "serial/recording.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "serial/new_file.h"

namespace {

void PutLittle(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

std::uint64_t GetLittle(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

// Reads exactly `count` bytes; how many there were.
std::size_t ReadUpTo(std::istream& in, void* into, std::size_t count) {
    in.read(static_cast<char*>(into), std::streamsize(count));
    return std::size_t(in.gcount());
}

}  // namespace

std::unique_ptr<RecordingWriter> RecordingWriter::Create(const std::string& path, std::string& error) {
    std::unique_ptr<NewFile> file;
    if (const int rc = NewFile::Create(path, file); rc != 0) {
        error = rc == FileErrorTaken ? "it exists, and RECORD makes a new file, never replacing one" : FileErrorText(rc);
        return nullptr;
    }
    std::uint8_t header[RecordingHeaderBytes];
    std::memcpy(header, RecordingMagic, sizeof RecordingMagic);
    PutLittle(header + 8, RecordingVersion, 4);
    if (const int rc = file->Write(header, sizeof header); rc != 0) {
        error = FileErrorText(rc);
        file.reset();
        RemoveFile(path);  // ours, made a moment ago: no recording is left without its header
        return nullptr;
    }
    return std::unique_ptr<RecordingWriter>(new RecordingWriter(std::move(file)));
}

RecordingWriter::RecordingWriter(std::unique_ptr<NewFile> file)
    : file_(std::move(file)), start_(std::chrono::steady_clock::now()), whole_(RecordingHeaderBytes) {}

RecordingWriter::~RecordingWriter() = default;

void RecordingWriter::Write(const std::uint8_t* bytes, std::size_t count) {
    if (failed_.load(std::memory_order_relaxed)) return;
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    lastUs_ = std::max(lastUs_, std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
    // A piece larger than a record may hold goes as several at the same time.
    while (count > 0) {
        const std::size_t part = std::min<std::size_t>(count, MaxRecordBytes);
        std::uint8_t head[RecordHeadBytes];
        PutLittle(head, lastUs_, 8);
        PutLittle(head + 8, part, 4);
        int rc = file_->Write(head, sizeof head);
        if (rc == 0) rc = file_->Write(bytes, part);
        if (rc != 0) {
            // What the failed write left of the record goes, so that the file
            // ends after its last whole record.
            file_->CutTo(whole_);
            failure_ = FileErrorText(rc);
            failed_.store(true, std::memory_order_release);
            return;
        }
        whole_ += sizeof head + part;
        bytes += part;
        count -= part;
    }
}

std::string RecordingReader::ReadHeader() {
    std::uint8_t header[RecordingHeaderBytes];
    offset_ = ReadUpTo(in_, header, sizeof header);
    if (offset_ != sizeof header ||
        std::memcmp(header, RecordingMagic, sizeof RecordingMagic) != 0)
        return "not a recording (RECORD=FILE makes one)";
    const std::uint64_t version = GetLittle(header + 8, 4);
    if (version != RecordingVersion) return "a recording of version " + std::to_string(version) + ", which this program does not play";
    return "";
}

std::optional<RecordedPiece> RecordingReader::Next() {
    const std::uint64_t at = offset_;
    ++record_;
    std::uint8_t head[RecordHeadBytes];
    const std::size_t got = ReadUpTo(in_, head, sizeof head);
    offset_ += got;
    if (got != sizeof head) {
        if (got == 0) {
            end_ = RecordingEnd::Whole;
        } else {
            Stop(RecordingEnd::Cut, "is cut at byte " + std::to_string(offset_));
        }
        return std::nullopt;
    }
    RecordedPiece piece;
    piece.atUs = GetLittle(head, 8);
    const std::uint64_t count = GetLittle(head + 8, 4);
    const std::string where = "at byte " + std::to_string(at);
    if (count == 0 || count > MaxRecordBytes) {
        Stop(RecordingEnd::Broken, where + " holds " + std::to_string(count) + " bytes, not 1 to " +
                                       std::to_string(MaxRecordBytes));
        return std::nullopt;
    }
    if (piece.atUs < lastUs_) {
        Stop(RecordingEnd::Broken, where + " goes back in time, to " + std::to_string(piece.atUs) + " us from " +
                                       std::to_string(lastUs_) + " us");
        return std::nullopt;
    }
    // Grown as the bytes are there, so a count that lies costs no more than the file holds.
    constexpr std::size_t Step = 64 * 1024;
    while (piece.bytes.size() < count) {
        const std::size_t before = piece.bytes.size();
        const std::size_t want = std::min<std::size_t>(Step, count - before);
        piece.bytes.resize(before + want);
        const std::size_t read = ReadUpTo(in_, piece.bytes.data() + before, want);
        offset_ += read;
        if (read != want) {
            Stop(RecordingEnd::Cut, "is cut at byte " + std::to_string(offset_));
            return std::nullopt;
        }
    }
    lastUs_ = piece.atUs;
    return piece;
}

void RecordingReader::Stop(RecordingEnd end, const std::string& what) {
    end_ = end;
    problem_ = "record " + std::to_string(record_) + " " + what;
}

std::chrono::steady_clock::time_point ReplayDeadline(std::chrono::steady_clock::time_point start, std::uint64_t atUs) {
    using Clock = std::chrono::steady_clock;
    // What is left to the clock's end, in whole microseconds: a time beyond
    // it would wrap round to one that has passed.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(Clock::time_point::max() - start);
    if (left.count() <= 0 || atUs >= std::uint64_t(left.count())) return Clock::time_point::max();
    return start + std::chrono::microseconds(std::int64_t(atUs));
}

std::string CheckRecordingFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::strerror(errno);
    RecordingReader reader(in);
    return reader.ReadHeader();
}
