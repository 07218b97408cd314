// The command reader: one command's bytes out of the stream. A command is
// read whole before it acts; one cut by the end of what has arrived leaves
// the reader where it started, to be read again when more bytes come.
//   Reader            a command's bytes: Next, Peek, Param, Param16, Take, ToNul
//   FixedParameters   the parameter count of a fixed-length command drawn as nothing
//   SkipVariable      skips a variable-length command drawn as nothing
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace escpos {

// Reads one command's bytes. Past the end it gives zeros and fewer bytes,
// and remembers that the command was cut.
class Reader {
public:
    // `bytes` are the stream's from its byte `base` on; `at` and At() count
    // from the stream's first byte.
    // (64 bits: a long stream outgrows a 32-bit count.)
    Reader(std::string_view bytes, std::uint64_t at, std::uint64_t base = 0)
        : bytes_(bytes), at_(std::size_t(at - base)), base_(base) {}
    bool AtEnd() const { return at_ >= bytes_.size(); }
    std::uint64_t At() const { return base_ + at_; }
    bool Cut() const { return cut_; }
    int Next() { return static_cast<unsigned char>(bytes_[at_++]); }
    // The byte k places ahead, or -1 past the end.
    int Peek(std::size_t k = 0) const {
        return at_ + k < bytes_.size() ? static_cast<unsigned char>(bytes_[at_ + k]) : -1;
    }
    std::string_view Take(std::uint64_t n) {
        const std::size_t left = bytes_.size() - at_;
        if (n > left) cut_ = true;
        const std::size_t count = std::size_t(std::min<std::uint64_t>(n, left));
        const std::string_view taken = bytes_.substr(at_, count);
        at_ += count;
        return taken;
    }
    void Skip(std::uint64_t n) { Take(n); }
    int Param() {
        if (AtEnd()) {
            cut_ = true;
            return 0;
        }
        return Next();
    }
    int Param16() {
        const int low = Param();
        return low | Param() << 8;
    }
    // Bytes up to a NUL (taken, not returned); cut when none comes. With
    // more than `limit` bytes and no NUL among them, nothing is taken and
    // false is returned: the command is longer than the printer takes.
    bool ToNul(std::size_t limit, std::string_view& text) {
        const std::string_view window = bytes_.substr(at_, limit + 1);
        if (window.size() == limit + 1 && window.find('\0') == std::string_view::npos) return false;
        text = ToNul();
        return true;
    }
    std::string_view ToNul() {
        const std::size_t end = bytes_.find('\0', at_);
        const std::string_view text = bytes_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
        at_ = end == std::string_view::npos ? bytes_.size() : end + 1;
        if (end == std::string_view::npos) cut_ = true;
        return text;
    }

private:
    std::string_view bytes_;
    std::size_t at_;
    std::uint64_t base_;
    bool cut_ = false;
};

// The parameter bytes after the command byte of a fixed-length command that
// draws nothing, or none when it is not one.
std::optional<int> FixedParameters(int introducer, int command);

// The variable-length commands that draw nothing (ESC ( x, GS ( x, FS ( x,
// GS 8 x, ESC &): their bytes, skipped.
void SkipVariable(Reader& in, int introducer, int command);

}  // namespace escpos
