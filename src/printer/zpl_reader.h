// The label printer's command reader: ZPL II commands out of a stream that
// comes in pieces. A command is its prefix (^ or ~, changed by ^CC and ^CT),
// its name and its parameters up to the next prefix; a command cut by the
// end of what has arrived waits for the rest, so the pieces may split it
// anywhere. Line ends between and inside commands are not part of them, as
// on the printer; the binary data of ^GFB and ^GFC (and ~DY's B and C) is
// read by its declared count, prefix bytes and all, except C data that is
// the compressed hexadecimal text, which ends at the next prefix.
//
// Bounds (a network printer reads untrusted jobs): a command keeps at most
// ZplCommandBytes bytes; a longer one is refused, the rest of it skipped to
// the next prefix, and counted (Refused()). Binary graphic data takes at
// most ZplCommandBytes as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// 8 MiB: more than a ^GF graphic of a whole 4 x 6 inch label at 600 dpi
// in hexadecimal (2 x 2400 x 3600 / 8 = 2.16 MB), and any ^FD.
inline constexpr std::size_t ZplCommandBytes = std::size_t(8) << 20;

struct ZplCommand {
    char prefix = '^';     // '^' or '~' (the standard characters, whatever ^CC / ^CT made them)
    std::string name;      // upper case: "XA", "FO", "GF", ... and "A" for ^A (its font is the first parameter character)
    std::string params;    // the bytes after the name, up to the next prefix
    std::uint64_t offset = 0;  // the prefix's byte in the stream
    bool cut = false;      // ended by the end of a connection or the stream, not by the next prefix
};

class ZplReader {
public:
    using Sink = std::function<void(const ZplCommand&)>;
    explicit ZplReader(Sink sink) : sink_(std::move(sink)) {}

    void Feed(std::string_view bytes);
    // A connection ended (or the stream): the command being read ends here.
    void End();

    std::uint64_t Refused() const { return refused_; }
    std::uint64_t Offset() const { return offset_; }
    // Bytes that were no part of any command (before the first prefix, or
    // of a command refused for its length).
    std::uint64_t Stray() const { return stray_; }

private:
    enum class State { Outside, Name, Params, Binary, Skipping };
    void Start(char prefix);
    void Finish(bool cut);
    bool NameComplete() const;
    // Whether the parameters read so far declare binary data to follow.
    bool DeclaresBinary();
    bool EscapeCharacterDue() const;
    void TakeDelimiterCommands();

    Sink sink_;
    State state_ = State::Outside;
    ZplCommand command_;
    char caret_ = '^', tilde_ = '~';
    std::uint64_t binaryLeft_ = 0;
    int binaryCommas_ = 0;
    bool oneCharacter_ = false, mayHoldBinary_ = false;  // of the command being read
    bool maybeText_ = false, textSeen_ = false;         // C data: compressed hexadecimal so far
    std::uint64_t offset_ = 0, refused_ = 0, stray_ = 0;
};
