#include "line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// How often the waits look at the stop flag and for a reader.
constexpr int PollSliceMs = 50;

struct Speed {
    long baud;
    speed_t code;
};
constexpr Speed Speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

const Speed* FindSpeed(long baud) {
    const auto found = std::find_if(std::begin(Speeds), std::end(Speeds), [&](const Speed& s) { return s.baud == baud; });
    return found == std::end(Speeds) ? nullptr : found;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting a failure the destructor would swallow.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

std::string Failure(const std::string& name, const char* what) {
    return name + ": " + what + ": " + std::strerror(errno);
}

bool Fail(std::string& error, std::string reason) {
    error = std::move(reason);
    return false;
}

// Raw 8N1 without handshaking: every byte goes out as it is.
bool SetRaw(int fd, const Speed* speed) {
    termios line{};
    if (::tcgetattr(fd, &line) != 0) return false;
    ::cfmakeraw(&line);
    line.c_cflag |= CLOCAL | CREAD;
    line.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
    if (speed && (::cfsetispeed(&line, speed->code) != 0 || ::cfsetospeed(&line, speed->code) != 0)) return false;
    return ::tcsetattr(fd, TCSANOW, &line) == 0;
}

bool WriteBlocking(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR && !StopRequested()) continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(wrote));
    }
    return true;
}

void OnStopSignal(int) { StopRequested() = true; }

}  // namespace

std::atomic<bool>& StopRequested() {
    static std::atomic<bool> stop{false};
    return stop;
}

void StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

bool IsKnownSpeed(long baud) { return FindSpeed(baud) != nullptr; }

bool SendToPort(const std::string& path, long baud, std::string_view burst, std::string& error) {
    Fd port(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK));
    if (port.get() < 0) return Fail(error, Failure(path, "cannot open"));
    struct stat info {};
    if (::fstat(port.get(), &info) == 0 && S_ISREG(info.st_mode)) return Fail(error, path + ": is a file, not a port");
    const bool terminal = ::isatty(port.get());
    if (terminal && !SetRaw(port.get(), FindSpeed(baud))) return Fail(error, Failure(path, "cannot set the line"));
    // Opened non-blocking so that a modem line cannot hold up the open; the
    // write itself may wait for the line.
    ::fcntl(port.get(), F_SETFL, ::fcntl(port.get(), F_GETFL) & ~O_NONBLOCK);
    if (!WriteBlocking(port.get(), burst)) return Fail(error, Failure(path, "cannot write"));
    if (terminal && ::tcdrain(port.get()) != 0) return Fail(error, Failure(path, "cannot send"));
    if (port.Close() != 0) return Fail(error, Failure(path, "cannot close"));
    return true;
}

LineWriter::~LineWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool LineWriter::Open(const std::string& path, long baud, std::string& error) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return Fail(error, Failure(path, "cannot open"));
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) return Fail(error, path + ": is a file, not a port");
    if (::isatty(fd_) && !SetRaw(fd_, FindSpeed(baud))) return Fail(error, Failure(path, "cannot set the line"));
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool LineWriter::Write(std::string_view bytes, std::string& error) {
    return WriteBlocking(fd_, bytes) || Fail(error, Failure(path_, "cannot write"));
}

PseudoTerminal::~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
}

bool PseudoTerminal::Open(std::string& error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0) return Fail(error, Failure("/dev/ptmx", "cannot create a pseudo-terminal"));
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || !::ptsname(master_))
        return Fail(error, Failure("/dev/ptmx", "cannot unlock the pseudo-terminal"));
    path_ = ::ptsname(master_);
    // Open our side once to make it raw; closing it again arms the hang-up
    // that the master reports for as long as no reader has it open.
    Fd slave(::open(path_.c_str(), O_RDWR | O_NOCTTY));
    if (slave.get() < 0 || !SetRaw(slave.get(), nullptr)) return Fail(error, Failure(path_, "cannot set the line"));
    return true;
}

bool PseudoTerminal::ReaderPresent() {
    pollfd entry{master_, POLLIN, 0};
    return ::poll(&entry, 1, 0) >= 0 && !(entry.revents & POLLHUP);
}

bool PseudoTerminal::WaitForReader() {
    while (!StopRequested()) {
        if (ReaderPresent()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(PollSliceMs));
    }
    return false;
}

PseudoTerminal::Wait PseudoTerminal::WaitWhileOpen(long long milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!StopRequested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (milliseconds >= 0 && left.count() <= 0) return Wait::Timeout;
        const long long slice = milliseconds < 0 ? PollSliceMs : std::min<long long>(PollSliceMs, left.count());
        pollfd entry{master_, POLLIN, 0};
        if (::poll(&entry, 1, int(slice)) < 0 && errno != EINTR) return Wait::Hangup;
        if (entry.revents & POLLHUP) return Wait::Hangup;
        if (entry.revents & POLLIN) {
            // Whatever the reader writes is not ours to keep.
            char discard[256];
            while (::read(master_, discard, sizeof discard) > 0) {
            }
        }
    }
    return Wait::Stopped;
}

bool PseudoTerminal::Write(std::string_view burst, std::string& error) {
    while (!burst.empty()) {
        if (StopRequested()) return Fail(error, path_ + ": stopped");
        const ssize_t wrote = ::write(master_, burst.data(), burst.size());
        if (wrote > 0) {
            burst.remove_prefix(std::size_t(wrote));
            continue;
        }
        if (wrote < 0 && errno != EAGAIN && errno != EINTR) return Fail(error, Failure(path_, "cannot write"));
        // Full: wait until the reader has taken some, or has gone.
        pollfd entry{master_, POLLOUT, 0};
        ::poll(&entry, 1, PollSliceMs);
        if (entry.revents & POLLHUP) return Fail(error, path_ + ": the reader closed it during the send");
    }
    return true;
}
