// Failure sentences on POSIX: errno's text and the remedies Linux users need.
#include <cerrno>
#include <cstring>

#include "serial/failure_text.h"

namespace {

const char* OptionWords(PortOption option) {
    switch (option) {
        case PortOption::LineSpeed: return "set the line speed";
        case PortOption::ReceiveBufferSize: return "set the input queue size";
        case PortOption::BreakState: return "clear the break state";
        case PortOption::StopBitCode: return "set one stop bit";
        case PortOption::HandshakingOff: return "switch handshaking off";
        case PortOption::DataBits: return "set 8 data bits";
    }
    return "set up the port";
}

std::string SystemReason(int error) {
    switch (error) {
        case PortErrorBadName: return "a port name must not be empty or contain * or ?";
        case PortErrorDiskFile: return "a disk file or block device, not a serial port";
        case PortErrorNoMemory: return "out of memory";
        case PortErrorNotRecording: return "not a recording this program plays (RECORD=FILE makes one)";
        case PortErrorHostUnknown: return "no such host";
        case PortErrorNotCapture: return "not a capture of the channels BUS needs";
        case PortErrorNotAnswerable: return "only listen: and pty sources are written to";
        default: return error > 0 ? std::strerror(error) : "error " + std::to_string(error);
    }
}

// What usually helps, for the reasons that have a usual remedy.
std::string Remedy(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "add yourself to the dialout group (sudo usermod -aG dialout $USER) and log in again";
        case EBUSY:
        case EWOULDBLOCK: return "another program holds the port";
        case ENOENT:
        case ENODEV:
        case ENXIO: return "serialdots --list shows the ports present";
        case ENOTTY: return "it is not a serial port";
        case EADDRINUSE: return "another program listens on that port";
        default: return "";
    }
}

}  // namespace

std::string PortFailureText(const std::string& name, const PortFailure& failure, const std::string& speedWord) {
    std::string text = name + ": ";
    const auto asked = static_cast<std::uint32_t>(failure.value);
    if (!failure.opening && failure.option == PortOption::LineSpeed && failure.error == EINVAL) {
        const std::string read = SpeedAsRead(speedWord, failure.value);
        // A speed below 1 is shown as the signed number the word gave.
        if (failure.value <= 0)
            return text + "cannot set " + std::to_string(failure.value) + " baud" + read + ": " +
                   std::to_string(failure.value) + " is not a line speed";
        text += "cannot set " + std::to_string(asked) + " baud" + read + ": the adapter cannot make it";
        if (failure.nearestSpeed != 0)
            text += "; the nearest it could make is " + std::to_string(failure.nearestSpeed) + " baud";
        return text;
    }
    if (failure.opening)
        text += "cannot open: ";
    else
        text += std::string("cannot ") + OptionWords(failure.option) + ": ";
    text += SystemReason(failure.error);
    const std::string remedy = Remedy(failure.error);
    if (!remedy.empty()) text += "; " + remedy;
    return text;
}
