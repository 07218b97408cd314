// tcp: and listen: on Windows, over Winsock: non-blocking sockets that the
// window's loop pumps. The rules are the POSIX sources' (source_tcp_posix.cpp,
// source_listen_posix.cpp): a TCP connection is read and never written to,
// and its close is the port going away; a listener takes one connection at
// a time while the others wait in the system's queue of connections,
// closes one by ListenRule's idle limits (listen_rule.h), ends a burst when
// its connection closes, and takes the next connection only once that
// burst has been read.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <windows.h>

#include <chrono>
#include <map>
#include <vector>

#include "serial/listen_rule.h"
#include "serial/source_win32.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ConnectLimitMs = 3000;
constexpr ULONG KeepIdleMs = 10000, KeepIntervalMs = 5000;
constexpr std::size_t PumpLimit = 1024 * 1024;

// Winsock for the life of the process, started by the first socket.
bool SocketsReady() {
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

class Socket {
public:
    Socket() = default;
    explicit Socket(SOCKET s) : s_(s) {}
    Socket(Socket&& other) noexcept : s_(other.s_) { other.s_ = INVALID_SOCKET; }
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            Close();
            s_ = other.s_;
            other.s_ = INVALID_SOCKET;
        }
        return *this;
    }
    ~Socket() { Close(); }
    SOCKET Get() const { return s_; }
    bool Valid() const { return s_ != INVALID_SOCKET; }
    void Close() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
        s_ = INVALID_SOCKET;
    }

private:
    SOCKET s_ = INVALID_SOCKET;
};

int NonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0 ? 0 : WSAGetLastError();
}

class Addresses {
public:
    ~Addresses() {
        if (list_) freeaddrinfo(list_);
    }
    int Resolve(const SourceName& name, int flags) {
        if (!SocketsReady()) return WSASYSNOTREADY;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = flags | AI_NUMERICSERV;
        const int rc = getaddrinfo(name.host.c_str(), std::to_string(name.port).c_str(), &hints, &list_);
        return rc == 0 ? 0 : rc == WSAHOST_NOT_FOUND ? PortErrorHostUnknown : rc;
    }
    const addrinfo* First() const { return list_; }

private:
    addrinfo* list_ = nullptr;
};

std::string PeerText(const sockaddr_storage& address, int length) {
    char host[NI_MAXHOST] = "?", port[NI_MAXSERV] = "?";
    getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, port, sizeof port,
                NI_NUMERICHOST | NI_NUMERICSERV);
    const std::string text(host);
    return (address.ss_family == AF_INET6 ? "[" + text + "]" : text) + ":" + port;
}

// Takes what a connection holds into the queue, counting it into `taken`;
// false when it has closed.
bool Drain(SOCKET s, SourceQueue& queue, std::vector<char>& chunk, std::string& answers, std::size_t& taken) {
    while (taken < PumpLimit) {
        const int got = recv(s, chunk.data(), int(chunk.size()), 0);
        if (got > 0) {
            answers += queue.Deliver(reinterpret_cast<const std::uint8_t*>(chunk.data()), std::size_t(got));
            taken += std::size_t(got);
            continue;
        }
        return got < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
    }
    return true;
}

// Starts a connection without waiting: 0 when it is made or under way.
int StartConnect(const addrinfo& address, Socket& socket) {
    socket = Socket(::socket(address.ai_family, address.ai_socktype, address.ai_protocol));
    if (!socket.Valid()) return WSAGetLastError();
    if (int rc = NonBlocking(socket.Get())) return rc;
    if (connect(socket.Get(), address.ai_addr, int(address.ai_addrlen)) == 0) return 0;
    const int rc = WSAGetLastError();
    return rc == WSAEWOULDBLOCK ? 0 : rc;
}

// 0 made, WSAEWOULDBLOCK still under way after `waitMs`, or why it failed.
int ConnectOutcome(const Socket& socket, int waitMs) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket.Get(), &writable);
    FD_SET(socket.Get(), &failed);
    timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
    const int rc = select(0, nullptr, &writable, &failed, &limit);
    if (rc == SOCKET_ERROR) return WSAGetLastError();
    if (rc == 0) return WSAEWOULDBLOCK;
    int error = 0;
    int length = sizeof error;
    getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    return FD_ISSET(socket.Get(), &failed) && error == 0 ? WSAECONNREFUSED : error;
}

void KeepAlive(SOCKET s) {
    tcp_keepalive values{1, KeepIdleMs, KeepIntervalMs};
    DWORD returned = 0;
    WSAIoctl(s, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr);
}

class TcpSource final : public WinSource {
public:
    explicit TcpSource(Socket connection) : connection_(std::move(connection)) {}
    bool Pump(SourceQueue& queue) override {
        std::string ignored;  // never answered: a server's port is never written to
        std::size_t taken = 0;
        return Drain(connection_.Get(), queue, chunk_, ignored, taken);
    }

private:
    Socket connection_;
    std::vector<char> chunk_ = std::vector<char>(64 * 1024);
};

class ListenSource final : public WinSource {
public:
    explicit ListenSource(Socket listener) : listener_(std::move(listener)) {}
    bool Pump(SourceQueue& queue) override;
    bool Answerable() const override { return true; }
    void SendAnswers(const std::string& answers) override {
        // A connection that does not read its answers does without them.
        if (connection_.Valid() && !answers.empty()) send(connection_.Get(), answers.data(), int(answers.size()), 0);
    }

private:
    void Accept(SourceQueue& queue);
    bool OthersWait() const;
    void Drop(SourceQueue& queue) {
        connection_.Close();
        rule_.Closed();
        queue.Notice(SourceEvent::ConnectionEnded, std::move(peer_));
        queue.EndBurst();
    }

    Socket listener_;
    Socket connection_;
    std::string peer_;
    ListenRule rule_;
    std::vector<char> chunk_ = std::vector<char>(64 * 1024);
};

// Whether a client waits in the queue of connections: the listening
// socket is readable, looked at without waiting.
bool ListenSource::OthersWait() const {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_.Get(), &readable);
    timeval now{0, 0};
    return select(0, &readable, nullptr, nullptr, &now) == 1;
}

void ListenSource::Accept(SourceQueue& queue) {
    // The next connection waits until the last one's burst is read; while
    // one is open the others wait in the system's queue.
    while (!connection_.Valid() && queue.EndedTaken()) {
        sockaddr_storage address{};
        int length = sizeof address;
        Socket accepted(accept(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length));
        if (!accepted.Valid()) return;
        if (NonBlocking(accepted.Get()) != 0) continue;
        connection_ = std::move(accepted);
        peer_ = PeerText(address, length);
        rule_.Opened(Clock::now());
    }
}

bool ListenSource::Pump(SourceQueue& queue) {
    Accept(queue);
    if (!connection_.Valid()) return true;
    std::string answers;
    std::size_t taken = 0;
    const bool open = Drain(connection_.Get(), queue, chunk_, answers, taken);
    SendAnswers(answers);
    if (taken > 0) rule_.Heard(Clock::now(), taken);
    if (!open) return Drop(queue), true;
    if (rule_.WatchesForOthers() && OthersWait()) rule_.OthersWait(Clock::now());
    const ListenVerdict verdict = rule_.Verdict(Clock::now());
    if (verdict == ListenVerdict::Keep) return true;
    queue.Notice(ClosingEvent(verdict), peer_);
    Drop(queue);
    return true;
}

// One connection under way per name, between the looks of the ticks.
std::map<std::string, Socket>& Pending() {
    static std::map<std::string, Socket> pending;
    return pending;
}

std::string Key(const SourceName& name) { return name.host + ":" + std::to_string(name.port); }

int ConnectNow(const SourceName& name, Socket& connection) {
    Addresses addresses;
    if (int rc = addresses.Resolve(name, 0)) return rc;
    int first = 0;
    for (const addrinfo* address = addresses.First(); address; address = address->ai_next) {
        Socket socket;
        int rc = StartConnect(*address, socket);
        if (rc == 0) rc = ConnectOutcome(socket, ConnectLimitMs);
        if (rc == 0) {
            connection = std::move(socket);
            return 0;
        }
        if (first == 0) first = rc == WSAEWOULDBLOCK ? WSAETIMEDOUT : rc;
    }
    return first != 0 ? first : PortErrorHostUnknown;
}

}  // namespace

bool TcpMayBePresent(const SourceName& name) {
    Socket& pending = Pending()[Key(name)];
    if (!pending.Valid()) {
        Addresses addresses;
        if (addresses.Resolve(name, 0) != 0 || StartConnect(*addresses.First(), pending) != 0) {
            pending.Close();
            return false;
        }
    }
    const int outcome = ConnectOutcome(pending, 0);
    if (outcome != 0 && outcome != WSAEWOULDBLOCK) pending.Close();
    return outcome == 0;
}

int OpenTcpSource(const SourceName& name, std::unique_ptr<WinSource>& source) {
    Socket connection;
    auto pending = Pending().find(Key(name));
    if (pending != Pending().end() && pending->second.Valid() && ConnectOutcome(pending->second, 0) == 0)
        connection = std::move(pending->second);
    if (pending != Pending().end()) Pending().erase(pending);
    if (!connection.Valid())
        if (int rc = ConnectNow(name, connection)) return rc;
    KeepAlive(connection.Get());
    source = std::make_unique<TcpSource>(std::move(connection));
    return 0;
}

int OpenListenSource(const SourceName& name, std::unique_ptr<WinSource>& source) {
    Addresses addresses;
    if (int rc = addresses.Resolve(name, AI_NUMERICHOST | AI_PASSIVE)) return rc;
    const addrinfo& address = *addresses.First();
    Socket listener(socket(address.ai_family, SOCK_STREAM, 0));
    if (!listener.Valid()) return WSAGetLastError();
    // Another program on the same port is refused, never shared.
    const BOOL exclusive = TRUE;
    setsockopt(listener.Get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    if (int rc = NonBlocking(listener.Get())) return rc;
    if (bind(listener.Get(), address.ai_addr, int(address.ai_addrlen)) != 0) return WSAGetLastError();
    if (listen(listener.Get(), 4) != 0) return WSAGetLastError();
    source = std::make_unique<ListenSource>(std::move(listener));
    return 0;
}
