// The sentence that tells the user why a port could not be opened or take a
// setting: the port's name as given, the system's reason and, where there is
// a usual remedy, what helps. Made at the edge, from what the port layer
// returned (LastPortFailure), never inside the device layer.
//   /dev/ttyUSB0: cannot open: Device or resource busy; another program holds the port
//   /dev/ttyUSB0: cannot set 250000 baud: the adapter cannot make it; the nearest it could make is 230400 baud
#pragma once

#include <string>

#include "serial/port_types.h"

std::string PortFailureText(const std::string& name, const PortFailure& failure);
