// The device layer on Windows: the serial communications calls on a handle
// from CreateFileW. Every call runs through DeviceCall, which suppresses the
// system's error boxes and judges the call by its last-error code. The
// sources that are no COM port (source_win32.h) are pumped into a queue of
// their own instead.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "serial/comm_calls_win32.h"
#include "serial/comm_state_win32.h"
#include "serial/device.h"
#include "serial/source_win32.h"
#include "text/ansi_win32.h"

struct Device {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ByteSink sink{};                  // set by DeviceStream
    ByteSink tap{};                   // set by DeviceTap: what each read takes (RECORD)
    std::vector<std::uint8_t> pumped;  // DevicePump's read buffer, kept between pumps
    bool gone = false;                // a status query met a code of a removed device
    std::unique_ptr<WinSource> source;  // set: no COM port, but a source pumped into `queue`
    SourceQueue queue;
    bool goneReported = false;  // a source's end is reported once, as a removed port's
};

CommCalls& DeviceCalls() {
    static CommCalls calls;
    return calls;
}

namespace {

constexpr std::size_t MaxNameChars = 255;
constexpr UINT QuietErrorMode = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;  // 0x8001
// A call that reports failure without a code still has to read as failed.
constexpr DWORD UnreportedFailure = ERROR_GEN_FAILURE;

// Signs that the process's own memory is corrupted: nothing sensible can
// follow, so the process ends at once.
bool IsCorruptedMemoryCode(DWORD code) {
    return code == ERROR_ARENA_TRASHED || code == ERROR_INVALID_BLOCK || code == ERROR_BAD_ENVIRONMENT;
}

enum class OnCorruption { Report, EndProcess };

// Runs one device call with error boxes off and the last error cleared;
// returns 0 or the code the call left behind.
template <typename Call>
DWORD DeviceCall(Call call, OnCorruption onCorruption = OnCorruption::Report) {
    const UINT previousMode = SetErrorMode(QuietErrorMode);
    SetLastError(0);
    const bool reportedSuccess = call();
    DWORD code = GetLastError();
    SetErrorMode(previousMode);
    if (code == 0 && !reportedSuccess) code = UnreportedFailure;
    if (onCorruption == OnCorruption::EndProcess && IsCorruptedMemoryCode(code)) DeviceCalls().ExitProcess(255);
    return code;
}

// The codes with which a status query meets a device that has been removed
// (or whose far end has gone): nothing more will come from it.
bool IsDeviceGoneCode(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_NOT_READY:  // wine, for a terminal that has hung up
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_OPERATION_ABORTED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED: return true;
        default: return false;
    }
}

// One status query; the count's query ends the process on corrupted memory,
// the read's wait only reports.
DWORD QueryComm(HANDLE handle, DWORD& errors, COMSTAT& comStat, OnCorruption onCorruption) {
    return DeviceCall([&] { return DeviceCalls().ClearCommError(handle, &errors, &comStat) != FALSE; }, onCorruption);
}

int ReadCommState(HANDLE handle, DCB& dcb) {
    dcb = DCB{};
    dcb.DCBlength = sizeof(DCB);
    return int(DeviceCall([&] { return DeviceCalls().GetCommState(handle, &dcb) != FALSE; }, OnCorruption::EndProcess));
}

// Read the block, change only the setting's own fields, write it back.
int ChangeCommState(HANDLE handle, CommStateRule rule, std::int32_t value) {
    DCB dcb;
    if (int code = ReadCommState(handle, dcb)) return code;
    rule(dcb, value);
    return int(DeviceCall([&] { return DeviceCalls().SetCommState(handle, &dcb) != FALSE; }));
}

// Input queue as asked; the output queue stays at the size the device has now.
int SetupQueues(HANDLE handle, std::int32_t inputBytes) {
    COMMPROP properties{};
    const DWORD code = DeviceCall([&] { return DeviceCalls().GetCommProperties(handle, &properties) != FALSE; },
                                  OnCorruption::EndProcess);
    if (code) return int(code);
    return int(DeviceCall([&] {
        return DeviceCalls().SetupComm(handle, static_cast<DWORD>(inputBytes), properties.dwCurrentTxQueue) != FALSE;
    }));
}

int SetBreakState(HANDLE handle, std::int32_t value) {
    const DWORD function = value != 0 ? SETBREAK : CLRBREAK;
    return int(DeviceCall([&] { return DeviceCalls().EscapeCommFunction(handle, function) != FALSE; }));
}

int ApplyLineSpeed(HANDLE handle, std::int32_t value) { return ChangeCommState(handle, SetLineSpeedField, value); }
int ApplyStopBitCode(HANDLE handle, std::int32_t value) { return ChangeCommState(handle, SetStopBitField, value); }
int ApplyHandshakingOff(HANDLE handle, std::int32_t value) {
    return ChangeCommState(handle, ClearHandshakingFields, value);
}
int ApplyDataBits(HANDLE handle, std::int32_t value) { return ChangeCommState(handle, SetDataBitFields, value); }

struct OptionEntry {
    PortOption option;
    int (*apply)(HANDLE handle, std::int32_t value);
};

// One row per option, in the enumeration's order: a seventh option without a
// row does not compile, and no option falls through to another's call.
constexpr OptionEntry OptionTable[] = {
    {PortOption::LineSpeed, ApplyLineSpeed},     {PortOption::ReceiveBufferSize, SetupQueues},
    {PortOption::BreakState, SetBreakState},     {PortOption::StopBitCode, ApplyStopBitCode},
    {PortOption::HandshakingOff, ApplyHandshakingOff}, {PortOption::DataBits, ApplyDataBits},
};
static_assert(OneRowPerOption(OptionTable));

}  // namespace

DeviceName ToDeviceName(const std::string& name) {
    DeviceName wide = AnsiToWide(name);
    if (wide.size() > MaxNameChars) wide.resize(MaxNameChars);
    return wide;
}

// The owner's close, on the error paths: the same guard as every close.
void DeviceCloser::operator()(Device* device) const {
    if (!device) return;
    if (device->handle != INVALID_HANDLE_VALUE)
        DeviceCall([&] { return DeviceCalls().CloseHandle(device->handle) != FALSE; }, OnCorruption::EndProcess);
    delete device;
}

namespace {

struct SourceOpener {
    SourceKind kind;
    int (*open)(const SourceName& name, std::unique_ptr<WinSource>& source);
};
constexpr SourceOpener SourceOpeners[] = {
    {SourceKind::Pipe, OpenPipeSource},
    {SourceKind::Tcp, OpenTcpSource},
    {SourceKind::Listen, OpenListenSource},
    {SourceKind::Replay, OpenReplaySource},
    {SourceKind::Capture, OpenCaptureSource},
};

// What the name stands for; a name the words would have refused is a
// device name, which then fails to open as such.
SourceName SourceOf(const DeviceName& name) {
    std::string problem;
    const std::string narrow = WideToAnsi(name);
    if (auto source = ReadSourceName(narrow, problem)) return *source;
    SourceName device;
    device.path = narrow;
    return device;
}

// Takes what the source has into its queue; a source that has gone is
// marked, and reported once by the next count.
// A queue that holds its sender is not pumped while full: the sender waits.
void PumpSource(Device& device) {
    if (device.queue.Holding()) return;
    if (!device.gone && !device.source->Pump(device.queue)) device.gone = true;
}

int SourceStatus(Device& device, DeviceStatus& status) {
    PumpSource(device);
    status.waiting = std::uint32_t(device.queue.Waiting());
    status.errors = device.queue.TakeErrors();
    status.dropped = device.queue.TakeDropped();
    status.gone = device.gone;
    status.ended = device.queue.Ended();
    if (device.gone && !std::exchange(device.goneReported, true)) status.errors |= CE_IOE_FLAG;
    return 0;
}

}  // namespace

int DeviceOpen(const DeviceName& name, DeviceHandle& device, DeviceKind& kind, const capture::BusOptions& bus) {
    // The record first: running out of memory must leave no handle behind.
    DeviceHandle opened(new (std::nothrow) Device);
    if (!opened) return ERROR_NOT_ENOUGH_MEMORY;
    SourceName source = SourceOf(name);
    source.bus = bus;
    for (const SourceOpener& opener : SourceOpeners) {
        if (opener.kind != source.kind) continue;
        if (int code = opener.open(source, opened->source)) return code;
        kind = DeviceKind::Other;
        device = std::move(opened);
        return 0;
    }
    // Inheritable, as the program has always opened its port; it starts no
    // other processes, so nothing inherits it.
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE handle = INVALID_HANDLE_VALUE;
    const DWORD code = DeviceCall([&] {
        handle = DeviceCalls().CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &security, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
    if (handle == INVALID_HANDLE_VALUE) return int(code ? code : UnreportedFailure);
    opened->handle = handle;
    device = std::move(opened);
    DWORD type = FILE_TYPE_UNKNOWN;
    DeviceCall([&] {
        type = DeviceCalls().GetFileType(handle);
        return true;
    });
    kind = type == FILE_TYPE_DISK ? DeviceKind::DiskFile : DeviceKind::Other;
    return 0;
}

int DeviceApplyOption(Device& device, PortOption option, std::int32_t value) {
    // A source without a line takes the line settings without effect; its
    // queue holds QUEUE bytes like a driver's.
    if (device.source) {
        if (option == PortOption::ReceiveBufferSize) device.queue.SetCapacity(std::size_t(std::max(value, 1)));
        return 0;
    }
    const auto index = std::size_t(option);
    return index < std::size(OptionTable) ? OptionTable[index].apply(device.handle, value) : ERROR_INVALID_PARAMETER;
}

int DeviceQueryStatus(Device& device, DeviceStatus& status) {
    if (device.source) return SourceStatus(device, status);
    DWORD errors = 0;
    COMSTAT comStat{};
    const DWORD code = QueryComm(device.handle, errors, comStat, OnCorruption::EndProcess);
    status.errors = code ? 0 : errors;
    status.waiting = code ? 0 : comStat.cbInQue;
    status.gone = IsDeviceGoneCode(code);
    device.gone = device.gone || status.gone;
    return int(code);
}

int DeviceQueryWaiting(Device& device, std::uint32_t& waiting) {
    if (device.source) {
        PumpSource(device);
        waiting = std::uint32_t(device.queue.Waiting());
        return 0;
    }
    DWORD errors = 0;
    COMSTAT comStat{};
    const DWORD code = QueryComm(device.handle, errors, comStat, OnCorruption::Report);
    waiting = code ? 0 : comStat.cbInQue;
    return int(code);
}

int DeviceRead(Device& device, std::uint8_t* into, std::uint32_t want, std::uint32_t& got) {
    if (device.source) {
        got = std::uint32_t(device.queue.Read(into, want));
        return 0;
    }
    DWORD read = 0;
    const DWORD code =
        DeviceCall([&] { return DeviceCalls().ReadFile(device.handle, into, want, &read, nullptr) != FALSE; });
    got = read;
    // A port's bytes are known when they leave the driver.
    if (read > 0 && device.tap.take) device.tap.take(device.tap.context, into, read);
    return int(code);
}

int DeviceStream(Device& device, ByteSink sink) {
    if (device.source) {
        device.queue.Stream(sink);
        PumpSource(device);
        return 0;
    }
    device.sink = sink;
    return DevicePump(device);
}

// Everything the driver holds, read and handed to the sink; a source takes
// what has arrived, for the queue or the sink. While more has come by the
// time a read is done the pump reads on, so that a line faster than the
// loop's turns is taken as fast as it comes (the frame sink keeps only the
// newest frame), up to PortPumpLimit bytes a turn: the window's thread
// still gets its turn under any flood.
constexpr std::uint32_t PortPumpLimit = 1024 * 1024;

int DevicePump(Device& device) {
    if (device.source) return PumpSource(device), 0;
    if (!device.sink.take) return 0;
    for (std::uint32_t taken = 0; taken < PortPumpLimit;) {
        DeviceStatus status;
        if (int code = DeviceQueryStatus(device, status)) return code;
        if (status.waiting == 0) return 0;
        const std::uint32_t want = std::min(status.waiting, PortPumpLimit - taken);
        device.pumped.resize(want);
        std::uint32_t got = 0;
        if (int code = DeviceRead(device, device.pumped.data(), want, got)) return code;
        if (got == 0) return 0;
        device.sink.take(device.sink.context, device.pumped.data(), got);
        taken += got;
    }
    return 0;
}

int DeviceTap(Device& device, ByteSink tap) {
    if (device.source)
        device.queue.Tap(tap);
    else
        device.tap = tap;
    return 0;
}

int DeviceHoldSender(Device& device) {
    if (device.source) device.queue.HoldWhenFull();
    return 0;
}

int DeviceAnswer(Device& device, AnswerLanguage language) {
    if (!device.source || !device.source->Answerable()) return PortErrorNotAnswerable;
    device.source->SendAnswers(device.queue.Answer(language));
    return 0;
}

std::string DeviceMadeName(const Device&) { return ""; }  // no Windows source makes a name

void DeviceTakeNotices(Device& device, std::vector<SourceNotice>& notices) { device.queue.TakeNotices(notices); }

int DeviceClose(DeviceHandle device) {
    if (!device) return 0;
    if (device->source) {
        device.reset();
        return 0;
    }
    Device* open = device.release();
    const DWORD code =
        DeviceCall([&] { return DeviceCalls().CloseHandle(open->handle) != FALSE; }, OnCorruption::EndProcess);
    delete open;
    return int(code);
}

void DeviceWaitPause() { Sleep(1); }

// Opening is the look: CreateFileW fails at once for a port or pipe that is
// not there. A TCP server is looked for without waiting for it.
bool DeviceMayBePresent(const DeviceName& name) {
    const SourceName source = SourceOf(name);
    return source.kind != SourceKind::Tcp || TcpMayBePresent(source);
}

// A COM port keeps its name when it is plugged in again.
bool DeviceNameMayReturn(const DeviceName&) { return true; }

// A COM port another program has open is refused with ERROR_ACCESS_DENIED.
bool DeviceOpenMaySucceedLater(int error) { return DWORD(error) != ERROR_ACCESS_DENIED; }

std::uint32_t DeviceNearestSpeed(const Device&) { return 0; }  // the driver does not say

bool DeviceHasGone(const Device& device) { return device.gone; }
