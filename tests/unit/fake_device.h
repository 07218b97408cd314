// A scripted device behind the device seam: tests put bytes and line errors
// into it and see every call the port layer makes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "serial/device.h"

struct FakeDevice {
    // What the device does.
    int openError = 0;
    DeviceKind kind = DeviceKind::Other;
    PortOption failingOption{};
    bool optionFails = false;
    bool queryFails = false;
    bool readFails = false;
    bool streamFails = false;  // the device will not hand its bytes over as they arrive
    bool readGivesNothing = false;
    bool gone = false;     // hung up: the next query reports it once, later ones count what is left
    bool present = true;   // what the cheap look before a retried open finds
    bool nameMayReturn = true;  // false: a name the system gives to the next device made (a /dev/pts entry)
    int closeError = 0;
    std::deque<std::uint8_t> queue;
    std::uint32_t pendingErrors = 0;
    std::uint64_t pendingDropped = 0;  // bytes its queue dropped, reported by the next query
    ByteSink sink{};  // set by StreamPort; the queue is handed over on each pump
    ByteSink tap{};   // set by TapPort; gets every byte received from then on
    bool answerable = false;  // a source that may be written to (listen:, pty)
    bool answering = false;
    bool holdsSender = false;  // a full queue holds the sender back (a printer's stream)
    bool ended = false;       // its sender ended what is queued
    std::string madeName;     // the name the source made for itself
    std::vector<SourceNotice> notices;

    // What the port layer did to it.
    bool open = false;
    int opens = 0;
    int closes = 0;
    std::vector<std::pair<PortOption, std::int32_t>> applied;
    std::vector<std::uint32_t> readRequests;
    bool goneReported = false;
    int presenceLooks = 0;

    // Bytes arriving: to the tap, then to the sink or the queue, as a device delivers them.
    void Receive(const std::string& bytes) {
        if (tap.take) tap.take(tap.context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        queue.insert(queue.end(), bytes.begin(), bytes.end());
    }
};

// The fake device that a name opens; made on first use.
FakeDevice& FakeDeviceNamed(const std::string& name);
void ResetFakeDevices();
// Every open, option, read and close, and every line told to the user, in
// order, across all fake devices.
std::vector<std::string>& FakeDeviceLog();
