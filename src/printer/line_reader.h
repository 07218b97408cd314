// The line printers' command reader (EPL2, TSPL): one command a line, out
// of a stream that comes in pieces. A line ends at LF (a CR before it is no
// part of it); a graphic command's binary data, whose length its head
// declares, is read by that count, line ends and all; TSPL's immediate
// commands (ESC ! and one byte) are taken wherever they stand.
//
// Bounds (a network printer reads untrusted jobs): a line keeps at most
// LineCommandBytes bytes; a longer one is refused, the rest of it skipped to
// the next line end, and counted (Refused()). The binary data a head may
// declare is bounded by whoever declares it (BinaryLength), at most
// LineBinaryBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t LineCommandBytes = std::size_t(64) << 10;
// 4 MiB: a whole 4 x 6 inch label at 600 dpi is 2.16 MB of graphic bytes.
inline constexpr std::uint64_t LineBinaryBytes = std::uint64_t(4) << 20;

struct LineCommand {
    std::string text;          // the line (or a graphic command's head), without its line end
    std::string data;          // a graphic command's binary data
    std::uint64_t offset = 0;  // its first byte in the stream
    bool cut = false;          // ended by the end of a connection or the stream, not by a line end
};

class LineReader {
public:
    using Sink = std::function<void(const LineCommand&)>;
    // Asked at each ',' and line end with the line read so far (without the
    // ',' or line end): how many bytes of binary data follow it, or 0 when
    // none do (not a graphic command, or not yet its whole head).
    using BinaryLength = std::function<std::uint64_t(std::string_view head, char at)>;

    LineReader(Sink sink, BinaryLength binary, bool immediateCommands)
        : sink_(std::move(sink)), binary_(std::move(binary)), immediate_(immediateCommands) {}

    void Feed(std::string_view bytes);
    // A connection ended (or the stream): the line being read ends here.
    void End();

    std::uint64_t Refused() const { return refused_; }
    std::uint64_t Offset() const { return offset_; }

private:
    enum class State { Line, Binary, Skipping, Escape };
    void Finish(bool cut);

    Sink sink_;
    BinaryLength binary_;
    bool immediate_;
    State state_ = State::Line;
    LineCommand command_;
    bool started_ = false;
    bool escapeBang_ = false;
    std::uint64_t binaryLeft_ = 0;
    std::uint64_t offset_ = 0, refused_ = 0;
};

// A command's parameters, split at commas outside quotes; a quoted one is
// its text without the quotes, its escapes (\" and \\, TSPL's \["]) read.
struct LineParam {
    std::string text;
    bool quoted = false;
};
std::vector<LineParam> SplitParams(std::string_view params);

// A whole number parameter within [low, high], or false.
bool ParamNumber(const LineParam& param, long long low, long long high, long long& out);
