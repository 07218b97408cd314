// Where the sender's burst goes: a serial port, or a pseudo-terminal that a
// reader such as serialdots opens as its port. POSIX only, like the tools.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

// Set by SIGINT/SIGTERM/SIGHUP; every wait below gives up soon after.
std::atomic<bool>& StopRequested();
void StopOnSignals();

// Whether the port can be set to this speed (the termios speed table).
bool IsKnownSpeed(long baud);

// Opens the port, sets it raw at `baud` (8N1, no handshaking), writes the
// whole burst, waits until it has gone out and closes it.
bool SendToPort(const std::string& path, long baud, std::string_view burst, std::string& error);

// A serial port kept open for a stream of writes (the moving pattern).
class LineWriter {
public:
    LineWriter() = default;
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Opens the port and sets it raw at `baud` (8N1, no handshaking).
    bool Open(const std::string& path, long baud, std::string& error);
    // Writes all of the bytes, waiting for the line as needed.
    bool Write(std::string_view bytes, std::string& error);

private:
    int fd_ = -1;
    std::string path_;
};

// A pseudo-terminal whose other side a reader opens as a serial port.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates it, raw so that every byte passes unchanged.
    bool Open(std::string& error);
    const std::string& Path() const { return path_; }

    // Waits until a reader has the terminal open; false when stopped.
    bool WaitForReader();

    enum class Wait { Timeout, Hangup, Stopped };
    // Waits while the reader keeps it open; milliseconds < 0 waits forever.
    Wait WaitWhileOpen(long long milliseconds);

    // Writes the whole burst as fast as the reader takes it.
    bool Write(std::string_view burst, std::string& error);

private:
    bool ReaderPresent();
    int master_ = -1;
    std::string path_;
};
