// The words that ask serialdots about itself instead of running it: --help
// (-h), --version and --list. None holds a keyword of the options, so they
// never collide with a setting.
#pragma once

#include <string>
#include <vector>

// True when argv[1] is one of the words: the answer has been printed to
// standard output and exitCode is set (0). False otherwise; nothing printed.
bool RunInfoCommand(int argc, char** argv, int& exitCode);

// The serial ports under devRoot ("/dev"), one line each: the links in
// serial/by-id as "link -> target", then ttyUSB*, ttyACM*, and the ttyS*
// that answer as terminals, each group in numeric order.
std::vector<std::string> ListSerialPorts(const std::string& devRoot);
