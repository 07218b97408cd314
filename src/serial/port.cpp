// The port table and the rules of opening, counting, reading and closing,
// written once over the platform's device layer.
#include "serial/port.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <utility>
#include <new>

#include "serial/device.h"

namespace {

struct PortRecord {
    DeviceHandle device;
    DeviceKind kind = DeviceKind::Other;
    bool gone = false;  // the device has said that no more bytes will come
    bool countedEnded = false;  // the last count was of a burst its sender ended
    BurstLoss loss;             // since the last read
    // Bytes taken from the device but not yet delivered: the oldest received.
    std::array<std::uint8_t, ReadAheadBytes> readAhead{};
    std::size_t held = 0;
};

constexpr std::int32_t HighestPortNumber = 32767;
// How long a read waits for bytes the device should already hold.
constexpr auto ReadWaitLimit = std::chrono::seconds(1);

std::map<std::int32_t, PortRecord> PortTable;
std::int32_t NextPortNumber = 0;
int lastError = 0;
PortFailure lastFailure;

// Records the outcome of an operation; returns whether it succeeded.
bool Report(int code) {
    lastError = code;
    return code == 0;
}

PortRecord* Find(std::int32_t number) {
    auto it = PortTable.find(number);
    return it == PortTable.end() ? nullptr : &it->second;
}

bool NameIsUsable(const DeviceName& name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](auto c) { return c == '*' || c == '?'; });
}

// Moves up to `want` held bytes to the end of `out` and keeps the rest at the front.
void DeliverHeld(PortRecord& port, std::string& out, std::size_t want) {
    const std::size_t take = std::min(want, port.held);
    out.append(reinterpret_cast<const char*>(port.readAhead.data()), take);
    std::memmove(port.readAhead.data(), port.readAhead.data() + take, port.held - take);
    port.held -= take;
}

// Waits until the device reports bytes waiting; 0 when it gives up.
std::uint32_t WaitForInput(PortRecord& port) {
    const auto deadline = std::chrono::steady_clock::now() + ReadWaitLimit;
    for (;;) {
        std::uint32_t waiting = 0;
        if (DeviceQueryWaiting(*port.device, waiting) == 0 && waiting > 0) return waiting;
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        DeviceWaitPause();
    }
}

// Records a failed open or setting with its details; returns false.
bool Fail(PortFailure failure) {
    lastFailure = failure;
    return Report(failure.error);
}

bool FailOpen(int error) {
    PortFailure failure;
    failure.error = error;
    return Fail(failure);
}

}  // namespace

std::int32_t AllocatePortNumber() {
    for (std::int32_t tries = 0; tries < HighestPortNumber; ++tries) {
        NextPortNumber = NextPortNumber >= HighestPortNumber ? 1 : NextPortNumber + 1;
        if (!Find(NextPortNumber)) break;
    }
    Report(0);
    return NextPortNumber;
}

bool OpenPort(std::int32_t number, const std::string& name, const capture::BusOptions& bus) try {
    const DeviceName deviceName = ToDeviceName(name);
    if (!NameIsUsable(deviceName)) return FailOpen(PortErrorBadName);
    if (number < 0 || number > HighestPortNumber || Find(number)) return FailOpen(PortErrorBadNumber);
    // The record first, so that running out of memory touches no device.
    const auto slot = PortTable.try_emplace(number).first;
    PortRecord& port = slot->second;
    int error = DeviceOpen(deviceName, port.device, port.kind, bus);
    if (error == 0 && port.kind == DeviceKind::DiskFile) {
        DeviceClose(std::move(port.device));
        error = PortErrorDiskFile;
    }
    if (error == 0) return Report(0);
    PortTable.erase(slot);
    return FailOpen(error);
} catch (const std::bad_alloc&) {
    // Only the name's conversion and the record allocate, both before any device is touched.
    return FailOpen(PortErrorNoMemory);
}

bool SetPortOption(std::int32_t number, PortOption option, std::int32_t value) {
    PortFailure failure{PortErrorNotOpen, false, option, value, 0};
    PortRecord* port = Find(number);
    if (!port) return Fail(failure);
    failure.error = DeviceApplyOption(*port->device, option, value);
    if (failure.error == 0) return Report(0);
    failure.nearestSpeed = option == PortOption::LineSpeed ? DeviceNearestSpeed(*port->device) : 0;
    return Fail(failure);
}

std::int32_t InputQueueCount(std::int32_t number) {
    PortRecord* port = Find(number);
    if (!port) return Report(PortErrorNotOpen), 0;
    DeviceStatus status;
    const int error = DeviceQueryStatus(*port->device, status);
    port->gone = port->gone || status.gone;
    port->countedEnded = false;
    port->loss.dropped += status.dropped;
    port->loss.droppedAtLastCount = status.dropped > 0;
    port->loss.overran = port->loss.overran || (status.errors & (CE_RXOVER_FLAG | CE_OVERRUN_FLAG)) != 0;
    if (error != 0) return Report(error), 0;
    // The query has cleared the condition, so the next count is a true one.
    if (status.errors & LineErrorMask) return Report(PortErrorLineError), 0;
    Report(0);
    const std::uint64_t count = std::uint64_t(status.waiting) + port->held;
    port->countedEnded = status.ended && count > 0;
    return std::int32_t(std::min<std::uint64_t>(count, INT32_MAX));
}

bool CountedBurstEnded(std::int32_t number) {
    const PortRecord* port = Find(number);
    return port && port->countedEnded;
}

BurstLoss CountedLoss(std::int32_t number) {
    const PortRecord* port = Find(number);
    return port ? port->loss : BurstLoss{};
}

std::string ReadPortBytes(std::int32_t number, std::int32_t n) {
    PortRecord* port = Find(number);
    if (!port) return Report(PortErrorNotOpen), std::string();
    port->loss = {};
    if (n < 1) return Report(PortErrorBadCount), std::string();
    const auto want = std::size_t(n);
    std::string result;
    try {
        result.reserve(want);
    } catch (const std::bad_alloc&) {
        return Report(PortErrorBadCount), std::string();
    }
    DeliverHeld(*port, result, want);
    while (result.size() < want) {
        const std::uint32_t waiting = WaitForInput(*port);
        if (waiting == 0) return Report(PortErrorShortRead), result;
        const auto ask = std::uint32_t(std::min<std::size_t>(waiting, ReadAheadBytes));
        std::uint32_t got = 0;
        if (int error = DeviceRead(*port->device, port->readAhead.data(), ask, got); error != 0)
            return Report(error), std::string();
        port->held = std::min<std::size_t>(got, ReadAheadBytes);
        if (port->held == 0) return Report(PortErrorShortRead), result;
        DeliverHeld(*port, result, want - result.size());
    }
    Report(0);
    return result;
}

bool StreamPort(std::int32_t number, ByteSink sink) {
    PortRecord* port = Find(number);
    if (!port) return Report(PortErrorNotOpen);
    // Read-ahead bytes are older than anything the device still holds.
    if (port->held > 0) sink.take(sink.context, port->readAhead.data(), std::exchange(port->held, 0));
    return Report(DeviceStream(*port->device, sink));
}

void PumpPort(std::int32_t number) {
    PortRecord* port = Find(number);
    if (!port) return void(Report(PortErrorNotOpen));
    Report(DevicePump(*port->device));
}

bool TapPort(std::int32_t number, ByteSink tap) {
    PortRecord* port = Find(number);
    if (!port) return Report(PortErrorNotOpen);
    // Read-ahead bytes were taken from the device before the tap: they are the oldest.
    if (port->held > 0) tap.take(tap.context, port->readAhead.data(), port->held);
    return Report(DeviceTap(*port->device, tap));
}

bool HoldSender(std::int32_t number) {
    PortRecord* port = Find(number);
    if (!port) return Report(PortErrorNotOpen);
    return Report(DeviceHoldSender(*port->device));
}

bool AnswerPort(std::int32_t number, AnswerLanguage language) {
    PortRecord* port = Find(number);
    if (!port) return Report(PortErrorNotOpen);
    return Report(DeviceAnswer(*port->device, language));
}

std::string PortMadeName(std::int32_t number) {
    const PortRecord* port = Find(number);
    return port ? DeviceMadeName(*port->device) : std::string();
}

std::vector<SourceNotice> TakePortNotices(std::int32_t number) {
    std::vector<SourceNotice> notices;
    if (PortRecord* port = Find(number)) DeviceTakeNotices(*port->device, notices);
    return notices;
}

bool ClosePort(std::int32_t number) {
    auto it = PortTable.find(number);
    if (it == PortTable.end()) return Report(0);
    DeviceHandle device = std::move(it->second.device);
    PortTable.erase(it);
    return Report(DeviceClose(std::move(device)));
}

bool PortIsOpen(std::int32_t number) { return Find(number) != nullptr; }

int LastPortError() { return lastError; }

PortFailure LastPortFailure() { return lastFailure; }

bool PortGone(std::int32_t number) {
    PortRecord* port = Find(number);
    if (!port || !(port->gone || DeviceHasGone(*port->device))) return false;
    std::uint32_t waiting = 0;
    DeviceQueryWaiting(*port->device, waiting);
    return waiting == 0 && port->held == 0;
}

bool OpenMaySucceedLater(const PortFailure& failure) {
    if (!failure.opening) return false;
    const int never[] = {PortErrorBadName, PortErrorBadNumber, PortErrorDiskFile, PortErrorNotRecording, PortErrorNotCapture};
    if (std::find(std::begin(never), std::end(never), failure.error) != std::end(never)) return false;
    return failure.error < 0 || DeviceOpenMaySucceedLater(failure.error);
}

bool PortMayBePresent(const std::string& name) {
    const DeviceName deviceName = ToDeviceName(name);
    return NameIsUsable(deviceName) && DeviceMayBePresent(deviceName);
}
