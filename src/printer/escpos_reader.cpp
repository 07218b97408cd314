#include "printer/escpos_reader.h"

#include "printer/escpos_images.h"

namespace escpos {

namespace {

// Parameter bytes after the command byte of the fixed-length commands that
// draw nothing here.
struct FixedCommand {
    char introducer;
    char command;
    int parameters;
};
constexpr FixedCommand FixedCommands[] = {
    {ESC, '%', 1}, {ESC, '<', 0}, {ESC, '=', 1}, {ESC, '?', 1}, {ESC, 'U', 1}, {ESC, 'c', 2}, {ESC, 'e', 1},
    {ESC, 'p', 3}, {ESC, 'r', 1}, {ESC, 'u', 1}, {ESC, 'v', 0},
    {GS, ':', 0},  {GS, 'I', 1},  {GS, 'P', 2},  {GS, 'T', 1},  {GS, '^', 3},  {GS, 'a', 1},  {GS, 'b', 1},
    {GS, 'c', 0},  {GS, 'g', 4},  {GS, 'j', 1},  {GS, 'r', 1},
    {FS, '!', 1},  {FS, '&', 0},  {FS, '-', 1},  {FS, '.', 0},  {FS, '2', 74}, {FS, 'C', 1},  {FS, 'S', 2},
    {FS, 'W', 1},
};

}  // namespace

std::optional<int> FixedParameters(int introducer, int command) {
    for (const FixedCommand& entry : FixedCommands)
        if (entry.introducer == char(introducer) && static_cast<unsigned char>(entry.command) == command)
            return entry.parameters;
    return std::nullopt;
}

void SkipVariable(Reader& in, int introducer, int command) {
    if (command == '(') {  // ESC ( x, GS ( x, FS ( x: pL pH and that many bytes
        in.Skip(1);
        in.Skip(std::uint64_t(in.Param16()));
    } else if (introducer == GS && command == '8') {  // GS 8 x: four length bytes
        in.Skip(1);
        const std::uint64_t low = std::uint64_t(in.Param16());
        in.Skip(low | std::uint64_t(in.Param16()) << 16);
    } else if (introducer == ESC && command == '&') {  // user-defined characters
        const int y = in.Param(), first = in.Param(), last = in.Param();
        for (int c = first; c <= last && !in.Cut(); ++c) in.Skip(std::uint64_t(y) * std::uint64_t(in.Param()));
    }
}

}  // namespace escpos
