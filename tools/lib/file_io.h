// Whole-file reads and writes for the tools, with the system's reason on
// failure. "-" is standard input or output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// More than any burst, roll or recording the tools draw or send; an endless
// input (/dev/zero, a line that never closes) stops here instead of taking
// all memory.
inline constexpr std::size_t MaxInputBytes = std::size_t(1) << 30;

// On failure `error` is "NAME: reason"; a plain file that could not be
// written whole is removed.
bool ReadWholeFile(const std::string& name, std::string& bytes, std::string& error,
                   std::size_t limit = MaxInputBytes);
bool WriteWholeFile(const std::string& name, std::string_view bytes, std::string& error);
