// Whole-file reads and writes for the tools, with the system's reason on
// failure. "-" is standard input or output.
#pragma once

#include <string>
#include <string_view>

// On failure `error` is "NAME: reason"; a plain file that could not be
// written whole is removed.
bool ReadWholeFile(const std::string& name, std::string& bytes, std::string& error);
bool WriteWholeFile(const std::string& name, std::string_view bytes, std::string& error);
