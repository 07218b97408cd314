// A small reader for the tools' command lines: options with a value
// ("--layout HORZ" or "--layout=HORZ"), flags and plain arguments.
#pragma once

#include <string>
#include <vector>

struct CommandLineItem {
    std::string option;  // "--layout", "-o"; empty for a plain argument
    std::string value;   // the option's value or the plain argument
};

// `withValue` lists the options that take a value. Fails, with a reason,
// on an unknown option or a missing value. "-" alone is a plain argument,
// and everything after "--" is plain.
bool ReadCommandLine(int argc, char** argv, const std::vector<std::string>& withValue,
                     const std::vector<std::string>& flags, std::vector<CommandLineItem>& items,
                     std::string& error);
