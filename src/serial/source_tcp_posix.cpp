// tcp:HOST:PORT on POSIX: a TCP connection to a server (a serial bridge),
// read as a stream like a tty and never written to. The server closing it
// is the port going away; each tick then starts a new connection without
// waiting for it (TcpMayBePresent), so that a host that does not answer
// never holds the window up.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>

#include "serial/device_posix.h"

namespace {

// How long the open at start waits for each address of the host.
constexpr int ConnectLimitMs = 3000;
// A bridge that vanishes without closing (power off, Wi-Fi gone) is found
// by the kernel's keepalive probes, which carry no data: after 10 s of
// silence, a probe every 5 s, 3 unanswered.
constexpr int KeepIdleS = 10, KeepIntervalS = 5, KeepCount = 3;

class TcpSource final : public Source {};  // reads the connection as a stream

class Addresses {
public:
    ~Addresses() {
        if (list_) ::freeaddrinfo(list_);
    }
    int Resolve(const SourceName& name) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        const int rc = ::getaddrinfo(name.host.c_str(), std::to_string(name.port).c_str(), &hints, &list_);
        if (rc == 0) return 0;
        if (rc == EAI_SYSTEM) return LastErrno();
        return rc == EAI_MEMORY ? ENOMEM : PortErrorHostUnknown;
    }
    const addrinfo* First() const { return list_; }

private:
    addrinfo* list_ = nullptr;
};

void KeepAlive(int fd) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KeepIdleS, sizeof KeepIdleS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepIntervalS, sizeof KeepIntervalS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepCount, sizeof KeepCount);
}

// Starts a connection without waiting: 0 when it is made or under way.
int StartConnect(const addrinfo& address, Fd& socket) {
    socket = Fd(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
    if (!socket.Valid()) return LastErrno();
    if (::connect(socket.Get(), address.ai_addr, address.ai_addrlen) == 0 || errno == EINPROGRESS) return 0;
    return LastErrno();
}

// Whether a started connection is made: 0 made, EINPROGRESS still under
// way after `waitMs`, or why it failed.
int ConnectOutcome(const Fd& socket, int waitMs) {
    pollfd watched{socket.Get(), POLLOUT, 0};
    int rc;
    while ((rc = ::poll(&watched, 1, waitMs)) < 0 && errno == EINTR) {
    }
    if (rc < 0) return LastErrno();
    if (rc == 0) return EINPROGRESS;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return LastErrno();
    return error;
}

// One connection under way per name, between the looks of the ticks.
std::map<std::string, Fd>& Pending() {
    static std::map<std::string, Fd> pending;
    return pending;
}

std::string Key(const SourceName& name) { return name.host + ":" + std::to_string(name.port); }

// The open at start: each address in turn, each given ConnectLimitMs.
int ConnectNow(const SourceName& name, Fd& connection) {
    Addresses addresses;
    if (int rc = addresses.Resolve(name)) return rc;
    int first = 0;
    for (const addrinfo* address = addresses.First(); address; address = address->ai_next) {
        Fd socket;
        int rc = StartConnect(*address, socket);
        if (rc == 0) rc = ConnectOutcome(socket, ConnectLimitMs);
        if (rc == 0) {
            connection = std::move(socket);
            return 0;
        }
        if (first == 0) first = rc == EINPROGRESS ? ETIMEDOUT : rc;
    }
    return first != 0 ? first : PortErrorHostUnknown;
}

}  // namespace

bool TcpMayBePresent(const SourceName& name) {
    Fd& pending = Pending()[Key(name)];
    if (!pending.Valid()) {
        Addresses addresses;
        // The first address only; the next tick starts over.
        if (addresses.Resolve(name) != 0 || StartConnect(*addresses.First(), pending) != 0) {
            pending = Fd();
            return false;
        }
    }
    const int outcome = ConnectOutcome(pending, 0);
    if (outcome != 0 && outcome != EINPROGRESS) pending = Fd();
    return outcome == 0;
}

int OpenTcpSource(const SourceName& name, Device& device) {
    auto pending = Pending().find(Key(name));
    Fd connection;
    if (pending != Pending().end() && pending->second.Valid() && ConnectOutcome(pending->second, 0) == 0)
        connection = std::move(pending->second);
    if (pending != Pending().end()) Pending().erase(pending);
    if (!connection.Valid())
        if (int rc = ConnectNow(name, connection)) return rc;
    KeepAlive(connection.Get());
    device.fd = std::move(connection);
    device.source = std::make_unique<TcpSource>();
    return 0;
}
