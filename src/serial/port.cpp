// The rules of opening, counting, reading and closing, written once over the
// platform's device layer, and the port table over them.
#include "serial/port.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

#include "serial/device.h"

struct Port::State {
    DeviceHandle device;  // null once closed
    DeviceKind kind = DeviceKind::Other;
    bool gone = false;          // the device has said that no more bytes will come
    bool countedEnded = false;  // the last count was of a burst its sender ended
    BurstLoss loss;             // since the last read
    // Bytes taken from the device but not yet delivered: the oldest received.
    std::array<std::uint8_t, ReadAheadBytes> readAhead{};
    std::size_t held = 0;
};

namespace {

constexpr std::int32_t HighestPortNumber = 32767;
// How long a read waits for bytes the device should already hold.
constexpr auto ReadWaitLimit = std::chrono::seconds(1);

bool NameIsUsable(const DeviceName& name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](auto c) { return c == '*' || c == '?'; });
}

// Moves up to `want` held bytes to the end of `out` and keeps the rest at the front.
void DeliverHeld(Port::State& port, std::string& out, std::size_t want) {
    const std::size_t take = std::min(want, port.held);
    out.append(reinterpret_cast<const char*>(port.readAhead.data()), take);
    std::memmove(port.readAhead.data(), port.readAhead.data() + take, port.held - take);
    port.held -= take;
}

// Waits until the device reports bytes waiting; 0 when it gives up.
std::uint32_t WaitForInput(Port::State& port) {
    const auto deadline = std::chrono::steady_clock::now() + ReadWaitLimit;
    for (;;) {
        std::uint32_t waiting = 0;
        if (DeviceQueryWaiting(*port.device, waiting) == 0 && waiting > 0) return waiting;
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        DeviceWaitPause();
    }
}

PortOpening OpenFailure(int error) {
    PortOpening failed;
    failed.failure.error = error;
    return failed;
}

}  // namespace

// --- one port ---------------------------------------------------------------

Port::Port() : state_(std::make_unique<State>()) {}

Port::~Port() = default;  // the device handle closes what is still open

bool Port::Report(int code) {
    error_ = code;
    return code == 0;
}

bool Port::IsOpen() const { return state_->device != nullptr; }

PortOpening OpenSource(const std::string& name, const capture::BusOptions& bus) try {
    const DeviceName deviceName = ToDeviceName(name);
    if (!NameIsUsable(deviceName)) return OpenFailure(PortErrorBadName);
    // The object first, so that running out of memory touches no device.
    PortOpening opened;
    opened.port.reset(new Port());
    Port::State& port = *opened.port->state_;
    int error = DeviceOpen(deviceName, port.device, port.kind, bus);
    if (error == 0 && port.kind == DeviceKind::DiskFile) {
        DeviceClose(std::move(port.device));
        error = PortErrorDiskFile;
    }
    if (error == 0) return opened;
    port.device.reset();
    return OpenFailure(error);
} catch (const std::bad_alloc&) {
    // Only the name's conversion and the object allocate, both before any device is touched.
    return OpenFailure(PortErrorNoMemory);
}

bool Port::SetOption(PortOption option, std::int32_t value) {
    PortFailure failure{PortErrorNotOpen, false, option, value, 0};
    if (IsOpen()) {
        failure.error = DeviceApplyOption(*state_->device, option, value);
        if (failure.error == 0) return Report(0);
        failure.nearestSpeed = option == PortOption::LineSpeed ? DeviceNearestSpeed(*state_->device) : 0;
    }
    failure_ = failure;
    return Report(failure.error);
}

std::int32_t Port::QueueCount() {
    if (!IsOpen()) return Report(PortErrorNotOpen), 0;
    State& port = *state_;
    DeviceStatus status;
    const int error = DeviceQueryStatus(*port.device, status);
    port.gone = port.gone || status.gone;
    port.countedEnded = false;
    port.loss.dropped += status.dropped;
    port.loss.droppedAtLastCount = status.dropped > 0;
    port.loss.overran = port.loss.overran || (status.errors & (CE_RXOVER_FLAG | CE_OVERRUN_FLAG)) != 0;
    if (error != 0) return Report(error), 0;
    // The query has cleared the condition, so the next count is a true one.
    if (status.errors & LineErrorMask) return Report(PortErrorLineError), 0;
    Report(0);
    const std::uint64_t count = std::uint64_t(status.waiting) + port.held;
    port.countedEnded = status.ended && count > 0;
    return std::int32_t(std::min<std::uint64_t>(count, INT32_MAX));
}

bool Port::CountedBurstEnded() const { return IsOpen() && state_->countedEnded; }

BurstLoss Port::CountedLoss() const { return IsOpen() ? state_->loss : BurstLoss{}; }

std::string Port::ReadBytes(std::int32_t n) {
    if (!IsOpen()) return Report(PortErrorNotOpen), std::string();
    State& port = *state_;
    port.loss = {};
    if (n < 1) return Report(PortErrorBadCount), std::string();
    const auto want = std::size_t(n);
    std::string result;
    try {
        result.reserve(want);
    } catch (const std::bad_alloc&) {
        return Report(PortErrorBadCount), std::string();
    }
    DeliverHeld(port, result, want);
    while (result.size() < want) {
        const std::uint32_t waiting = WaitForInput(port);
        if (waiting == 0) return Report(PortErrorShortRead), result;
        const auto ask = std::uint32_t(std::min<std::size_t>(waiting, ReadAheadBytes));
        std::uint32_t got = 0;
        if (int error = DeviceRead(*port.device, port.readAhead.data(), ask, got); error != 0)
            return Report(error), std::string();
        port.held = std::min<std::size_t>(got, ReadAheadBytes);
        if (port.held == 0) return Report(PortErrorShortRead), result;
        DeliverHeld(port, result, want - result.size());
    }
    Report(0);
    return result;
}

bool Port::Stream(ByteSink sink) {
    if (!IsOpen()) return Report(PortErrorNotOpen);
    // Read-ahead bytes are older than anything the device still holds.
    if (state_->held > 0) sink.take(sink.context, state_->readAhead.data(), std::exchange(state_->held, 0));
    return Report(DeviceStream(*state_->device, sink));
}

void Port::Pump() {
    if (!IsOpen()) return void(Report(PortErrorNotOpen));
    Report(DevicePump(*state_->device));
}

bool Port::Tap(ByteSink tap) {
    if (!IsOpen()) return Report(PortErrorNotOpen);
    // Read-ahead bytes were taken from the device before the tap: they are the oldest.
    if (state_->held > 0) tap.take(tap.context, state_->readAhead.data(), state_->held);
    return Report(DeviceTap(*state_->device, tap));
}

bool Port::HoldSender() {
    if (!IsOpen()) return Report(PortErrorNotOpen);
    return Report(DeviceHoldSender(*state_->device));
}

bool Port::Answer(AnswerLanguage language) {
    if (!IsOpen()) return Report(PortErrorNotOpen);
    return Report(DeviceAnswer(*state_->device, language));
}

std::string Port::MadeName() const { return IsOpen() ? DeviceMadeName(*state_->device) : std::string(); }

std::vector<SourceNotice> Port::TakeNotices() {
    std::vector<SourceNotice> notices;
    if (IsOpen()) DeviceTakeNotices(*state_->device, notices);
    return notices;
}

bool Port::Gone() {
    if (!IsOpen() || !(state_->gone || DeviceHasGone(*state_->device))) return false;
    std::uint32_t waiting = 0;
    DeviceQueryWaiting(*state_->device, waiting);
    return waiting == 0 && state_->held == 0;
}

bool Port::Close() {
    if (!IsOpen()) return Report(0);
    // Bytes still held are discarded with the device.
    state_->held = 0;
    return Report(DeviceClose(std::move(state_->device)));
}

// --- the port table ---------------------------------------------------------

bool PortTable::Relay(const Port& port, bool ok) {
    lastError_ = port.Error();
    return ok;
}

bool PortTable::Fail(int error) {
    lastError_ = error;
    return false;
}

Port* PortTable::Find(std::int32_t number) const {
    auto it = ports_.find(number);
    return it == ports_.end() ? nullptr : it->second.get();
}

std::int32_t PortTable::AllocatePortNumber() {
    for (std::int32_t tries = 0; tries < HighestPortNumber; ++tries) {
        nextPortNumber_ = nextPortNumber_ >= HighestPortNumber ? 1 : nextPortNumber_ + 1;
        if (!Find(nextPortNumber_)) break;
    }
    lastError_ = 0;
    return nextPortNumber_;
}

bool PortTable::OpenPort(std::int32_t number, const std::string& name, const capture::BusOptions& bus) {
    PortOpening opened;
    try {
        // The name's refusal comes first, then the number's; neither touches a device.
        if (!NameIsUsable(ToDeviceName(name))) {
            opened.failure.error = PortErrorBadName;
        } else if (number < 0 || number > HighestPortNumber || Find(number)) {
            opened.failure.error = PortErrorBadNumber;
        } else {
            // The table's place first, so that running out of memory touches no device.
            const auto slot = ports_.try_emplace(number).first;
            opened = OpenSource(name, bus);
            if (opened.port) {
                slot->second = std::move(opened.port);
                lastError_ = 0;
                return true;
            }
            ports_.erase(slot);
        }
    } catch (const std::bad_alloc&) {
        opened.failure.error = PortErrorNoMemory;
    }
    lastFailure_ = opened.failure;
    return Fail(opened.failure.error);
}

bool PortTable::SetPortOption(std::int32_t number, PortOption option, std::int32_t value) {
    Port* port = Find(number);
    if (!port) {
        lastFailure_ = PortFailure{PortErrorNotOpen, false, option, value, 0};
        return Fail(PortErrorNotOpen);
    }
    const bool ok = port->SetOption(option, value);
    if (!ok) lastFailure_ = port->Failure();
    return Relay(*port, ok);
}

std::int32_t PortTable::InputQueueCount(std::int32_t number) {
    Port* port = Find(number);
    if (!port) return Fail(PortErrorNotOpen), 0;
    const std::int32_t count = port->QueueCount();
    Relay(*port, true);
    return count;
}

bool PortTable::CountedBurstEnded(std::int32_t number) const {
    const Port* port = Find(number);
    return port && port->CountedBurstEnded();
}

BurstLoss PortTable::CountedLoss(std::int32_t number) const {
    const Port* port = Find(number);
    return port ? port->CountedLoss() : BurstLoss{};
}

std::string PortTable::ReadPortBytes(std::int32_t number, std::int32_t n) {
    Port* port = Find(number);
    if (!port) return Fail(PortErrorNotOpen), std::string();
    std::string bytes = port->ReadBytes(n);
    Relay(*port, true);
    return bytes;
}

bool PortTable::StreamPort(std::int32_t number, ByteSink sink) {
    Port* port = Find(number);
    return port ? Relay(*port, port->Stream(sink)) : Fail(PortErrorNotOpen);
}

void PortTable::PumpPort(std::int32_t number) {
    Port* port = Find(number);
    if (!port) return void(Fail(PortErrorNotOpen));
    port->Pump();
    Relay(*port, true);
}

bool PortTable::TapPort(std::int32_t number, ByteSink tap) {
    Port* port = Find(number);
    return port ? Relay(*port, port->Tap(tap)) : Fail(PortErrorNotOpen);
}

bool PortTable::HoldSender(std::int32_t number) {
    Port* port = Find(number);
    return port ? Relay(*port, port->HoldSender()) : Fail(PortErrorNotOpen);
}

bool PortTable::AnswerPort(std::int32_t number, AnswerLanguage language) {
    Port* port = Find(number);
    return port ? Relay(*port, port->Answer(language)) : Fail(PortErrorNotOpen);
}

std::string PortTable::PortMadeName(std::int32_t number) const {
    const Port* port = Find(number);
    return port ? port->MadeName() : std::string();
}

std::vector<SourceNotice> PortTable::TakePortNotices(std::int32_t number) {
    Port* port = Find(number);
    return port ? port->TakeNotices() : std::vector<SourceNotice>{};
}

bool PortTable::PortGone(std::int32_t number) {
    Port* port = Find(number);
    return port && port->Gone();
}

bool PortTable::ClosePort(std::int32_t number) {
    auto it = ports_.find(number);
    if (it == ports_.end()) return lastError_ = 0, true;
    std::unique_ptr<Port> port = std::move(it->second);
    ports_.erase(it);
    return Relay(*port, port->Close());
}

bool PortTable::PortIsOpen(std::int32_t number) const { return Find(number) != nullptr; }

// --- before an open ---------------------------------------------------------

bool OpenMaySucceedLater(const PortFailure& failure) {
    if (!failure.opening) return false;
    const int never[] = {PortErrorBadName, PortErrorBadNumber, PortErrorDiskFile, PortErrorNotRecording,
                         PortErrorNotCapture};
    if (std::find(std::begin(never), std::end(never), failure.error) != std::end(never)) return false;
    return failure.error < 0 || DeviceOpenMaySucceedLater(failure.error);
}

bool PortNameMayReturn(const std::string& name) { return DeviceNameMayReturn(ToDeviceName(name)); }

bool PortMayBePresent(const std::string& name) {
    const DeviceName deviceName = ToDeviceName(name);
    return NameIsUsable(deviceName) && DeviceMayBePresent(deviceName);
}
