// The serial layer: a process-wide table of open ports, each known by a small
// number, and the operations the receive cycle uses. Every operation sets the
// layer's error code (0 = success), which the caller may read right after.
// Nothing here tells the user anything: a failure is returned with its
// details (LastPortFailure), and the run turns it into a sentence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/bus.h"
#include "printer/status_answers.h"
#include "serial/port_types.h"

inline constexpr std::size_t ReadAheadBytes = 512;

// A number from 1 to 32767 that is not open; the first call gives 1.
std::int32_t AllocatePortNumber();

// Opens the named device (or other source) exclusively and registers it
// under the number; `bus` says what a capture's wires carry (capture:FILE).
bool OpenPort(std::int32_t number, const std::string& name, const capture::BusOptions& bus = {});

// Applies one setting to the open port at once.
bool SetPortOption(std::int32_t number, PortOption option, std::int32_t value);

// Bytes received and not yet delivered; 0 on any failure or line error.
std::int32_t InputQueueCount(std::int32_t number);

// Whether the bytes that the last InputQueueCount counted are a whole burst
// already: the sender ended them (a listener's connection closed).
bool CountedBurstEnded(std::int32_t number);

// What the bursts waiting lost since the last read, as the counts so far
// saw it: the bytes the queue had no room for (where our own queue drops
// them; a driver's queue does not count them), whether the driver reported
// an overrun (CE_RXOVER, CE_OVERRUN) and whether the last count saw bytes
// dropped, which is new bytes arriving as much as a changed count is.
struct BurstLoss {
    std::uint64_t dropped = 0;
    bool overran = false;
    bool droppedAtLastCount = false;
};
BurstLoss CountedLoss(std::int32_t number);

// Exactly n bytes in arrival order; shorter (possibly empty) on failure.
std::string ReadPortBytes(std::int32_t number, std::int32_t n);

// Live delivery (FRAME=n): from now on every byte the port receives goes to
// the sink, in arrival order, instead of the queue; bytes already queued go
// first. On POSIX the port's reader thread calls the sink as bytes arrive;
// on Windows PumpPort calls it with what has arrived since the last pump.
// The sink is called until the port is closed.
bool StreamPort(std::int32_t number, ByteSink sink);
void PumpPort(std::int32_t number);

// RECORD=FILE: every byte the port receives from now on also goes to the
// tap as it arrives (on POSIX on the port's reader thread), in arrival
// order; bytes already received and not yet delivered go first.
bool TapPort(std::int32_t number, ByteSink tap);

// POS=ESCPOS: a full queue holds the sender back from now on where the
// source lets it wait (a socket, a pseudo-terminal, a recording), so that
// nothing of a printer's stream is dropped; elsewhere nothing changes.
bool HoldSender(std::int32_t number);

// ANSWER=1: the source answers the printer's status requests from now on.
// Fails (PortErrorNotAnswerable) for a serial port, which is never written to.
// `language`: the receipt printer's requests and answers, or the label
// printer's (printer/status_answers.h).
bool AnswerPort(std::int32_t number, AnswerLanguage language = {});

// The name the open source made for itself (a pseudo-terminal's), or empty.
std::string PortMadeName(std::int32_t number);

// What the source did on its own since the last call (a listener refused or
// closed a connection); empty for a port that is not open.
std::vector<SourceNotice> TakePortNotices(std::int32_t number);

// Closes the port; a number that is not open is a success.
bool ClosePort(std::int32_t number);

// Whether a device is open under the number (fully or partly set up).
bool PortIsOpen(std::int32_t number);

// The error code of the last serial-layer operation; 0 after a success.
int LastPortError();

// The details of the last open or setting that failed.
PortFailure LastPortFailure();

// Whether the open port's device has gone away (hang-up, removal) and every
// byte it received before has been delivered: then it is time to close it.
// Asks the device itself, so it also sees a port whose bytes are streamed.
bool PortGone(std::int32_t number);

// A cheap look whether a device may be there under the name, before a retried open.
bool PortMayBePresent(const std::string& name);

// Whether an open that failed so may succeed later under the same name (a
// device not plugged in yet, a listening port another program frees, a
// server not started yet); false for a name that can never open (a glob, a
// disk file, a file that is no recording) and for a device another program
// holds (device.h).
bool OpenMaySucceedLater(const PortFailure& failure);
