// listen:[ADDRESS:]PORT on POSIX: a virtual network printer or device. The
// reader thread waits on the listening socket and on the one connection it
// takes at a time; the others wait in the system's queue of connections,
// and the connection's idle limits are ListenRule's (listen_rule.h). A
// connection that closes ends its burst, and the next connection is taken
// only once that burst has been read, so that one burst never holds the
// bytes of two connections.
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
#include "serial/listen_rule.h"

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
    ListenSource(Fd listener, ListenLimits limits) : listener_(std::move(listener)), rule_(limits) {}
    void Read(Device& device) override;
    bool Answerable() const override { return true; }

private:
    void Accept(Device& device);
    void ReadConnection(Device& device);
    void Drop(Device& device);

    Fd listener_;
    Fd connection_;
    std::string peer_;
    ListenRule rule_;
};

void ListenSource::Read(Device& device) {
    for (;;) {
        if (!connection_.Valid() && !device.WaitUntilEndedTaken()) return;
        if (!device.PauseWhileFull()) return;
        // The listener is watched while nothing is open (to take the next
        // client) and while nobody is known to wait; a client that waits
        // keeps it readable, so it is not watched again until it is taken.
        const bool watchListener = !connection_.Valid() || rule_.WatchesForOthers();
        pollfd watched[3] = {{device.wakeRead.Get(), POLLIN, 0},
                             {watchListener ? listener_.Get() : -1, POLLIN, 0},
                             {connection_.Valid() ? connection_.Get() : -1, POLLIN, 0}};
        const auto due = std::min<std::int64_t>(rule_.MsUntilDue(Clock::now()), 60 * 60 * 1000);
        if (::poll(watched, 3, int(due)) < 0) {
            if (errno == EINTR) continue;
            device.MarkHungUp();
            return;
        }
        if (watched[0].revents != 0) return;
        if (watched[1].revents != 0) {
            if (connection_.Valid())
                rule_.OthersWait(Clock::now());
            else
                Accept(device);
        }
        if (connection_.Valid() && watched[2].revents != 0) ReadConnection(device);
        const ListenVerdict verdict = rule_.Verdict(Clock::now());
        if (verdict == ListenVerdict::Keep) continue;
        device.Notice(ClosingEvent(verdict), peer_);
        Drop(device);
    }
}

void ListenSource::Accept(Device& device) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    Fd accepted(::accept4(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!accepted.Valid()) return;  // gone again before it was taken, or out of descriptors: the next one then
    connection_ = std::move(accepted);
    peer_ = PeerText(address, length);
    rule_.Opened(Clock::now());
    device.SetAnswerFd(connection_.Get());
}

void ListenSource::ReadConnection(Device& device) {
    std::uint8_t chunk[4096];
    const ssize_t got = ::read(connection_.Get(), chunk, sizeof chunk);
    if (got > 0) {
        rule_.Heard(Clock::now(), std::size_t(got));
        if (const auto pause = device.Deliver(chunk, std::size_t(got)); pause.count() > 0) device.PauseBeforeNextRead(pause);
        return;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    Drop(device);
}

// The connection is over: its burst ends here, and so does the stream it
// sent (the run ends a command it left cut there).
void ListenSource::Drop(Device& device) {
    device.SetAnswerFd(-1);
    connection_ = Fd();
    rule_.Closed();
    device.Notice(SourceEvent::ConnectionEnded, std::move(peer_));
    device.EndBurst();
}

}  // namespace

int OpenListenSourceWith(const SourceName& name, Device& device, ListenLimits limits) {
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
    device.source = std::make_unique<ListenSource>(std::move(listener), limits);
    return 0;
}

int OpenListenSource(const SourceName& name, Device& device) {
    return OpenListenSourceWith(name, device, ListenLimits{});
}
