// Failure sentences on Windows: the system's own message for the code. The
// program has no console, so the run shows none of them today; the words
// are there for whoever is given a place to show them.
#include <windows.h>

#include <string>

#include "serial/failure_text.h"
#include "text/ansi_win32.h"

namespace {

std::string SystemReason(int error) {
    switch (error) {
        case PortErrorBadName: return "a port name must not be empty or contain * or ?";
        case PortErrorDiskFile: return "a disk file, not a serial port";
        case PortErrorNoMemory: return "out of memory";
        case PortErrorNotRecording: return "not a recording this program plays (RECORD=FILE makes one)";
        case PortErrorHostUnknown: return "no such host";
        case PortErrorNotCapture: return "not a capture of the channels BUS needs";
        case PortErrorNotAnswerable: return "only listen: and pty sources are written to";
        default: break;
    }
    if (error <= 0) return "error " + std::to_string(error);
    return SystemMessageText(DWORD(error));
}

}  // namespace

std::string PortFailureText(const std::string& name, const PortFailure& failure, const std::string& speedWord) {
    if (!failure.opening && failure.option == PortOption::LineSpeed)
        return name + ": cannot set " + std::to_string(static_cast<std::uint32_t>(failure.value)) + " baud" +
               SpeedAsRead(speedWord, failure.value) + ": " + SystemReason(failure.error);
    return name + (failure.opening ? ": cannot open: " : ": cannot set up the port: ") + SystemReason(failure.error);
}
