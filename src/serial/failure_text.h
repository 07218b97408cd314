// The sentence that tells the user why a port could not be opened or take a
// setting: the port's name as given, the system's reason and, where there is
// a usual remedy, what helps. Made at the edge, from what the port layer
// returned (LastPortFailure), never inside the device layer.
//   /dev/ttyUSB0: cannot open: Device or resource busy; another program holds the port
//   /dev/ttyUSB0: cannot set 250000 baud: the adapter cannot make it; the nearest it could make is 230400 baud
//   /dev/ttyUSB0: cannot set 0 baud (BAUD=abc reads as 0): 0 is not a line speed
#pragma once

#include <cstdint>
#include <string>

#include "serial/port_types.h"

// `speedWord`: the word that gave the line speed, as typed (BAUD=abc); a
// refused speed whose text is not the number it was read as says how it
// was read. Empty: the default speed, or nothing to say.
std::string PortFailureText(const std::string& name, const PortFailure& failure, const std::string& speedWord = {});

// " (BAUD=1.5 reads as 2)" when the word's value is other text than the
// speed's digits; empty otherwise. Both platforms' sentences use it.
inline std::string SpeedAsRead(const std::string& speedWord, std::int32_t speed) {
    if (speedWord.empty()) return "";
    const std::size_t equals = speedWord.find('=');
    const std::string given = equals == std::string::npos ? "" : speedWord.substr(equals + 1);
    const std::string digits = std::to_string(speed);
    return given == digits ? "" : " (" + speedWord + " reads as " + digits + ")";
}
