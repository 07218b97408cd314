// The device layer on POSIX: a tty (or pipe) opened exclusively, set raw at
// once, and drained by a reader thread into an input queue of our own
// (device_posix.h says why); its line settings are device_posix_settings.cpp.
#include "serial/device_posix.h"

#include <asm/ioctls.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t MaxNameBytes = 255;

// Exclusive access: flock stops every process that asks for it, root
// included; TIOCEXCL stops later opens by processes that do not ask.
int TakeExclusive(Device& device) {
    const int fd = device.fd.Get();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : LastErrno();
    if (::ioctl(fd, TIOCEXCL) == 0) {
        device.exclusive = true;
        return 0;
    }
    return errno == ENOTTY || errno == EINVAL ? 0 : LastErrno();
}

// Counts the line errors since the last look, where the driver counts them.
std::uint32_t NewLineErrors(Device& device) {
    LineCounters now;
    if (!ReadLineCounters(device.fd.Get(), now)) return 0;
    const LineCounters before = device.counters;
    const bool known = std::exchange(device.countersKnown, true);
    device.counters = now;
    if (!known) return 0;
    std::uint32_t errors = 0;
    if (now.frame != before.frame) errors |= CE_FRAME_FLAG;
    if (now.overrun != before.overrun) errors |= CE_OVERRUN_FLAG;
    if (now.parity != before.parity) errors |= CE_RXPARITY_FLAG;
    if (now.brk != before.brk) errors |= CE_BREAK_FLAG;
    return errors;
}

}  // namespace

int Fd::Close() {
    if (fd_ < 0) return 0;
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
}

void Fd::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int LastErrno() { return errno != 0 ? errno : EIO; }

void Device::Release() {
    StopReader();
    if (exclusive && fd.Valid()) ::ioctl(fd.Get(), TIOCNXCL);
    exclusive = false;
}

void DeviceCloser::operator()(Device* device) const { delete device; }

DeviceName ToDeviceName(const std::string& name) { return name.substr(0, MaxNameBytes); }

int DeviceOpen(const DeviceName& name, DeviceHandle& device, DeviceKind& kind) {
    // The record first: running out of memory must not leave a device open.
    DeviceHandle opened;
    try {
        opened.reset(new Device);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    opened->fd = Fd(::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!opened->fd.Valid()) return LastErrno();
    struct stat info{};
    if (::fstat(opened->fd.Get(), &info) != 0) return LastErrno();
    if (S_ISDIR(info.st_mode)) return EISDIR;
    // A disk is no port, whether a file or a whole block device.
    kind = S_ISREG(info.st_mode) || S_ISBLK(info.st_mode) ? DeviceKind::DiskFile : DeviceKind::Other;
    if (kind == DeviceKind::Other) {
        if (int rc = TakeExclusive(*opened)) return rc;
        if (int rc = MakeRawAtOpen(opened->fd.Get())) return rc;
        if (int rc = opened->StartReader()) return rc;
        opened->countersKnown = ReadLineCounters(opened->fd.Get(), opened->counters);
    }
    device = std::move(opened);
    return 0;
}

int DeviceApplyOption(Device& device, PortOption option, std::int32_t value) {
    return ApplyLineOption(device, option, value);
}

int DeviceQueryStatus(Device& device, DeviceStatus& status) {
    const std::uint32_t lineErrors = NewLineErrors(device);
    std::lock_guard<std::mutex> guard(device.lock);
    status.waiting = static_cast<std::uint32_t>(device.queue.size());
    status.errors = std::exchange(device.errors, 0) | lineErrors;
    // A hang-up is an error condition like the others: reported once, and
    // cleared by the query, so that what arrived before it is still counted.
    status.gone = device.hungUp;
    if (device.hungUp && !std::exchange(device.hangUpReported, true)) status.errors |= CE_IOE_FLAG;
    return 0;
}

int DeviceQueryWaiting(Device& device, std::uint32_t& waiting) {
    std::lock_guard<std::mutex> guard(device.lock);
    waiting = static_cast<std::uint32_t>(device.queue.size());
    return 0;
}

int DeviceRead(Device& device, std::uint8_t* into, std::uint32_t want, std::uint32_t& got) {
    std::lock_guard<std::mutex> guard(device.lock);
    got = static_cast<std::uint32_t>(std::min<std::size_t>(want, device.queue.size()));
    std::copy_n(device.queue.begin(), got, into);
    device.queue.erase(device.queue.begin(), device.queue.begin() + got);
    if (got > 0) device.MadeRoom();
    return 0;
}

int DeviceStream(Device& device, ByteSink sink) {
    std::lock_guard<std::mutex> guard(device.lock);
    if (!device.queue.empty() && sink.take) {
        const std::vector<std::uint8_t> queued(device.queue.begin(), device.queue.end());
        sink.take(sink.context, queued.data(), queued.size());
        device.queue.clear();
    }
    device.sink = sink;
    return 0;
}

// The reader thread delivers as bytes arrive: nothing is left to pump.
int DevicePump(Device&) { return 0; }

int DeviceClose(DeviceHandle device) {
    if (!device) return 0;
    // Our own exclusive hold ends with us; nothing else is changed.
    device->Release();
    return device->fd.Close();
}

void DeviceWaitPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

bool DeviceMayBePresent(const DeviceName& name) {
    struct stat info{};
    return ::stat(name.c_str(), &info) == 0;
}

std::uint32_t DeviceNearestSpeed(const Device& device) { return device.nearestSpeed; }

bool DeviceHasGone(const Device& device) {
    std::lock_guard<std::mutex> guard(device.lock);
    return device.hungUp;
}
