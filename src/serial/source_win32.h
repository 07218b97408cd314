// The Windows sources that are no COM port (source_name.h): a named pipe,
// a TCP connection, a listener and a recording. None has a driver's queue
// that counts for us, so the device layer (device_win32.cpp) pumps each into
// its SourceQueue on every count and on every idle turn of the window's
// loop (about every millisecond). Each kind is in its own file.
#pragma once

#include <memory>
#include <string>

#include "serial/source_name.h"
#include "serial/source_queue.h"

class WinSource {
public:
    virtual ~WinSource() = default;
    // Moves what has arrived into the queue (answers sent back as it
    // returns them); false once the source has gone: no more will come.
    virtual bool Pump(SourceQueue& queue) = 0;
    // Whether the source may be written to (ANSWER=1), and the sending.
    virtual bool Answerable() const { return false; }
    virtual void SendAnswers(const std::string&) {}
};

// Each returns 0 with `source` set, or the system's error code.
int OpenPipeSource(const SourceName& name, std::unique_ptr<WinSource>& source);
int OpenTcpSource(const SourceName& name, std::unique_ptr<WinSource>& source);
int OpenListenSource(const SourceName& name, std::unique_ptr<WinSource>& source);
int OpenReplaySource(const SourceName& name, std::unique_ptr<WinSource>& source);
int OpenCaptureSource(const SourceName& name, std::unique_ptr<WinSource>& source);

// tcp: the cheap look before a retried open; starts a connection without
// waiting for it, true once one is made for the open to take.
bool TcpMayBePresent(const SourceName& name);
