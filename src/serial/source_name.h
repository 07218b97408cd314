// Where the bytes come from: the forms of the PORT value beyond a device
// path or COM name. The words read the value once at start and refuse a
// form that does not parse; the device layer reads it again to open it.
//   tcp:HOST:PORT            a TCP server's bytes (a serial bridge); never written to
//   listen:PORT              a listener on 127.0.0.1, one connection at a time
//   listen:ADDRESS:PORT      a listener on that numeric address (0.0.0.0: every machine)
//   pty, pty:LINK            a pseudo-terminal of our own (Linux), LINK a symbolic link to it
//   replay:FILE              a recording made with RECORD=FILE, played at its pace
//   capture:FILE             a logic analyzer's capture, decoded (BUS=) and played at its pace
//   \\.\pipe\NAME            a named pipe, as its client (Windows)
// Any other value is a device path or COM name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/bus.h"

enum class SourceKind { Device, Tcp, Listen, Pty, Replay, Pipe, Capture };

struct SourceName {
    SourceKind kind = SourceKind::Device;
    std::string host;        // Tcp: the server; Listen: the address listened on
    std::uint16_t port = 0;  // Tcp, Listen
    // Capture: what its wires carry and their names; not in the PORT value
    // but in words of their own, given to the open (DeviceOpen).
    capture::BusOptions bus;
    std::string path;        // Replay: the recording; Capture: the capture; Pty: the link (empty: none); Pipe, Device: the name
};

// The address a listener takes when none is given: loopback only.
inline constexpr const char* DefaultListenAddress = "127.0.0.1";

// The source a PORT value names, or nothing, with `problem` set to what
// its form takes ("tcp takes tcp:HOST:PORT, ...").
std::optional<SourceName> ReadSourceName(std::string_view value, std::string& problem);

// Whether this platform has sources of the kind (source_kinds_posix.cpp,
// source_kinds_win32.cpp). A pipe name where there are no named pipes is a
// device path like any other.
bool SourceKindAvailable(SourceKind kind);

