#include "fake_device.h"

#include <algorithm>
#include <utility>
#include <chrono>
#include <thread>
#include <map>
#include <memory>
#include <vector>

struct Device {
    FakeDevice* fake;
};

namespace {
std::map<std::string, std::unique_ptr<FakeDevice>> devices;
std::vector<std::string> log;

std::string Narrow(const DeviceName& name) { return std::string(name.begin(), name.end()); }
}  // namespace

FakeDevice& FakeDeviceNamed(const std::string& name) {
    auto& slot = devices[name];
    if (!slot) slot = std::make_unique<FakeDevice>();
    return *slot;
}

void ResetFakeDevices() {
    // A port a test left open still points at its fake until its owner (a
    // fixture's or a run's port table) goes: the fakes are kept, never
    // reused, and never freed.
    static auto* retired = new std::vector<std::unique_ptr<FakeDevice>>;
    for (auto& entry : devices) retired->push_back(std::move(entry.second));
    devices.clear();
    log.clear();
}

std::vector<std::string>& FakeDeviceLog() { return log; }

DeviceName ToDeviceName(const std::string& name) {
    const std::string cut = name.substr(0, std::min<std::size_t>(name.size(), 255));
    return DeviceName(cut.begin(), cut.end());
}

void DeviceCloser::operator()(Device* device) const {
    if (device) {
        device->fake->open = false;
        device->fake->tap = ByteSink{};
        device->fake->answering = false;
    }
    delete device;
}

int DeviceOpen(const DeviceName& name, DeviceHandle& device, DeviceKind& kind, const capture::BusOptions&) {
    FakeDevice& fake = FakeDeviceNamed(Narrow(name));
    log.push_back("open " + Narrow(name));
    ++fake.opens;
    if (fake.openError != 0) return fake.openError;
    if (fake.open) return 16;  // busy: held by another opener
    fake.open = true;
    fake.gone = false;
    fake.goneReported = false;
    kind = fake.kind;
    device.reset(new Device{&fake});
    return 0;
}

int DeviceApplyOption(Device& device, PortOption option, std::int32_t value) {
    log.push_back("option " + std::to_string(int(option)) + "=" + std::to_string(value));
    if (device.fake->optionFails && device.fake->failingOption == option) return 22;
    device.fake->applied.emplace_back(option, value);
    return 0;
}

int DeviceQueryStatus(Device& device, DeviceStatus& status) {
    FakeDevice& fake = *device.fake;
    status.gone = fake.gone;
    if (fake.queryFails) return 5;
    status.errors = fake.pendingErrors;
    fake.pendingErrors = 0;
    status.dropped = std::exchange(fake.pendingDropped, 0);
    if (fake.gone && !fake.goneReported) {
        fake.goneReported = true;
        status.errors |= CE_IOE_FLAG;
    }
    status.waiting = std::uint32_t(fake.queue.size());
    status.ended = fake.ended && !fake.queue.empty();
    return 0;
}

int DeviceQueryWaiting(Device& device, std::uint32_t& waiting) {
    waiting = device.fake->queryFails ? 0 : std::uint32_t(device.fake->queue.size());
    return device.fake->queryFails ? 5 : 0;
}

int DeviceRead(Device& device, std::uint8_t* into, std::uint32_t want, std::uint32_t& got) {
    FakeDevice& fake = *device.fake;
    fake.readRequests.push_back(want);
    got = 0;
    if (fake.readFails) return 5;
    if (fake.readGivesNothing) return 0;
    // Like a driver, a read may take more than was counted when more arrived.
    const auto take = std::min<std::size_t>(fake.queue.size(), want);
    std::copy_n(fake.queue.begin(), take, into);
    fake.queue.erase(fake.queue.begin(), fake.queue.begin() + std::ptrdiff_t(take));
    got = std::uint32_t(take);
    if (fake.queue.empty()) fake.ended = false;
    return 0;
}

// As on Windows: what is queued goes to the sink when pumped.
int DevicePump(Device& device) {
    FakeDevice& fake = *device.fake;
    if (!fake.sink.take || fake.queue.empty()) return 0;
    const std::vector<std::uint8_t> bytes(fake.queue.begin(), fake.queue.end());
    fake.queue.clear();
    fake.sink.take(fake.sink.context, bytes.data(), bytes.size());
    return 0;
}

int DeviceStream(Device& device, ByteSink sink) {
    log.push_back("stream");
    if (device.fake->streamFails) return 31;
    device.fake->sink = sink;
    return DevicePump(device);
}

int DeviceTap(Device& device, ByteSink tap) {
    FakeDevice& fake = *device.fake;
    log.push_back("tap");
    if (!fake.queue.empty()) {
        const std::vector<std::uint8_t> bytes(fake.queue.begin(), fake.queue.end());
        tap.take(tap.context, bytes.data(), bytes.size());
    }
    fake.tap = tap;
    return 0;
}

int DeviceHoldSender(Device& device) {
    device.fake->holdsSender = true;
    return 0;
}

int DeviceAnswer(Device& device, AnswerLanguage) {
    log.push_back("answer");
    if (!device.fake->answerable) return PortErrorNotAnswerable;
    device.fake->answering = true;
    return 0;
}

std::string DeviceMadeName(const Device& device) { return device.fake->madeName; }

void DeviceTakeNotices(Device& device, std::vector<SourceNotice>& notices) {
    for (SourceNotice& notice : device.fake->notices) notices.push_back(std::move(notice));
    device.fake->notices.clear();
}

int DeviceClose(DeviceHandle device) {
    FakeDevice& fake = *device->fake;
    log.push_back("close");
    ++fake.closes;
    device.reset();
    return fake.closeError;
}

void DeviceWaitPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

bool DeviceOpenMaySucceedLater(int error) { return error != 16; }  // held by another opener

bool DeviceNameMayReturn(const DeviceName& name) { return FakeDeviceNamed(Narrow(name)).nameMayReturn; }

bool DeviceMayBePresent(const DeviceName& name) {
    FakeDevice& fake = FakeDeviceNamed(Narrow(name));
    ++fake.presenceLooks;
    return fake.present;
}

std::uint32_t DeviceNearestSpeed(const Device&) { return 0; }

bool DeviceHasGone(const Device& device) { return device.fake->gone; }
