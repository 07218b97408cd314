// The device layer on Windows: the serial communications calls on a handle
// from CreateFileW. Every call runs through DeviceCall, which suppresses the
// system's error boxes and judges the call by its last-error code.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

#include "serial/comm_calls_win32.h"
#include "serial/comm_state_win32.h"
#include "serial/device.h"
#include "text/ansi_win32.h"

struct Device {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ByteSink sink{};                  // set by DeviceStream
    std::vector<std::uint8_t> pumped;  // DevicePump's read buffer, kept between pumps
    bool gone = false;                // a status query met a code of a removed device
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

int DeviceOpen(const DeviceName& name, DeviceHandle& device, DeviceKind& kind) {
    // The record first: running out of memory must leave no handle behind.
    DeviceHandle opened(new (std::nothrow) Device);
    if (!opened) return ERROR_NOT_ENOUGH_MEMORY;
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
    const auto index = std::size_t(option);
    return index < std::size(OptionTable) ? OptionTable[index].apply(device.handle, value) : ERROR_INVALID_PARAMETER;
}

int DeviceQueryStatus(Device& device, DeviceStatus& status) {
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
    DWORD errors = 0;
    COMSTAT comStat{};
    const DWORD code = QueryComm(device.handle, errors, comStat, OnCorruption::Report);
    waiting = code ? 0 : comStat.cbInQue;
    return int(code);
}

int DeviceRead(Device& device, std::uint8_t* into, std::uint32_t want, std::uint32_t& got) {
    DWORD read = 0;
    const DWORD code =
        DeviceCall([&] { return DeviceCalls().ReadFile(device.handle, into, want, &read, nullptr) != FALSE; });
    got = read;
    return int(code);
}

int DeviceStream(Device& device, ByteSink sink) {
    device.sink = sink;
    return DevicePump(device);
}

// Everything the driver holds, read and handed to the sink in one go.
int DevicePump(Device& device) {
    if (!device.sink.take) return 0;
    DeviceStatus status;
    if (int code = DeviceQueryStatus(device, status)) return code;
    if (status.waiting == 0) return 0;
    device.pumped.resize(status.waiting);
    std::uint32_t got = 0;
    if (int code = DeviceRead(device, device.pumped.data(), status.waiting, got)) return code;
    if (got > 0) device.sink.take(device.sink.context, device.pumped.data(), got);
    return 0;
}

int DeviceClose(DeviceHandle device) {
    if (!device) return 0;
    Device* open = device.release();
    const DWORD code =
        DeviceCall([&] { return DeviceCalls().CloseHandle(open->handle) != FALSE; }, OnCorruption::EndProcess);
    delete open;
    return int(code);
}

void DeviceWaitPause() { Sleep(1); }

// Opening is the look: CreateFileW fails at once for a port that is not there.
bool DeviceMayBePresent(const DeviceName&) { return true; }

std::uint32_t DeviceNearestSpeed(const Device&) { return 0; }  // the driver does not say

bool DeviceHasGone(const Device& device) { return device.gone; }
