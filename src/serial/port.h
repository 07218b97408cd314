// The serial layer. Opening a source gives a Port, the object that owns the
// open device and its read-ahead, or the failure with its reason; the port
// table (PortTable) holds such objects under small numbers, and its named
// operations, the ones the receive cycle uses, are thin functions over them.
// Nothing here tells the user anything: a failure is returned with its
// details, and the run turns it into a sentence.
//
//   OpenSource(name)            a Port, or the PortFailure that says why not
//   Port::SetOption             one line setting, at once
//   Port::QueueCount            bytes received and not yet delivered
//   Port::ReadBytes             exactly n of them, in arrival order
//   Port::Stream / Pump / Tap   live delivery (FRAME), RECORD's tap
//   Port::HoldSender / Answer   POS=ESCPOS's flow control, ANSWER
//   Port::Gone / Close          a device that went away; the close
//   Port::Error / Failure       what its last operation gave
//   PortTable                   AllocatePortNumber, OpenPort, SetPortOption,
//                               InputQueueCount, ReadPortBytes, ClosePort, ...
//                               and LastPortError, LastPortFailure
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/bus.h"
#include "printer/status_answers.h"
#include "serial/port_types.h"

inline constexpr std::size_t ReadAheadBytes = 512;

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

struct PortOpening;
PortOpening OpenSource(const std::string& name, const capture::BusOptions& bus = {});

// One open source. Every operation records its outcome, which Error() gives
// right after it (0 = success). After Close, or when the device could not be
// opened, every operation fails as on a port that is not open.
class Port {
public:
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Applies one setting to the device at once; Failure() says what a
    // refused one was.
    bool SetOption(PortOption option, std::int32_t value);

    // Bytes received and not yet delivered; 0 on any failure or line error.
    std::int32_t QueueCount();

    // Whether the bytes that the last QueueCount counted are a whole burst
    // already: the sender ended them (a listener's connection closed).
    bool CountedBurstEnded() const;
    BurstLoss CountedLoss() const;

    // Exactly n bytes in arrival order; shorter (possibly empty) on failure.
    std::string ReadBytes(std::int32_t n);

    // Live delivery (FRAME=n): from now on every byte the port receives goes
    // to the sink, in arrival order, instead of the queue; bytes already
    // queued go first. On POSIX the port's reader thread calls the sink as
    // bytes arrive; on Windows Pump calls it with what has arrived since the
    // last pump. The sink is called until the port is closed.
    bool Stream(ByteSink sink);
    void Pump();

    // RECORD=FILE: every byte the port receives from now on also goes to the
    // tap as it arrives (on POSIX on the port's reader thread), in arrival
    // order; bytes already received and not yet delivered go first.
    bool Tap(ByteSink tap);

    // POS=ESCPOS: a full queue holds the sender back from now on where the
    // source lets it wait (a socket, a pseudo-terminal, a recording), so that
    // nothing of a printer's stream is dropped; elsewhere nothing changes.
    bool HoldSender();

    // ANSWER=1: the source answers the printer's status requests from now on.
    // Fails (PortErrorNotAnswerable) for a serial port, which is never written to.
    // `language`: the receipt printer's requests and answers, or the label
    // printer's (printer/status_answers.h).
    bool Answer(AnswerLanguage language = {});

    // The name the open source made for itself (a pseudo-terminal's), or empty.
    std::string MadeName() const;

    // What the source did on its own since the last call (a listener refused
    // or closed a connection).
    std::vector<SourceNotice> TakeNotices();

    // Whether the device has gone away (hang-up, removal) and every byte it
    // received before has been delivered: then it is time to close it. Asks
    // the device itself, so it also sees a port whose bytes are streamed.
    bool Gone();

    // Closes the device; a failure of the close is reported, and the port is
    // closed all the same. Closing a closed port does nothing and succeeds.
    bool Close();
    bool IsOpen() const;

    // The code of the last operation (0 after a success) and the details of
    // the last setting that failed.
    int Error() const { return error_; }
    const PortFailure& Failure() const { return failure_; }

    struct State;  // the device and its read-ahead, port.cpp's

private:
    friend PortOpening OpenSource(const std::string& name, const capture::BusOptions& bus);
    Port();
    bool Report(int code);

    std::unique_ptr<State> state_;
    int error_ = 0;
    PortFailure failure_;
};

// The outcome of opening a source: the port, or, with no port, why not.
struct PortOpening {
    std::unique_ptr<Port> port;
    PortFailure failure;  // error 0 when the port opened
};

// Opens the named device (or other source) exclusively, as the device layer
// does it; `bus` says what a capture's wires carry (capture:FILE). A name
// that is empty or holds "*" or "?" and a disk file are refused; running
// out of memory touches no device.
PortOpening OpenSource(const std::string& name, const capture::BusOptions& bus);

// The port table: open ports under numbers from 1 to 32767, each at most once.
// Each named operation records its outcome, which LastPortError() gives right
// after it; a number that is not open fails with PortErrorNotOpen (and
// ClosePort of it succeeds). The table is a value: its owner (the run) has
// its own, and nothing of it is process-wide.
class PortTable {
public:
    // A number from 1 to 32767 that is not open; the first call gives 1.
    // Numbers are not reused after a close until the counter wraps.
    std::int32_t AllocatePortNumber();

    // Opens the named source (with `bus` for a capture) and registers it
    // under the number; refuses a negative number or one that is open
    // already without touching a device.
    bool OpenPort(std::int32_t number, const std::string& name, const capture::BusOptions& bus = {});

    bool SetPortOption(std::int32_t number, PortOption option, std::int32_t value);
    std::int32_t InputQueueCount(std::int32_t number);
    bool CountedBurstEnded(std::int32_t number) const;
    BurstLoss CountedLoss(std::int32_t number) const;
    std::string ReadPortBytes(std::int32_t number, std::int32_t n);
    bool StreamPort(std::int32_t number, ByteSink sink);
    void PumpPort(std::int32_t number);
    bool TapPort(std::int32_t number, ByteSink tap);
    bool HoldSender(std::int32_t number);
    bool AnswerPort(std::int32_t number, AnswerLanguage language = {});
    std::string PortMadeName(std::int32_t number) const;
    std::vector<SourceNotice> TakePortNotices(std::int32_t number);
    bool PortGone(std::int32_t number);

    // Takes the port out of the table and closes it; a number that is not
    // open is a success.
    bool ClosePort(std::int32_t number);

    // Whether a port is open under the number (fully or partly set up).
    bool PortIsOpen(std::int32_t number) const;

    // The error code of the last operation; 0 after a success.
    int LastPortError() const { return lastError_; }

    // The details of the last open or setting that failed: the opening's
    // failure, or the port's own.
    PortFailure LastPortFailure() const { return lastFailure_; }

private:
    Port* Find(std::int32_t number) const;  // the port under the number, or null
    bool Relay(const Port& port, bool ok);
    bool Fail(int error);

    std::map<std::int32_t, std::unique_ptr<Port>> ports_;
    std::int32_t nextPortNumber_ = 0;
    int lastError_ = 0;
    PortFailure lastFailure_;
};

// A cheap look whether a device may be there under the name, before a retried open.
bool PortMayBePresent(const std::string& name);

// Whether a port that went away, or is not there at start, may be found under
// the name later (device.h: not a pseudo-terminal by its own number).
bool PortNameMayReturn(const std::string& name);

// Whether an open that failed so may succeed later under the same name (a
// device not plugged in yet, a listening port another program frees, a
// server not started yet); false for a name that can never open (a glob, a
// disk file, a file that is no recording) and for a device another program
// holds (device.h).
bool OpenMaySucceedLater(const PortFailure& failure);
