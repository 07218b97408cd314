// The POSIX sources that are no device node, on loopback and on
// pseudo-terminals of their own: the test plays the server, the clients and
// the emulator, and looks at the device through the device layer's calls.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "serial/device.h"
#include "serial/device_posix.h"
#include "serial/recording.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <typename Condition>
bool WaitFor(Condition done, std::chrono::milliseconds limit = 3000ms) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

DeviceStatus Query(Device& device) {
    DeviceStatus status;
    EXPECT_EQ(DeviceQueryStatus(device, status), 0);
    return status;
}

std::uint32_t Waiting(Device& device) {
    std::uint32_t waiting = 0;
    DeviceQueryWaiting(device, waiting);
    return waiting;
}

std::string ReadAll(Device& device) {
    std::string bytes(Waiting(device), '\0');
    std::uint32_t got = 0;
    EXPECT_EQ(DeviceRead(device, reinterpret_cast<std::uint8_t*>(bytes.data()), std::uint32_t(bytes.size()), got), 0);
    bytes.resize(got);
    return bytes;
}

// A descriptor of the test's own that closes itself.
struct Socket {
    explicit Socket(int descriptor = -1) : fd(descriptor) {}
    Socket(Socket&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    ~Socket() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fd;
};

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::uint16_t PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A loopback server of the test's own, on a port the kernel picks.
Socket Server(std::uint16_t port = 0) {
    Socket server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(server.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = Loopback(port);
    if (::bind(server.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(server.fd, 4) != 0)
        server.Close();
    return server;
}

Socket Connect(std::uint16_t port) {
    Socket client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = Loopback(port);
    EXPECT_EQ(::connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    return client;
}

void Send(int fd, const std::string& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

// What arrives on fd within `limit` (less when the other side closes).
std::string Received(int fd, std::chrono::milliseconds limit) {
    std::string got;
    const auto until = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd watched{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&watched, 1, int(left)) <= 0) return got;
        char chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return got;
        got.append(chunk, std::size_t(n));
    }
}

// Whether the other side has closed the connection, within `limit`.
bool ClosedByPeer(int fd, std::chrono::milliseconds limit = 3000ms) {
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, int(limit.count())) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// ------------------------------------------------------------------- tcp

TEST(TcpSource, BytesArriveNothingIsSentAndTheServersCloseIsAHangUp) {
    Socket server = Server();
    ASSERT_GE(server.fd, 0);
    const std::string name = "tcp:127.0.0.1:" + std::to_string(PortOf(server.fd));
    DeviceHandle device;
    DeviceKind kind{};
    ASSERT_EQ(DeviceOpen(name, device, kind), 0);
    Socket connection(::accept(server.fd, nullptr, nullptr));
    ASSERT_GE(connection.fd, 0);
    for (PortOption option : {PortOption::LineSpeed, PortOption::BreakState, PortOption::StopBitCode,
                              PortOption::HandshakingOff, PortOption::DataBits})
        EXPECT_EQ(DeviceApplyOption(*device, option, 7), 0) << "no line: every setting is taken without effect";
    ASSERT_EQ(DeviceApplyOption(*device, PortOption::ReceiveBufferSize, 20000), 0);
    const std::string burst = std::string("\x1b@\x00\xff\r\n", 6) + std::string(5000, 'x');
    Send(connection.fd, burst);
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == burst.size(); }));
    EXPECT_EQ(ReadAll(*device), burst);
    EXPECT_EQ(Received(connection.fd, 200ms), "") << "nothing is ever sent to the server";
    EXPECT_FALSE(DeviceHasGone(*device));
    connection.Close();
    ASSERT_TRUE(WaitFor([&] { return DeviceHasGone(*device); }));
    const DeviceStatus status = Query(*device);
    EXPECT_TRUE(status.gone);
    EXPECT_NE(status.errors & CE_IOE_FLAG, 0u) << "reported once, as a port that went away";
    EXPECT_EQ(DeviceClose(std::move(device)), 0);
}

TEST(TcpSource, AServerThatIsNotThereAtStartIsRefusedWithTheReason) {
    std::uint16_t port;
    {
        Socket probe = Server();
        port = PortOf(probe.fd);
    }  // nothing listens there now
    DeviceHandle device;
    DeviceKind kind{};
    EXPECT_EQ(DeviceOpen("tcp:127.0.0.1:" + std::to_string(port), device, kind), ECONNREFUSED);
    EXPECT_FALSE(device);
    EXPECT_NE(DeviceOpen("tcp:no-such-host.invalid:9100", device, kind), 0);
}

// Each tick's look starts a connection and never waits for it; once one is
// made, the open takes that one, so the server sees exactly one.
TEST(TcpSource, TheLookConnectsWithoutWaitingAndTheOpenTakesThatConnection) {
    std::uint16_t port;
    {
        Socket probe = Server();
        port = PortOf(probe.fd);
    }
    const std::string name = "tcp:127.0.0.1:" + std::to_string(port);
    for (int look = 0; look < 3; ++look) EXPECT_FALSE(DeviceMayBePresent(name)) << "nothing listens yet";
    Socket server = Server(port);
    ASSERT_GE(server.fd, 0) << "the port was taken meanwhile";
    ASSERT_TRUE(WaitFor([&] { return DeviceMayBePresent(name); }));
    DeviceHandle device;
    DeviceKind kind{};
    ASSERT_EQ(DeviceOpen(name, device, kind), 0);
    Socket first(::accept(server.fd, nullptr, nullptr));
    ASSERT_GE(first.fd, 0);
    Send(first.fd, "back");
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == 4; }));
    pollfd another{server.fd, POLLIN, 0};
    EXPECT_EQ(::poll(&another, 1, 200), 0) << "one connection, not one for the look and one for the open";
}

// ---------------------------------------------------------------- listen

// Opens a listener on a free loopback port; the port is picked by the
// kernel for a socket of the test's, which is closed just before.
std::uint16_t OpenListener(DeviceHandle& device, ListenLimits limits = {}, const char* address = "127.0.0.1") {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::uint16_t port;
        {
            Socket probe = Server();
            port = PortOf(probe.fd);
        }
        device.reset(new Device);
        SourceName name;
        name.kind = SourceKind::Listen;
        name.host = address;
        name.port = port;
        const int rc = OpenListenSourceWith(name, *device, limits);
        if (rc == EADDRINUSE) continue;  // another program took it in between: another port
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(device->StartReader(), 0);
        return port;
    }
    ADD_FAILURE() << "no free port";
    return 0;
}

std::vector<SourceNotice> Notices(Device& device) {
    std::vector<SourceNotice> notices;
    DeviceTakeNotices(device, notices);
    return notices;
}

TEST(ListenSource, OneConnectionAtATimeAndItsCloseEndsItsBurst) {
    DeviceHandle device;
    const std::uint16_t port = OpenListener(device);
    Socket first = Connect(port);
    const std::uint16_t firstPort = PortOf(first.fd);
    Send(first.fd, "first");
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == 5; }));
    EXPECT_FALSE(Query(*device).ended) << "still open: the burst goes on";
    // A second client waits in the queue of connections, unread, while the
    // first is served; it is neither closed nor mixed into the first's burst.
    Socket second = Connect(port);
    const std::uint16_t secondPort = PortOf(second.fd);
    Send(second.fd, "second");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Received(second.fd, 0ms), "");
    EXPECT_FALSE(ClosedByPeer(second.fd, 0ms)) << "a client that waits is not turned away";
    EXPECT_EQ(Waiting(*device), 5u);
    first.Close();
    ASSERT_TRUE(WaitFor([&] { return Query(*device).ended; }));
    // The next connection is taken only once the ended burst is read, so
    // that one burst never holds two connections' bytes.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Waiting(*device), 5u);
    EXPECT_EQ(ReadAll(*device), "first");
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == 6; }));
    EXPECT_FALSE(Query(*device).ended);
    EXPECT_EQ(ReadAll(*device), "second");
    second.Close();
    ASSERT_TRUE(WaitFor([&] { return Query(*device).ended || Waiting(*device) == 0; }));
    // Each end is said with its place in the bytes taken: after the 5 of
    // the first, after the 11 of both.
    std::vector<SourceNotice> notices;
    ASSERT_TRUE(WaitFor([&] {
        for (SourceNotice& n : Notices(*device)) notices.push_back(n);
        return notices.size() >= 2;
    }));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].event, SourceEvent::ConnectionEnded);
    EXPECT_EQ(notices[0].peer, "127.0.0.1:" + std::to_string(firstPort));
    EXPECT_EQ(notices[0].at, 5u);
    EXPECT_EQ(notices[1].event, SourceEvent::ConnectionEnded);
    EXPECT_EQ(notices[1].peer, "127.0.0.1:" + std::to_string(secondPort));
    EXPECT_EQ(notices[1].at, 11u);
    EXPECT_FALSE(DeviceHasGone(*device)) << "a listener is never lost";
}

// Alone, a quiet connection keeps the long limit; once another client
// waits, one that has sent nothing for the short limit is closed and the
// waiting one is served.
TEST(ListenSource, WhileAnotherClientWaitsAQuietConnectionIsClosedAfterTheShortLimit) {
    DeviceHandle device;
    const std::uint16_t port = OpenListener(device, ListenLimits{600000ms, 300ms});
    Socket first = Connect(port);
    const std::uint16_t firstPort = PortOf(first.fd);
    Send(first.fd, "x");
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == 1; }));
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(ClosedByPeer(first.fd, 0ms)) << "alone, past the short limit, it stays";
    EXPECT_EQ(ReadAll(*device), "x");
    Socket second = Connect(port);
    Send(second.fd, "next job");
    EXPECT_TRUE(ClosedByPeer(first.fd)) << "quiet while another waits: closed";
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == 8; }));
    EXPECT_EQ(ReadAll(*device), "next job");
    std::vector<SourceNotice> notices;
    ASSERT_TRUE(WaitFor([&] {
        for (SourceNotice& n : Notices(*device)) notices.push_back(n);
        return notices.size() >= 2;
    }));
    EXPECT_EQ(notices[0].event, SourceEvent::ClosedForWaitingClient);
    EXPECT_EQ(notices[0].peer, "127.0.0.1:" + std::to_string(firstPort));
    EXPECT_EQ(notices[1].event, SourceEvent::ConnectionEnded);
    EXPECT_FALSE(ClosedByPeer(second.fd, 0ms)) << "the one served now is alone: the long limit again";
}

// A client that sends a byte every 50 ms is never quiet for the short limit,
// yet while another client waits it is closed once a turn passes without a
// turn's bytes, and the waiting one is served.
TEST(ListenSource, WhileAnotherClientWaitsATricklingConnectionGivesWay) {
    DeviceHandle device;
    const std::uint16_t port = OpenListener(device, ListenLimits{600000ms, 300ms});
    Socket first = Connect(port);
    Send(first.fd, "x");
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == 1; }));
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop && ::send(first.fd, "t", 1, MSG_NOSIGNAL) == 1) std::this_thread::sleep_for(50ms);
    });
    Socket second = Connect(port);
    Send(second.fd, "next job");
    const bool closed = ClosedByPeer(first.fd);
    stop = true;
    trickle.join();
    ASSERT_TRUE(closed) << "a trickle held the printer while another client waited";
    ASSERT_TRUE(WaitFor([&] { return Query(*device).ended; }));
    const std::string trickled = ReadAll(*device);
    EXPECT_EQ(trickled.substr(0, 2), "xt") << "what it sent before it was closed is printed";
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == 8; }));
    EXPECT_EQ(ReadAll(*device), "next job");
    std::vector<SourceNotice> notices;
    ASSERT_TRUE(WaitFor([&] {
        for (SourceNotice& n : Notices(*device)) notices.push_back(n);
        return notices.size() >= 2;
    }));
    EXPECT_EQ(notices[0].event, SourceEvent::ClosedTricklingForWaitingClient);
    EXPECT_EQ(notices[1].event, SourceEvent::ConnectionEnded);
    EXPECT_EQ(notices[1].at, trickled.size());
}

TEST(ListenSource, ABurstHoldsQueueBytesAndTheRestIsDroppedAsOnAPort) {
    DeviceHandle device;
    const std::uint16_t port = OpenListener(device);
    ASSERT_EQ(DeviceApplyOption(*device, PortOption::ReceiveBufferSize, 1000), 0);
    Socket client = Connect(port);
    Send(client.fd, std::string(1500, 'q'));
    client.Close();
    std::uint32_t errors = 0;
    ASSERT_TRUE(WaitFor([&] {
        const DeviceStatus status = Query(*device);
        errors |= status.errors;
        return status.ended;
    }));
    EXPECT_NE(errors & CE_RXOVER_FLAG, 0u) << "the overflow is reported, as on a port";
    EXPECT_EQ(Waiting(*device), 1000u);
    EXPECT_EQ(ReadAll(*device), std::string(1000, 'q'));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Waiting(*device), 0u) << "the 500 beyond QUEUE never show as a burst of their own";
}

TEST(ListenSource, AConnectionThatSendsNothingIsClosedAfterTheIdleLimit) {
    DeviceHandle device;
    const std::uint16_t port = OpenListener(device, ListenLimits{300ms, 300ms});
    Socket client = Connect(port);
    Send(client.fd, "x");
    const auto sent = Clock::now();
    EXPECT_TRUE(ClosedByPeer(client.fd));
    EXPECT_GE(Clock::now() - sent, 300ms) << "not before the limit";
    ASSERT_TRUE(WaitFor([&] { return Query(*device).ended; }));
    const std::vector<SourceNotice> notices = Notices(*device);
    ASSERT_EQ(notices.size(), 2u) << "the close is said, and where the connection's bytes end";
    EXPECT_EQ(notices[0].event, SourceEvent::ClosedIdleConnection);
    EXPECT_EQ(notices[1].event, SourceEvent::ConnectionEnded);
    EXPECT_EQ(notices[1].at, 1u);
}

TEST(ListenSource, NothingIsSentBackUntilAnsweringIsAsked) {
    DeviceHandle device;
    const std::uint16_t port = OpenListener(device);
    Socket client = Connect(port);
    Send(client.fd, std::string("\x10\x04\x01\x1dr\x01", 6));
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == 6; }));
    EXPECT_EQ(Received(client.fd, 300ms), "") << "without ANSWER nothing is ever sent";
    ASSERT_EQ(DeviceAnswer(*device), 0);
    EXPECT_EQ(Received(client.fd, 500ms), std::string("\x12\x00", 2)) << "the requests already queued are answered";
    Send(client.fd, std::string("\x10\x04\x04", 3));
    EXPECT_EQ(Received(client.fd, 500ms), "\x12");
}

// An answer to a connection whose peer has gone must not end the program
// with SIGPIPE, whichever thread sends it.
TEST(ListenSource, AnAnswerToAPeerThatHasGoneEndsNothing) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);
    Device device;
    device.answerFd = pair[0];
    {
        std::lock_guard<std::mutex> guard(device.lock);
        device.WriteAnswers("\x12\x12");
    }
    SUCCEED() << "still running";
    ::close(pair[0]);
}

TEST(ListenSource, ListensOnLoopbackUnlessToldAndRefusesAPortInUse) {
    DeviceHandle device;
    const std::uint16_t port = OpenListener(device);
    // The kernel's table of listening sockets: 127.0.0.1 is 0100007F there.
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    const std::string text((std::istreambuf_iterator<char>(table)), {});
    EXPECT_NE(text.find(local), std::string::npos) << "listening on 127.0.0.1:" << port;
    DeviceHandle again;
    DeviceKind kind{};
    EXPECT_EQ(DeviceOpen("listen:" + std::to_string(port), again, kind), EADDRINUSE);
}

// ------------------------------------------------------------------- pty

class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/sources_test.XXXXXX";
        if (::mkdtemp(pattern)) path_ = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(path_); }
    std::string Path(const char* leaf) const { return (path_ / leaf).string(); }

private:
    std::filesystem::path path_;
};

TEST(PtySource, WritersComeAndGoOnARawTerminalWhoseLinkGoesWithIt) {
    Scratch scratch;
    const std::string link = scratch.Path("ttyEMU");
    DeviceHandle device;
    DeviceKind kind{};
    ASSERT_EQ(DeviceOpen("pty:" + link, device, kind), 0);
    const std::string made = DeviceMadeName(*device);
    EXPECT_EQ(made.rfind("/dev/pts/", 0), 0u) << made;
    EXPECT_EQ(std::filesystem::read_symlink(link), made);
    std::string sent;
    for (int writer = 0; writer < 3; ++writer) {
        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios line{};
        ASSERT_EQ(::tcgetattr(fd, &line), 0);
        EXPECT_EQ(line.c_lflag & (ECHO | ICANON | ISIG), 0u) << "no echo, no line editing, no signals";
        EXPECT_EQ(line.c_oflag & OPOST, 0u) << "nothing translated";
        EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
        const std::string bytes = std::string("\r\n\x03\x04\x11\x13\x7f\x00\xff", 9) + std::to_string(writer);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        sent += bytes;
        EXPECT_EQ(Received(fd, 100ms), "") << "nothing echoed back to the writer";
        ::close(fd);
        ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == sent.size(); }));
        EXPECT_FALSE(DeviceHasGone(*device)) << "a writer that closes is no lost port";
    }
    EXPECT_EQ(ReadAll(*device), sent);
    EXPECT_EQ(DeviceClose(std::move(device)), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the link goes at the close";
}

TEST(PtySource, AnswersGoToTheWriterOnlyWhenAsked) {
    DeviceHandle device;
    DeviceKind kind{};
    ASSERT_EQ(DeviceOpen("pty", device, kind), 0);
    const int fd = ::open(DeviceMadeName(*device).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\x10\x04\x02", 3), 3);
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == 3; }));
    EXPECT_EQ(Received(fd, 200ms), "");
    ASSERT_EQ(DeviceAnswer(*device), 0);
    EXPECT_EQ(Received(fd, 500ms), "\x12");
    ::close(fd);
}

TEST(PtySource, ALinkIsNeverMadeOverAnythingNorRemovedOnceItLeadsElsewhere) {
    Scratch scratch;
    const std::string taken = scratch.Path("taken");
    std::ofstream(taken) << "keep";
    DeviceHandle device;
    DeviceKind kind{};
    EXPECT_EQ(DeviceOpen("pty:" + taken, device, kind), EEXIST);
    EXPECT_EQ(std::filesystem::file_size(taken), 4u);
    const std::string link = scratch.Path("ttyEMU");
    ASSERT_EQ(DeviceOpen("pty:" + link, device, kind), 0);
    std::filesystem::remove(link);
    std::filesystem::create_symlink("/dev/null", link);  // someone else's now
    EXPECT_EQ(DeviceClose(std::move(device)), 0);
    EXPECT_EQ(std::filesystem::read_symlink(link), "/dev/null");
}

// ---------------------------------------------------------------- replay

std::string Piece(std::uint64_t us, const std::string& bytes) {
    std::string r;
    for (int i = 0; i < 8; ++i) r += char(us >> (8 * i));
    for (int i = 0; i < 4; ++i) r += char(bytes.size() >> (8 * i));
    return r + bytes;
}

TEST(ReplaySource, EachPieceComesNotBeforeItsTimeAndTheSourceStaysOpen) {
    Scratch scratch;
    const std::string path = scratch.Path("run.rec");
    std::ofstream(path, std::ios::binary) << std::string("SDOTSREC\x01\x00\x00\x00", 12) << Piece(200000, "ab")
                                          << Piece(400000, "cd") << Piece(400000, "e");
    DeviceHandle device;
    DeviceKind kind{};
    const auto opened = Clock::now();
    ASSERT_EQ(DeviceOpen("replay:" + path, device, kind), 0);
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) >= 2; }));
    EXPECT_GE(Clock::now() - opened, 200ms) << "the pause before the first bytes is played too";
    ASSERT_TRUE(WaitFor([&] { return Waiting(*device) == 5; }));
    EXPECT_GE(Clock::now() - opened, 400ms);
    EXPECT_EQ(ReadAll(*device), "abcde");
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(DeviceHasGone(*device)) << "played out, the source stays open and quiet";
    EXPECT_EQ(Waiting(*device), 0u);
}

TEST(ReplaySource, AFileThatIsNoRecordingIsRefused) {
    Scratch scratch;
    const std::string path = scratch.Path("burst.bin");
    std::ofstream(path, std::ios::binary) << "\x1b@hello";
    DeviceHandle device;
    DeviceKind kind{};
    EXPECT_EQ(DeviceOpen("replay:" + path, device, kind), PortErrorNotRecording);
    EXPECT_EQ(DeviceOpen("replay:" + scratch.Path("none.rec"), device, kind), ENOENT);
}

TEST(ReplaySource, AFifoOrADeviceIsRefusedWithoutWaitingForAWriter) {
    Scratch scratch;
    const std::string fifo = scratch.Path("fifo.rec");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With a whole header waiting in it, a FIFO read as a file would play.
    Socket writer(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
    ASSERT_GE(writer.fd, 0);
    ASSERT_EQ(::write(writer.fd, "SDOTSREC\x01\x00\x00\x00", 12), 12);
    DeviceHandle device;
    DeviceKind kind{};
    EXPECT_EQ(DeviceOpen("replay:" + fifo, device, kind), PortErrorNotRecording);
    EXPECT_EQ(DeviceOpen("replay:/dev/zero", device, kind), PortErrorNotRecording);
    EXPECT_EQ(DeviceOpen("replay:" + scratch.Path(""), device, kind), EISDIR);
}

TEST(ReplaySource, ARecordThatIsCutIsSaidWhereThePlayingStops) {
    Scratch scratch;
    const std::string path = scratch.Path("cut.rec");
    std::ofstream(path, std::ios::binary) << std::string("SDOTSREC\x01\x00\x00\x00", 12) << Piece(0, "ab")
                                          << Piece(1000, "cdef").substr(0, 14);
    DeviceHandle device;
    DeviceKind kind{};
    ASSERT_EQ(DeviceOpen("replay:" + path, device, kind), 0);
    std::vector<SourceNotice> notices;
    ASSERT_TRUE(WaitFor([&] {
        DeviceTakeNotices(*device, notices);
        return !notices.empty();
    }));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].event, SourceEvent::ReplayStopped);
    EXPECT_EQ(notices[0].peer, "record 2 is cut at byte 40");
    EXPECT_EQ(ReadAll(*device), "ab") << "what was whole is played";
}

}  // namespace
