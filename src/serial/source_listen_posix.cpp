// listen:[ADDRESS:]PORT on POSIX: a virtual network printer or device. The
// reader thread waits on the listening socket and on the one connection it
// takes at a time; a second connection is closed at once, and one that
// sends nothing for ListenIdleLimit is closed. A connection that closes
// ends its burst, and the next connection is taken only once that burst has
// been read, so that one burst never holds the bytes of two connections.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "serial/device_posix.h"

namespace {

using Clock = std::chrono::steady_clock;

// A connection's address as the user is told it: 127.0.0.1:5000, [::1]:5000.
std::string PeerText(const sockaddr_storage& address, socklen_t length) {
    char host[NI_MAXHOST] = "?", port[NI_MAXSERV] = "?";
    ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV);
    const std::string text(host);
    return (address.ss_family == AF_INET6 ? "[" + text + "]" : text) + ":" + port;
}

class ListenSource final : public Source {
public:
    ListenSource(Fd listener, std::chrono::milliseconds idleLimit)
        : listener_(std::move(listener)), idleLimit_(idleLimit) {}
    void Read(Device& device) override;
    bool Answerable() const override { return true; }

private:
    void Accept(Device& device);
    void ReadConnection(Device& device);
    void Drop(Device& device);
    int MsUntilIdle() const;

    Fd listener_;
    Fd connection_;
    std::string peer_;
    Clock::time_point lastHeard_;
    std::chrono::milliseconds idleLimit_;
};

void ListenSource::Read(Device& device) {
    for (;;) {
        if (!connection_.Valid() && !device.WaitUntilEndedTaken()) return;
        if (!device.PauseWhileFull()) return;
        pollfd watched[3] = {{device.wakeRead.Get(), POLLIN, 0},
                             {listener_.Get(), POLLIN, 0},
                             {connection_.Valid() ? connection_.Get() : -1, POLLIN, 0}};
        if (::poll(watched, 3, connection_.Valid() ? MsUntilIdle() : -1) < 0) {
            if (errno == EINTR) continue;
            device.MarkHungUp();
            return;
        }
        if (watched[0].revents != 0) return;
        if (watched[1].revents != 0) Accept(device);
        if (connection_.Valid() && watched[2].revents != 0) ReadConnection(device);
        if (connection_.Valid() && Clock::now() >= lastHeard_ + idleLimit_) {
            device.Notice(SourceEvent::ClosedIdleConnection, peer_);
            Drop(device);
        }
    }
}

int ListenSource::MsUntilIdle() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastHeard_ + idleLimit_ - Clock::now());
    return int(std::clamp<long long>(left.count() + 1, 0, 60 * 60 * 1000));
}

void ListenSource::Accept(Device& device) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    Fd accepted(::accept4(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!accepted.Valid()) return;  // gone again before it was taken, or out of descriptors: the next one then
    std::string peer = PeerText(address, length);
    if (connection_.Valid()) {
        // One at a time: the second is closed unread.
        device.Notice(SourceEvent::RefusedSecondConnection, std::move(peer));
        return;
    }
    connection_ = std::move(accepted);
    peer_ = std::move(peer);
    lastHeard_ = Clock::now();
    device.SetAnswerFd(connection_.Get());
}

void ListenSource::ReadConnection(Device& device) {
    std::uint8_t chunk[4096];
    const ssize_t got = ::read(connection_.Get(), chunk, sizeof chunk);
    if (got > 0) {
        lastHeard_ = Clock::now();
        if (const auto pause = device.Deliver(chunk, std::size_t(got)); pause.count() > 0) device.PauseBeforeNextRead(pause);
        return;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    Drop(device);
}

// The connection is over: its burst ends here.
void ListenSource::Drop(Device& device) {
    device.SetAnswerFd(-1);
    connection_ = Fd();
    device.EndBurst();
}

}  // namespace

int OpenListenSourceWith(const SourceName& name, Device& device, std::chrono::milliseconds idleLimit) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (int rc = ::getaddrinfo(name.host.c_str(), std::to_string(name.port).c_str(), &hints, &found))
        return rc == EAI_SYSTEM ? LastErrno() : PortErrorHostUnknown;
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> address(found, ::freeaddrinfo);
    Fd listener(::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.Valid()) return LastErrno();
    // A program started again takes its port back at once, not after the
    // old connections' wait.
    const int on = 1;
    ::setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener.Get(), found->ai_addr, found->ai_addrlen) != 0) return LastErrno();
    if (::listen(listener.Get(), 4) != 0) return LastErrno();
    device.source = std::make_unique<ListenSource>(std::move(listener), idleLimit);
    return 0;
}

int OpenListenSource(const SourceName& name, Device& device) {
    return OpenListenSourceWith(name, device, ListenIdleLimit);
}
