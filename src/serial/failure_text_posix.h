// The line on stderr that says why a port could not be opened or set up, on
// POSIX: the path, the system's reason and what usually helps.
#pragma once

#include <cstdint>
#include <string>

#include "serial/device.h"

// `nearestSpeed`: the speed the driver made of a refused one, 0 if unknown.
std::string FailureText(const std::string& name, const DeviceFailure& failure, std::uint32_t nearestSpeed);
