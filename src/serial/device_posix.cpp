// The device layer on POSIX: a tty (or pipe) opened exclusively, set raw at
// once, and drained by a reader thread into an input queue of our own
// (device_posix.h says why); its line settings are device_posix_settings.cpp.
// The other sources (source_name.h) open in their own files and are drained
// into the same queue.
#include "serial/device_posix.h"

#include <asm/ioctls.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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
constexpr decltype(statfs::f_type) DevptsMagic = 0x1cd1;  // DEVPTS_SUPER_MAGIC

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
    source.reset();
}

void DeviceCloser::operator()(Device* device) const { delete device; }

DeviceName ToDeviceName(const std::string& name) { return name.substr(0, MaxNameBytes); }

namespace {

// A device node by its path: a tty, a pipe, or a disk that is refused.
int OpenDeviceNode(const DeviceName& name, DeviceHandle& opened, DeviceHandle& device, DeviceKind& kind) {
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

struct SourceOpener {
    SourceKind kind;
    int (*open)(const SourceName& name, Device& device);
};
constexpr SourceOpener SourceOpeners[] = {
    {SourceKind::Tcp, OpenTcpSource},
    {SourceKind::Listen, OpenListenSource},
    {SourceKind::Pty, OpenPtySource},
    {SourceKind::Replay, OpenReplaySource},
    {SourceKind::Capture, OpenCaptureSource},
};

// What the name stands for; a name the words would have refused is a
// device path, which then fails to open as such.
SourceName SourceOf(const DeviceName& name) {
    std::string problem;
    const auto source = ReadSourceName(name, problem);
    if (source) return *source;
    SourceName device;
    device.path = name;
    return device;
}

}  // namespace

int DeviceOpen(const DeviceName& name, DeviceHandle& device, DeviceKind& kind, const capture::BusOptions& bus) {
    // The record first: running out of memory must not leave a device open.
    DeviceHandle opened;
    try {
        opened.reset(new Device);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    SourceName source = SourceOf(name);
    source.bus = bus;
    for (const SourceOpener& opener : SourceOpeners) {
        if (opener.kind != source.kind) continue;
        if (int rc = opener.open(source, *opened)) return rc;
        if (int rc = opened->StartReader()) return rc;
        kind = DeviceKind::Other;
        device = std::move(opened);
        return 0;
    }
    return OpenDeviceNode(name, opened, device, kind);
}

// A source without a line takes the line settings without effect; the
// queue is ours on every device.
int DeviceApplyOption(Device& device, PortOption option, std::int32_t value) {
    if (device.source && option != PortOption::ReceiveBufferSize) return 0;
    return ApplyLineOption(device, option, value);
}

int DeviceQueryStatus(Device& device, DeviceStatus& status) {
    const std::uint32_t lineErrors = NewLineErrors(device);
    std::lock_guard<std::mutex> guard(device.lock);
    status.waiting = static_cast<std::uint32_t>(device.queue.Waiting());
    status.errors = device.queue.TakeErrors() | lineErrors;
    status.dropped = device.queue.TakeDropped();
    // A hang-up is an error condition like the others: reported once, and
    // cleared by the query, so that what arrived before it is still counted.
    status.gone = device.hungUp;
    status.ended = device.queue.Ended();
    if (device.hungUp && !std::exchange(device.hangUpReported, true)) status.errors |= CE_IOE_FLAG;
    return 0;
}

int DeviceQueryWaiting(Device& device, std::uint32_t& waiting) {
    std::lock_guard<std::mutex> guard(device.lock);
    waiting = static_cast<std::uint32_t>(device.queue.Waiting());
    return 0;
}

int DeviceRead(Device& device, std::uint8_t* into, std::uint32_t want, std::uint32_t& got) {
    std::lock_guard<std::mutex> guard(device.lock);
    const bool ended = device.queue.Ended();
    got = static_cast<std::uint32_t>(device.queue.Read(into, want));
    if (got > 0) device.MadeRoom();
    // The ended burst is taken: a listener may take its next connection.
    if (ended && device.queue.EndedTaken()) device.room.notify_all();
    return 0;
}

int DeviceStream(Device& device, ByteSink sink) {
    std::lock_guard<std::mutex> guard(device.lock);
    device.queue.Stream(sink);
    device.room.notify_all();
    return 0;
}

// The reader thread delivers as bytes arrive: nothing is left to pump.
int DevicePump(Device&) { return 0; }

int DeviceTap(Device& device, ByteSink tap) {
    std::lock_guard<std::mutex> guard(device.lock);
    device.queue.Tap(tap);
    return 0;
}

int DeviceAnswer(Device& device, AnswerLanguage language) {
    if (!device.source || !device.source->Answerable()) return PortErrorNotAnswerable;
    std::lock_guard<std::mutex> guard(device.lock);
    // The requests that came before are answered now, as they would have been.
    device.WriteAnswers(device.queue.Answer(language));
    return 0;
}

int DeviceHoldSender(Device& device) {
    if (!device.SenderCanWait()) return 0;
    std::lock_guard<std::mutex> guard(device.lock);
    device.queue.HoldWhenFull();
    return 0;
}

std::string DeviceMadeName(const Device& device) { return device.source ? device.source->MadeName() : ""; }

void DeviceTakeNotices(Device& device, std::vector<SourceNotice>& notices) {
    std::lock_guard<std::mutex> guard(device.lock);
    device.queue.TakeNotices(notices);
}

int DeviceClose(DeviceHandle device) {
    if (!device) return 0;
    // Our own exclusive hold ends with us; nothing else is changed.
    device->Release();
    return device->fd.Close();
}

void DeviceWaitPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

bool DeviceMayBePresent(const DeviceName& name) {
    const SourceName source = SourceOf(name);
    if (source.kind == SourceKind::Tcp) return TcpMayBePresent(source);
    if (source.kind != SourceKind::Device) return true;
    struct stat info{};
    return ::stat(name.c_str(), &info) == 0;
}

bool DeviceNameMayReturn(const DeviceName& name) {
    if (SourceOf(name).kind != SourceKind::Device) return true;
    // An entry of a devpts file system itself; a link to one is the user's
    // word that the link will lead to the device when it is back.
    const std::string::size_type slash = name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    struct statfs info{};
    return ::statfs(folder.c_str(), &info) != 0 || info.f_type != DevptsMagic;
}

bool DeviceOpenMaySucceedLater(int error) { return error != EBUSY; }

std::uint32_t DeviceNearestSpeed(const Device& device) { return device.nearestSpeed; }

bool DeviceHasGone(const Device& device) {
    std::lock_guard<std::mutex> guard(device.lock);
    return device.hungUp;
}
