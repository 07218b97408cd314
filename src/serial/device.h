// The device layer under the port table: what one open serial device, or
// another source of bytes that the PORT value names (serial/source_name.h),
// can do. One implementation per platform (device_win32.cpp /
// device_posix.cpp), each source of its own in a file of its own.
// Every call returns 0 on success or the OS error code of the failing call;
// none of them tells the user anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/bus.h"
#include "printer/status_answers.h"
#include "serial/port_types.h"

#if defined(_WIN32)
using DeviceName = std::wstring;  // UTF-16 from the ANSI code page
#else
using DeviceName = std::string;  // the path bytes as given
#endif

// Converts a port name for the device calls and cuts it to 255 characters.
DeviceName ToDeviceName(const std::string& name);

struct Device;  // the platform's open device
struct DeviceCloser {
    void operator()(Device* device) const;  // closes, ignoring failure
};
using DeviceHandle = std::unique_ptr<Device, DeviceCloser>;

enum class DeviceKind { DiskFile, Other };

// Line-error flags, as ClearCommError reports them.
inline constexpr std::uint32_t CE_RXOVER_FLAG = 0x0001;
inline constexpr std::uint32_t CE_OVERRUN_FLAG = 0x0002;
inline constexpr std::uint32_t CE_RXPARITY_FLAG = 0x0004;
inline constexpr std::uint32_t CE_FRAME_FLAG = 0x0008;
inline constexpr std::uint32_t CE_BREAK_FLAG = 0x0010;
inline constexpr std::uint32_t CE_TXFULL_FLAG = 0x0100;
inline constexpr std::uint32_t CE_IOE_FLAG = 0x0400;
// The flags that make a queue count fail.
inline constexpr std::uint32_t LineErrorMask = 0x050B;

struct DeviceStatus {
    std::uint32_t errors = 0;   // CE_* flags since the last query; the query clears them
    std::uint32_t waiting = 0;  // bytes the device holds for reading
    bool gone = false;          // the device has gone away (hang-up, removal): no more bytes will come
    bool ended = false;         // the sender has ended what is waiting (its connection closed): a whole burst
    std::uint64_t dropped = 0;  // bytes our queue had no room for since the last query (a driver's are not counted)
};

// Opens an existing device for reading and writing, exclusively, never
// creating it; reports what kind of object the name leads to. A source
// that is no device is opened as its form says (connected to, listened on,
// made, played) and is of the kind Other. `bus`: a capture's bus (capture:FILE).
int DeviceOpen(const DeviceName& name, DeviceHandle& device, DeviceKind& kind, const capture::BusOptions& bus = {});

int DeviceApplyOption(Device& device, PortOption option, std::int32_t value);

// The count query: reports and clears the line errors. A device that has gone
// reports that once as an I/O error and from then on counts what it still holds.
int DeviceQueryStatus(Device& device, DeviceStatus& status);

// The read's own look at the bytes waiting: clears nothing and, unlike the
// count query, never ends the process over the error it meets.
int DeviceQueryWaiting(Device& device, std::uint32_t& waiting);

// Reads at most `want` bytes that the device already holds; never blocks.
int DeviceRead(Device& device, std::uint8_t* into, std::uint32_t want, std::uint32_t& got);

// Live delivery (port.h, StreamPort): queued bytes go to the sink at once,
// later ones as they arrive (POSIX: on the reader thread) or when pumped
// (Windows: DevicePump reads what is waiting; on POSIX it does nothing).
int DeviceStream(Device& device, ByteSink sink);
int DevicePump(Device& device);

// Every byte the device receives from now on also goes to the tap, as it
// arrives, whether it is queued or streamed; bytes already queued go first
// (RECORD=FILE).
int DeviceTap(Device& device, ByteSink tap);

// A printer's stream: from now on a full queue holds the sender back instead
// of dropping, where the source lets it wait (a socket, a pseudo-terminal,
// a recording); a serial line goes on dropping and counting its overflow.
// A driver's queue (a Windows COM port) is left as it is.
int DeviceHoldSender(Device& device);

// Answers the printer's status requests from now on, also those among the
// bytes already queued (ANSWER=1, status_answers.h). Only the sources that
// may be written to can; a serial port says PortErrorNotAnswerable.
int DeviceAnswer(Device& device, AnswerLanguage language = {});

// The name a source made for itself (a pseudo-terminal's /dev/pts/N);
// empty for the others, which are known by the name they were opened with.
std::string DeviceMadeName(const Device& device);

// Moves what the source did on its own since the last call into `notices`.
void DeviceTakeNotices(Device& device, std::vector<SourceNotice>& notices);

// Closes the device, reporting a failure of the close itself.
int DeviceClose(DeviceHandle device);

// The pause between two looks at an empty queue while a read waits.
void DeviceWaitPause();

// Whether a device may be there under the name: a cheap look before a retried
// open (POSIX: the path exists; elsewhere always true).
bool DeviceMayBePresent(const DeviceName& name);

// Whether a device that went away (or is not there yet) may be found under the
// name later. Not a pseudo-terminal named by its own /dev/pts entry: the
// system gives that number to the next terminal opened, anyone's, so a look
// for it would take a stranger's terminal (POSIX; elsewhere always true).
bool DeviceNameMayReturn(const DeviceName& name);

// Whether an open that failed with the OS code `error` may succeed later under
// the same name, when tried again: a device not plugged in yet, a server not up
// yet, a listening port another program frees. Not a device that another
// program holds: taking it the moment that program lets go would take it from
// the next one the user starts.
bool DeviceOpenMaySucceedLater(int error);

// What the driver made of the last line speed it refused, 0 if unknown.
std::uint32_t DeviceNearestSpeed(const Device& device);

// Whether any look at the device so far (a count, a pump, the reader) found
// it gone. Asks the device nothing, so no error condition is cleared.
bool DeviceHasGone(const Device& device);
