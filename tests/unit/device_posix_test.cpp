// The POSIX device layer on a pseudo-terminal: the test holds the master side
// and plays the far end of the line; the slave side is the port.
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "serial/device.h"
#include "serial/device_posix.h"
#include "serial/failure_text.h"
#include "run/frames.h"

namespace {

using namespace std::chrono_literals;

// Waits, a bounded time, until `done` holds.
template <typename Condition>
bool WaitFor(Condition done, std::chrono::milliseconds limit = 3000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) name_ = ::ptsname(master_);
    }
    ~Pty() { CloseMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& SlaveName() const { return name_; }
    // Termios requests on the master act on the slave's settings, which the
    // port holds exclusively.
    termios2 Line() const {
        termios2 line{};
        EXPECT_EQ(::ioctl(master_, TCGETS2, &line), 0);
        return line;
    }
    void SetLine(const termios2& line) const { EXPECT_EQ(::ioctl(master_, TCSETS2, &line), 0); }
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    void Send(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0) << "write to the pty master failed";
            done += std::size_t(n);
        }
    }

private:
    int master_ = -1;
    std::string name_;
};

// A temporary folder for files, folders and FIFOs that stand in for ports.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/device_posix_test.XXXXXX";
        if (::mkdtemp(pattern)) path_ = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(path_); }
    std::string Path(const char* leaf) const { return (path_ / leaf).string(); }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> Pattern(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = std::uint8_t((i * 7 + i / 256) & 0xFF);
    return bytes;
}

DeviceStatus Query(Device& device) {
    DeviceStatus status;
    EXPECT_EQ(DeviceQueryStatus(device, status), 0);
    return status;
}

std::vector<std::uint8_t> ReadAll(Device& device, std::uint32_t want) {
    std::vector<std::uint8_t> bytes(want);
    std::uint32_t got = 0;
    EXPECT_EQ(DeviceRead(device, bytes.data(), want, got), 0);
    bytes.resize(got);
    return bytes;
}

void ApplyAll(Device& device, std::int32_t speed) {
    const std::pair<PortOption, std::int32_t> steps[] = {
        {PortOption::LineSpeed, speed},   {PortOption::ReceiveBufferSize, 20000},
        {PortOption::BreakState, 0},      {PortOption::StopBitCode, 0},
        {PortOption::HandshakingOff, 0},  {PortOption::DataBits, 8},
    };
    for (auto [option, value] : steps) ASSERT_EQ(DeviceApplyOption(device, option, value), 0);
}

struct PtyPort : ::testing::Test {
    void SetUp() override {
        ASSERT_FALSE(pty.SlaveName().empty());
        DeviceKind kind{};
        ASSERT_EQ(DeviceOpen(ToDeviceName(pty.SlaveName()), device, kind), 0);
        ASSERT_EQ(kind, DeviceKind::Other);
    }
    Pty pty;
    DeviceHandle device;
};

TEST(DeviceName, KeepsTheFirst255BytesUnchanged) {
    const std::string longName = "/dev/" + std::string(300, 'x') + "\xC3\xA9";
    EXPECT_EQ(ToDeviceName(longName), longName.substr(0, 255));
    EXPECT_EQ(ToDeviceName("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST(DeviceOpenKinds, RegularFileIsReportedAndLeftUnchanged) {
    Scratch scratch;
    const std::string path = scratch.Path("picture.bin");
    std::ofstream(path) << "keep me";
    struct stat before{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        DeviceHandle device;
        DeviceKind kind{};
        ASSERT_EQ(DeviceOpen(path, device, kind), 0);
        EXPECT_EQ(kind, DeviceKind::DiskFile);
        EXPECT_EQ(DeviceClose(std::move(device)), 0);
    }
    struct stat after{};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(DeviceOpenKinds, MissingNamesAndFoldersFailWithoutCreatingAnything) {
    Scratch scratch;
    const std::string folder = scratch.Path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string missing = scratch.Path("ttyNONE");
    for (const std::string& name : {missing, folder, std::string("")}) {
        DeviceHandle device;
        DeviceKind kind{};
        EXPECT_NE(DeviceOpen(name, device, kind), 0) << name;
        EXPECT_FALSE(device) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "opening a missing port must not create it";
}

TEST_F(PtyPort, SecondOpenOfAHeldPortFails) {
    DeviceHandle second;
    DeviceKind kind{};
    EXPECT_NE(DeviceOpen(pty.SlaveName(), second, kind), 0);
    EXPECT_FALSE(second);
    // Once closed, the port can be had again.
    EXPECT_EQ(DeviceClose(std::move(device)), 0);
    EXPECT_EQ(DeviceOpen(pty.SlaveName(), second, kind), 0);
}

TEST_F(PtyPort, SixSettingsGiveARaw8N1LineWithoutHandshaking) {
    ApplyAll(*device, 921600);
    const termios2 line = pty.Line();
    EXPECT_EQ(line.c_ospeed, 921600u);
    EXPECT_EQ(line.c_ispeed, 921600u);
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | INPCK | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
}

TEST_F(PtyPort, DataBitsFollowTheStopBitAndParityRules) {
    // A pty keeps its size at 8 bits and clears PARENB itself, so parity is
    // seen here through its input check, INPCK.
    ASSERT_EQ(DeviceApplyOption(*device, PortOption::StopBitCode, 2), 0);
    termios2 parity = pty.Line();
    parity.c_iflag |= INPCK;
    pty.SetLine(parity);
    ASSERT_NE(pty.Line().c_cflag & CSTOPB, 0u);

    ASSERT_EQ(DeviceApplyOption(*device, PortOption::DataBits, 7), 0);
    termios2 line = pty.Line();
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u) << "more than 5 data bits force one stop bit";
    EXPECT_NE(line.c_iflag & INPCK, 0u) << "fewer than 8 data bits keep parity";

    ASSERT_EQ(DeviceApplyOption(*device, PortOption::DataBits, 8), 0);
    line = pty.Line();
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_iflag & INPCK, 0u) << "8 data bits switch parity off";
}

TEST_F(PtyPort, RefusedValuesFailAndLeaveTheLineAsItWas) {
    ApplyAll(*device, 115200);
    const std::pair<PortOption, std::int32_t> refused[] = {
        {PortOption::LineSpeed, 0},         // "hang up" on a tty, not a speed
        {PortOption::LineSpeed, -5},        // no speed, not 4294967291
        {PortOption::LineSpeed, std::numeric_limits<std::int32_t>::min()},  // BAUD=1E10
        {PortOption::DataBits, 4},          {PortOption::DataBits, 9},
        {PortOption::StopBitCode, 1},       // 1.5 stop bits need 5 data bits
        {PortOption::StopBitCode, 3},       {PortOption::ReceiveBufferSize, 0},
    };
    for (auto [option, value] : refused) {
        EXPECT_NE(DeviceApplyOption(*device, option, value), 0) << int(option) << " " << value;
        const termios2 line = pty.Line();
        EXPECT_EQ(line.c_ospeed, 115200u);
        EXPECT_EQ(line.c_cflag & (CSIZE | CSTOPB), tcflag_t(CS8));
    }
}

TEST_F(PtyPort, AnySpeedThePtyTakesIsSet) {
    ASSERT_EQ(DeviceApplyOption(*device, PortOption::LineSpeed, 12345), 0);
    EXPECT_EQ(pty.Line().c_ospeed, 12345u);
}

TEST_F(PtyPort, ControlAndHighBytesArriveUnchangedFromTheFirstByteOn) {
    // No settings applied yet: the raw mode taken at open already holds.
    const std::vector<std::uint8_t> bytes = {0x00, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF, 0x03, 0x04, 0x1A, 0x1C, 0x0A};
    pty.Send(bytes);
    ASSERT_TRUE(WaitFor([&] { return Query(*device).waiting == bytes.size(); }))
        << "waiting " << Query(*device).waiting;
    EXPECT_EQ(ReadAll(*device, 64), bytes);
}

TEST_F(PtyPort, ABurstLargerThanTheKernelBufferIsCountedWhole) {
    ApplyAll(*device, 921600);
    const auto burst = Pattern(9000);
    pty.Send(burst);
    ASSERT_TRUE(WaitFor([&] { return Query(*device).waiting == 9000; })) << "waiting " << Query(*device).waiting;
    // Reads never block and deliver in arrival order, in pieces as asked.
    std::vector<std::uint8_t> got = ReadAll(*device, 512);
    const auto rest = ReadAll(*device, 9000);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, burst);
    EXPECT_TRUE(ReadAll(*device, 10).empty());
    EXPECT_EQ(Query(*device).waiting, 0u);
}

// The overflow test needs to know that every byte sent has passed the
// reader before it looks for a clean query; a pty cannot tell that (its
// bytes pass through kernel buffers that the reader drains in pieces), a
// FIFO can: a write of at most PIPE_BUF bytes lands whole, and one read of
// the reader's size takes it whole, so it is dropped in one piece.
// Streaming: every byte reaches the sink in order, the queued ones first,
// also when the sink keeps saying it is full and the reader pauses between
// reads; only the pace changes, never the bytes.
TEST_F(PtyPort, AStreamReachesTheSinkWholeAndInOrderEvenWhenTheSinkIsFull) {
    ApplyAll(*device, 115200);
    struct Taken {
        std::mutex lock;
        std::vector<std::uint8_t> bytes;
        int full = 0;  // answers "full" while this is above 0
    } taken;
    const auto first = Pattern(300);
    pty.Send(first);
    ASSERT_TRUE(WaitFor([&] { return Query(*device).waiting == first.size(); }));
    const ByteSink sink{[](void* context, const std::uint8_t* bytes, std::size_t count) {
                            auto& into = *static_cast<Taken*>(context);
                            std::lock_guard<std::mutex> guard(into.lock);
                            into.bytes.insert(into.bytes.end(), bytes, bytes + count);
                            return --into.full < 0;
                        },
                        &taken};
    taken.full = 1000000;
    ASSERT_EQ(DeviceStream(*device, sink), 0);
    auto rest = Pattern(64 * 1024);
    for (auto& b : rest) b ^= 0x5A;
    pty.Send(rest);
    const auto size = [&] {
        std::lock_guard<std::mutex> guard(taken.lock);
        return taken.bytes.size();
    };
    ASSERT_TRUE(WaitFor([&] { return size() == first.size() + rest.size(); }, 10000ms)) << size();
    std::vector<std::uint8_t> all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    std::lock_guard<std::mutex> guard(taken.lock);
    EXPECT_EQ(taken.bytes, all);
}

// A flood of numbered frames, written as fast as the terminal takes them,
// into a frame sink as the live mode has it: the newest complete frame waits
// until a slower taker takes it, and the sink says "full" meanwhile. The
// reader reads on regardless; no byte may be lost or reordered on the way:
// every frame completes, each taken one is whole and its number is later than
// the one taken before, and the last frame is the one left at the end.
TEST_F(PtyPort, AFloodOfFramesIsTakenWholeAndInOrderWhileTheNewestWaits) {
    ApplyAll(*device, 2000000);
    constexpr std::size_t FrameBytes = 1024, Frames = 2000;
    const auto frame = [](std::uint32_t number) {
        std::vector<std::uint8_t> bytes(FrameBytes);
        for (std::size_t i = 0; i < 4; ++i) bytes[i] = std::uint8_t(number >> (8 * i));
        for (std::size_t i = 4; i < FrameBytes; ++i) bytes[i] = std::uint8_t(number * 7 + i);
        return bytes;
    };
    struct Feed {
        std::mutex lock;
        // No pause ends a frame here: a writer held up by a loaded machine
        // must not cut one short.
        FrameSplitter splitter{FrameRule{std::int64_t(FrameBytes), MaxGapMs, ""}};
        bool waiting = false;
    } feed;
    const ByteSink sink{[](void* context, const std::uint8_t* bytes, std::size_t count) {
                            auto& into = *static_cast<Feed*>(context);
                            std::lock_guard<std::mutex> guard(into.lock);
                            const std::string_view read(reinterpret_cast<const char*>(bytes), count);
                            if (into.splitter.Feed(read, 0)) into.waiting = true;
                            return !into.waiting;
                        },
                        &feed};
    ASSERT_EQ(DeviceStream(*device, sink), 0);

    std::vector<std::int64_t> taken;
    std::vector<std::uint32_t> broken;  // frames whose bytes were not their own
    const auto take = [&] {
        std::lock_guard<std::mutex> guard(feed.lock);
        feed.waiting = false;
        const auto newest = feed.splitter.TakeNewest();
        if (!newest) return;
        std::uint32_t number = 0;
        for (std::size_t i = 0; i < 4; ++i) number |= std::uint32_t(std::uint8_t((*newest)[i])) << (8 * i);
        const auto expected = frame(number);
        if (!std::equal(expected.begin(), expected.end(), newest->begin(), newest->end(),
                        [](std::uint8_t sent, char got) { return sent == std::uint8_t(got); }))
            broken.push_back(number);
        taken.push_back(number);
    };
    std::thread writer([&] {
        for (std::uint32_t number = 0; number < Frames; ++number) pty.Send(frame(number));
    });
    const auto completed = [&] {
        std::lock_guard<std::mutex> guard(feed.lock);
        return feed.splitter.Counts().completed;
    };
    // The taker at a screen's pace until every frame has completed.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (completed() < Frames && std::chrono::steady_clock::now() < until) {
        take();
        std::this_thread::sleep_for(8ms);
    }
    writer.join();
    take();
    std::lock_guard<std::mutex> guard(feed.lock);
    const FrameCounts counts = feed.splitter.Counts();
    EXPECT_EQ(counts.completed, Frames);
    EXPECT_EQ(counts.cutShort, 0u);
    EXPECT_EQ(counts.taken + counts.skipped, counts.completed);
    EXPECT_TRUE(broken.empty()) << broken.size() << " frames not whole, the first " << broken.front();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back(), std::int64_t(Frames - 1)) << "the newest frame is the last one taken";
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()) &&
                std::adjacent_find(taken.begin(), taken.end()) == taken.end())
        << "frame numbers taken out of order";
}

// What a trickle of 8-byte pieces, one every `apart`, brings a sink that
// counts its deliveries (and, with `missing`, says what its frame misses).
struct Trickled {
    struct Taken {
        std::mutex lock;
        std::vector<std::uint8_t> bytes;
        int deliveries = 0;
    };
    // Held until the test ends, as the sink may be called until the port
    // closes.
    std::unique_ptr<Taken> taken = std::make_unique<Taken>();
    std::vector<std::uint8_t> sent;
    std::int64_t elapsedMs = 0;
};

Trickled Trickle(Device& device, Pty& pty, std::size_t pieces, std::chrono::microseconds apart,
                 std::size_t (*missing)(void*)) {
    Trickled result;
    Trickled::Taken& taken = *result.taken;
    const ByteSink sink{[](void* context, const std::uint8_t* bytes, std::size_t count) {
                            auto& into = *static_cast<Trickled::Taken*>(context);
                            std::lock_guard<std::mutex> guard(into.lock);
                            into.bytes.insert(into.bytes.end(), bytes, bytes + count);
                            ++into.deliveries;
                            return true;
                        },
                        &taken, missing};
    result.sent = Pattern(8 * pieces);
    EXPECT_EQ(DeviceStream(device, sink), 0);
    const auto size = [&] {
        std::lock_guard<std::mutex> guard(taken.lock);
        return taken.bytes.size();
    };
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < result.sent.size(); at += 8) {
        pty.Send(std::vector<std::uint8_t>(result.sent.begin() + std::ptrdiff_t(at),
                                           result.sent.begin() + std::ptrdiff_t(at + 8)));
        std::this_thread::sleep_for(apart);
    }
    EXPECT_TRUE(WaitFor([&] { return size() == result.sent.size(); })) << size();
    result.elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// A line's trickle is read in gathered pieces: after a small read the
// reader waits 2 ms before the next, so however the pieces come there are
// at most one delivery for every 2 ms of the stream, plus the first. The
// bytes themselves are untouched.
TEST_F(PtyPort, AStreamedTrickleIsReadInGatheredPieces) {
    ApplyAll(*device, 115200);
    const Trickled got = Trickle(*device, pty, 200, 50us, nullptr);
    std::lock_guard<std::mutex> guard(got.taken->lock);
    EXPECT_EQ(got.taken->bytes, got.sent);
    EXPECT_LE(got.taken->deliveries, got.elapsedMs / 2 + 1) << "200 pieces over " << got.elapsedMs << " ms";
}

// With a sink that says how much of its frame is missing, the reader waits
// about as long as those bytes take at the pace the trickle shows, up to
// 8 ms: at 80 bytes a millisecond a frame far from complete costs one
// delivery every 8 ms of the stream, where a blind reader takes one every
// 2 ms. The bound allows one every 4 ms: a writer held up for 8 ms leaves
// the reader to start again (a read when bytes come, another 2 ms later,
// before the pace is known), and even a stall every 10 ms stays under it.
// The bytes are untouched.
TEST_F(PtyPort, ATrickleToASinkThatSaysWhatItMissesIsReadAtItsPace) {
    ApplyAll(*device, 115200);
    const Trickled got = Trickle(*device, pty, 1000, 100us, [](void*) { return std::size_t(1) << 20; });
    std::lock_guard<std::mutex> guard(got.taken->lock);
    EXPECT_EQ(got.taken->bytes, got.sent);
    EXPECT_LE(got.taken->deliveries, got.elapsedMs / 4 + 2) << "1000 pieces over " << got.elapsedMs << " ms";
}

// The pause after a streamed read, from the read's size, the time it had
// to gather, the sink's answer and what it misses.
TEST(StreamedReadPause, FollowsTheTrickleAndTheFrameStillMissing) {
    using std::chrono::microseconds;
    const struct {
        const char* name;
        std::size_t read;
        microseconds gathered;
        bool wantsMore;
        std::size_t missing;
        microseconds longest;  // what the sink bears
        microseconds pause;
    } cases[] = {
        {"a large read, the sink wants more: read on", 4096, 0us, true, 0, 0us, 0us},
        {"a larger read, the sink is full: a short pause", 3000, 0us, false, 0, 0us, 1000us},
        // A full read: the bytes come faster than they are read. The sink
        // keeps only the newest frame, so the line is read as fast as it comes.
        {"a full read, the sink is full: read on", 4095, 0us, false, 0, 0us, 0us},
        {"a read of the reader's whole chunk, the sink is full: read on", 4096, 0us, false, 0, 0us, 0us},
        {"a small read, no pace known: the gather pause", 100, 0us, true, 5000, 0us, 2000us},
        {"a paced trickle, the sink cannot tell: the gather pause", 400, 2000us, true, 0, 0us, 2000us},
        {"a paced trickle: a tenth longer than the missing bytes take", 400, 2000us, true, 624, 0us, 3432us},
        {"a frame far from complete: as long as 1536 bytes take", 800, 2000us, true, 100000, 0us, 4224us},
        {"a slow line: never over 8 ms", 400, 2000us, true, 100000, 0us, 8000us},
        {"a few bytes missing: never under 1 ms", 400, 2000us, true, 10, 0us, 1000us},
        {"a full sink waits the same", 400, 2000us, false, 624, 0us, 3432us},
        {"a larger read at a trickle's pace is one", 1600, 8000us, true, 1000, 0us, 5500us},
        {"a small read at a fast pace goes by its size", 1000, 1000us, true, 2000, 0us, 2000us},
        {"a larger read at a fast pace goes by its size", 1600, 1000us, true, 2000, 0us, 0us},
        // A terminal's whole buffer after a long pause shows the reader's
        // pace, not the line's: reading on keeps a fast source unthrottled.
        {"a full terminal buffer after a long pause: read on", 4095, 8289us, true, 149505, 0us, 0us},
        // A sink that takes a long wait for a pause on the line (GAP).
        {"never longer than the sink bears", 400, 2000us, true, 100000, 3000us, 3000us},
        {"a sink that bears less than the gather pause: the gather pause", 400, 2000us, true, 100000, 1500us,
         2000us},
        {"a sink that bears more than 8 ms: 8 ms", 400, 2000us, true, 100000, 25000us, 8000us},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StreamedReadPause(c.read, c.gathered, c.wantsMore, c.missing, c.longest), c.pause) << c.name;
}

TEST(DeviceOverflow, AFullQueueDropsTheRestAndReportsOverflowOnce) {
    Scratch scratch;
    const std::string path = scratch.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    DeviceHandle device;
    DeviceKind kind{};
    ASSERT_EQ(DeviceOpen(path, device, kind), 0);
    ASSERT_EQ(DeviceApplyOption(*device, PortOption::ReceiveBufferSize, 20000), 0);
    const int writer = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const auto burst = Pattern(20000 + 3000);
    auto write = [&](std::size_t from, std::size_t to) {
        for (std::size_t done = from; done < to;) {
            const ssize_t n = ::write(writer, burst.data() + done, to - done);
            ASSERT_GT(n, 0);
            done += std::size_t(n);
        }
    };

    // The queue fills exactly: nothing else is in flight once it holds all.
    write(0, 20000);
    ASSERT_TRUE(WaitFor([&] { return Query(*device).waiting == 20000; })) << "waiting " << Query(*device).waiting;
    static_assert(3000 <= PIPE_BUF, "the rest must land and be dropped in one piece");
    write(20000, burst.size());
    std::uint32_t errors = 0;
    ASSERT_TRUE(WaitFor([&] {
        errors = Query(*device).errors;
        return errors != 0;
    })) << "the dropped rest is reported";
    EXPECT_EQ(errors, CE_RXOVER_FLAG);
    const DeviceStatus next = Query(*device);
    EXPECT_EQ(next.errors, 0u) << "the query clears the overflow";
    EXPECT_EQ(next.waiting, 20000u);
    const auto got = ReadAll(*device, 25000);
    EXPECT_EQ(got, std::vector<std::uint8_t>(burst.begin(), burst.begin() + 20000));
    ::close(writer);
}

// A burst far larger than the queue, written at once: the reader keeps
// draining while the queue is full, so that the writer is not held back and
// the rest of the burst is dropped as it comes, counted, and never queued
// behind the first QUEUE bytes once they are read.
TEST_F(PtyPort, TheRestOfABurstLargerThanTheQueueIsDroppedAndCounted) {
    ApplyAll(*device, 115200);
    const auto burst = Pattern(150000);
    std::thread writer([&] { pty.Send(burst); });
    std::uint64_t dropped = 0;
    std::uint32_t waiting = 0;
    const bool accounted = WaitFor([&] {
        const DeviceStatus status = Query(*device);
        dropped += status.dropped;
        waiting = status.waiting;
        return waiting + dropped == burst.size();
    });
    writer.join();
    ASSERT_TRUE(accounted) << "waiting " << waiting << ", dropped " << dropped;
    EXPECT_EQ(waiting, 20000u);
    EXPECT_EQ(ReadAll(*device, 150000), std::vector<std::uint8_t>(burst.begin(), burst.begin() + 20000));
    EXPECT_EQ(Query(*device).waiting, 0u) << "nothing of the burst is left to make another";
}

// A printer's stream on a terminal: a full queue holds the writer back
// instead of dropping; every byte arrives, in order, as the queue is read.
TEST_F(PtyPort, AFullQueueThatHoldsItsSenderDropsNothing) {
    ApplyAll(*device, 115200);
    ASSERT_EQ(DeviceHoldSender(*device), 0);
    const auto stream = Pattern(300000);
    std::thread writer([&] { pty.Send(stream); });
    std::vector<std::uint8_t> got;
    std::uint64_t dropped = 0;
    std::uint32_t errors = 0, most = 0;
    const bool whole = WaitFor(
        [&] {
            const DeviceStatus status = Query(*device);
            dropped += status.dropped;
            errors |= status.errors;
            most = std::max(most, status.waiting);
            // Read only once the queue is full, so that the writer must wait.
            if (status.waiting >= 20000 || got.size() + status.waiting == stream.size()) {
                const auto part = ReadAll(*device, status.waiting);
                got.insert(got.end(), part.begin(), part.end());
            }
            return got.size() == stream.size();
        },
        10000ms);
    writer.join();
    ASSERT_TRUE(whole) << got.size() << " of " << stream.size();
    EXPECT_EQ(got, stream);
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(errors & CE_RXOVER_FLAG, 0u);
    EXPECT_LE(most, 20000u + 4096u) << "at most one read beyond the queue";
}

// A line that is no terminal of ours cannot be held back (a serial port has
// no flow control here): asked to hold its sender, its full queue still
// drops the overflow, and counts it.
TEST(DeviceOverflow, ALineThatCannotWaitStillDropsAndCountsWhenAskedToHold) {
    Scratch scratch;
    const std::string path = scratch.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    DeviceHandle device;
    DeviceKind kind{};
    ASSERT_EQ(DeviceOpen(path, device, kind), 0);
    ASSERT_EQ(DeviceApplyOption(*device, PortOption::ReceiveBufferSize, 1000), 0);
    ASSERT_EQ(DeviceHoldSender(*device), 0);
    const int writer = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const auto burst = Pattern(3000);
    static_assert(3000 <= PIPE_BUF, "one write lands whole");
    ASSERT_EQ(::write(writer, burst.data(), burst.size()), ssize_t(burst.size()));
    std::uint64_t dropped = 0;
    EXPECT_TRUE(WaitFor([&] {
        dropped += Query(*device).dropped;
        return dropped == 2000;
    })) << "dropped " << dropped;
    EXPECT_EQ(ReadAll(*device, 3000), std::vector<std::uint8_t>(burst.begin(), burst.begin() + 1000));
    ::close(writer);
}

TEST_F(PtyPort, AHangUpIsReportedOnceAndWhatArrivedBeforeIsStillCounted) {
    const auto burst = Pattern(100);
    pty.Send(burst);
    ASSERT_TRUE(WaitFor([&] { return Query(*device).waiting == 100; }));
    pty.CloseMaster();
    DeviceStatus first;
    ASSERT_TRUE(WaitFor([&] {
        first = Query(*device);
        return first.gone;
    }));
    EXPECT_NE(first.errors & CE_IOE_FLAG, 0u) << "the hang-up is reported";
    for (int i = 0; i < 3; ++i) {
        const DeviceStatus later = Query(*device);
        EXPECT_EQ(later.errors, 0u) << "the query clears the hang-up like any error";
        EXPECT_EQ(later.waiting, 100u) << "the burst that arrived before the hang-up is still counted";
        EXPECT_TRUE(later.gone);
    }
    EXPECT_EQ(ReadAll(*device, 100), burst);
    EXPECT_EQ(Query(*device).waiting, 0u);
    EXPECT_EQ(DeviceClose(std::move(device)), 0);
}

// CPU time of the whole process, all threads.
double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

TEST(AlwaysReadableDevice, AFullQueueMakesTheReaderWaitAndReportOverflowOnce) {
    // A node of its own for the zero device where the test may make one: the
    // port's lock is on the node, and /dev/zero is everybody's (another
    // program with it as its port would hold the lock).
    Scratch scratch;
    std::string zero = scratch.Path("zero");
    if (::mknod(zero.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) zero = "/dev/zero";
    DeviceHandle device;
    DeviceKind kind{};
    ASSERT_EQ(DeviceOpen(zero, device, kind), 0) << zero;
    ASSERT_EQ(kind, DeviceKind::Other);
    ASSERT_EQ(DeviceApplyOption(*device, PortOption::ReceiveBufferSize, 20000), 0);
    std::uint32_t errors = 0;
    ASSERT_TRUE(WaitFor([&] {
        const DeviceStatus status = Query(*device);
        errors |= status.errors;
        return status.waiting == 20000 && (errors & CE_RXOVER_FLAG) != 0;
    }));
    const double before = ProcessCpuSeconds();
    std::uint32_t later = 0;
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(100ms);
        later |= Query(*device).errors;
    }
    const double used = ProcessCpuSeconds() - before;
    EXPECT_EQ(later, 0u) << "the overflow is reported once while the queue stays full";
    // Reading only to drop, the reader would take the whole second.
    EXPECT_LT(used, 0.2) << "CPU seconds in one second with a full queue";
    // Room again: the queue fills from the device once more.
    std::vector<std::uint8_t> into(20000);
    std::uint32_t got = 0;
    ASSERT_EQ(DeviceRead(*device, into.data(), 20000, got), 0);
    EXPECT_EQ(got, 20000u);
    EXPECT_TRUE(WaitFor([&] { return Query(*device).waiting == 20000; }));
    EXPECT_EQ(DeviceClose(std::move(device)), 0);
}

TEST(DeviceOpenKinds, ABlockDeviceIsReportedAsADiskAndLeftUnchanged) {
    Scratch scratch;
    const std::string path = scratch.Path("disk");
    if (::mknod(path.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0) GTEST_SKIP() << "mknod needs root";
    struct stat before{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    DeviceHandle device;
    DeviceKind kind = DeviceKind::Other;
    const int rc = DeviceOpen(path, device, kind);
    if (rc == ENXIO || rc == ENODEV) GTEST_SKIP() << "no loop device 7:0 behind the node";
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(kind, DeviceKind::DiskFile) << "a block device is a disk, not a port";
    EXPECT_EQ(DeviceClose(std::move(device)), 0);
    struct stat after{};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_TRUE(S_ISBLK(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Whether the terminal is marked exclusive, seen through a descriptor of our own.
// Whether this system answers TIOCGEXCL; qemu-user, which runs the ARM
// builds here, does not pass it on.
bool ExclusiveFlagReadable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int flag = -1;
    const bool readable = fd >= 0 && ::ioctl(fd, TIOCGEXCL, &flag) == 0;
    if (fd >= 0) ::close(fd);
    return readable;
}

bool Exclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << path;
    int flag = -1;
    EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &flag), 0);
    ::close(fd);
    return flag != 0;
}

// Leaves exactly one descriptor free, so that an open succeeds and the
// reader's wake-up pipe after it fails.
class OneFreeDescriptor {
public:
    OneFreeDescriptor() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        // Fill the holes below the highest, so that the next descriptor is highest + 1.
        for (;;) {
            const int fd = ::dup(0);
            if (fd < 0 || fd > highest) {
                if (fd >= 0) ::close(fd);
                break;
            }
            fillers_.push_back(fd);
        }
        rlimit tight = saved_;
        tight.rlim_cur = rlim_t(highest) + 2;
        ::setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~OneFreeDescriptor() {
        ::setrlimit(RLIMIT_NOFILE, &saved_);
        for (int fd : fillers_) ::close(fd);
    }

private:
    rlimit saved_{};
    std::vector<int> fillers_;
};

TEST(ExclusiveFlag, AnOpenThatFailsAfterTakingItClearsIt) {
    Pty pty;
    ASSERT_FALSE(pty.SlaveName().empty());
    if (!ExclusiveFlagReadable(pty.SlaveName())) GTEST_SKIP() << "TIOCGEXCL is not answered here";
    ASSERT_FALSE(Exclusive(pty.SlaveName()));
    int rc = 0;
    {
        OneFreeDescriptor squeeze;
        DeviceHandle device;
        DeviceKind kind{};
        rc = DeviceOpen(pty.SlaveName(), device, kind);
        EXPECT_FALSE(device);
    }
    ASSERT_EQ(rc, EMFILE) << "the open was meant to fail at the reader's pipe";
    EXPECT_FALSE(Exclusive(pty.SlaveName())) << "the failed open left TIOCEXCL on the terminal";
}

TEST(ExclusiveFlag, EveryCloseClearsIt) {
    Pty pty;
    if (!ExclusiveFlagReadable(pty.SlaveName())) GTEST_SKIP() << "TIOCGEXCL is not answered here";
    {
        DeviceHandle device;
        DeviceKind kind{};
        ASSERT_EQ(DeviceOpen(pty.SlaveName(), device, kind), 0);
        EXPECT_TRUE(Exclusive(pty.SlaveName()));
        EXPECT_EQ(DeviceClose(std::move(device)), 0);
        EXPECT_FALSE(Exclusive(pty.SlaveName()));
        ASSERT_EQ(DeviceOpen(pty.SlaveName(), device, kind), 0);
        EXPECT_TRUE(Exclusive(pty.SlaveName()));
    }  // dropped without DeviceClose: the owner's own close
    EXPECT_FALSE(Exclusive(pty.SlaveName()));
}

TEST(MayBePresent, LooksForThePathFollowingLinks) {
    Scratch scratch;
    Pty pty;
    const std::string link = scratch.Path("by-id-link");
    EXPECT_FALSE(DeviceMayBePresent(link));
    ASSERT_EQ(::symlink(pty.SlaveName().c_str(), link.c_str()), 0);
    EXPECT_TRUE(DeviceMayBePresent(link));
    ASSERT_EQ(::symlink(scratch.Path("nothing").c_str(), scratch.Path("dangling").c_str()), 0);
    EXPECT_FALSE(DeviceMayBePresent(scratch.Path("dangling")));
}

// A pseudo-terminal's own /dev/pts name is handed to the next terminal
// opened, anyone's; a link to it, a missing adapter's name and the sources
// may come back.
TEST(NameMayReturn, NotAPseudoTerminalByItsNumber) {
    Scratch scratch;
    Pty pty;
    ASSERT_FALSE(pty.SlaveName().empty());
    EXPECT_FALSE(DeviceNameMayReturn(pty.SlaveName()));
    const std::string link = scratch.Path("ttyUSB0");
    ASSERT_EQ(::symlink(pty.SlaveName().c_str(), link.c_str()), 0);
    EXPECT_TRUE(DeviceNameMayReturn(link));
    pty.CloseMaster();
    EXPECT_FALSE(DeviceNameMayReturn(pty.SlaveName())) << "gone, its number is still no name of its own";
    EXPECT_TRUE(DeviceNameMayReturn(scratch.Path("ttyACM3")));
    EXPECT_TRUE(DeviceNameMayReturn("tcp:127.0.0.1:2000"));
    EXPECT_TRUE(DeviceNameMayReturn("ttyUSB0"));
}

struct FailureCase {
    PortFailure failure;
    std::uint32_t nearest;
    const char* text;
};

TEST(FailureText, SaysThePathTheReasonAndWhatHelps) {
    auto opening = [](int error) {
        PortFailure f;
        f.error = error;
        return f;
    };
    auto setting = [](int error, PortOption option, std::int32_t value) {
        PortFailure f;
        f.error = error;
        f.opening = false;
        f.option = option;
        f.value = value;
        return f;
    };
    const FailureCase cases[] = {
        {opening(ENOENT), 0,
         "/dev/ttyUSB0: cannot open: No such file or directory; serialdots --list shows the ports present"},
        {opening(EACCES), 0,
         "/dev/ttyUSB0: cannot open: Permission denied; add yourself to the dialout group "
         "(sudo usermod -aG dialout $USER) and log in again"},
        {opening(EBUSY), 0, "/dev/ttyUSB0: cannot open: Device or resource busy; another program holds the port"},
        {opening(PortErrorDiskFile), 0, "/dev/ttyUSB0: cannot open: a disk file or block device, not a serial port"},
        {setting(EINVAL, PortOption::LineSpeed, 250000), 230400,
         "/dev/ttyUSB0: cannot set 250000 baud: the adapter cannot make it; the nearest it could make is 230400 baud"},
        {setting(EINVAL, PortOption::LineSpeed, 0), 0, "/dev/ttyUSB0: cannot set 0 baud: 0 is not a line speed"},
        {setting(ENOTTY, PortOption::LineSpeed, 115200), 0,
         "/dev/ttyUSB0: cannot set the line speed: Inappropriate ioctl for device; it is not a serial port"},
    };
    for (auto c : cases) {
        c.failure.nearestSpeed = c.nearest;
        EXPECT_EQ(PortFailureText("/dev/ttyUSB0", c.failure), c.text);
    }
}

// A refused speed says what the BAUD word gave and the number it was read
// as, when that is other text than the number.
TEST(FailureText, ARefusedSpeedSaysHowItsWordWasRead) {
    struct Case {
        const char* word;
        std::int32_t speed;
        std::uint32_t nearest;
        const char* text;
    };
    const Case cases[] = {
        {"BAUD=abc", 0, 0, "/dev/ttyUSB0: cannot set 0 baud (BAUD=abc reads as 0): 0 is not a line speed"},
        {"BAUD", 0, 0, "/dev/ttyUSB0: cannot set 0 baud (BAUD reads as 0): 0 is not a line speed"},
        {"BAUD=-5", -5, 0, "/dev/ttyUSB0: cannot set -5 baud: -5 is not a line speed"},
        {"baudrate=1E10", std::numeric_limits<std::int32_t>::min(), 0,
         "/dev/ttyUSB0: cannot set -2147483648 baud (baudrate=1E10 reads as -2147483648): -2147483648 is not a line "
         "speed"},
        {"BAUD=1.5", 2, 50,
         "/dev/ttyUSB0: cannot set 2 baud (BAUD=1.5 reads as 2): the adapter cannot make it; the nearest it could "
         "make is 50 baud"},
        {"BAUD=250000", 250000, 0, "/dev/ttyUSB0: cannot set 250000 baud: the adapter cannot make it"},
        {"", 0, 0, "/dev/ttyUSB0: cannot set 0 baud: 0 is not a line speed"},
    };
    for (const Case& c : cases) {
        PortFailure failure;
        failure.error = EINVAL;
        failure.opening = false;
        failure.option = PortOption::LineSpeed;
        failure.value = c.speed;
        failure.nearestSpeed = c.nearest;
        EXPECT_EQ(PortFailureText("/dev/ttyUSB0", failure, c.word), c.text) << c.word;
    }
}

TEST(DeviceOpenKinds, AFifoOpensRefusesLineSettingsAndStillDeliversBytes) {
    Scratch scratch;
    const std::string path = scratch.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    DeviceHandle device;
    DeviceKind kind{};
    ASSERT_EQ(DeviceOpen(path, device, kind), 0);
    EXPECT_EQ(kind, DeviceKind::Other);
    EXPECT_EQ(DeviceApplyOption(*device, PortOption::LineSpeed, 115200), ENOTTY);

    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::uint8_t bytes[] = {0x00, 0xFF, 0x0A};
    ASSERT_EQ(::write(writer, bytes, sizeof bytes), ssize_t(sizeof bytes));
    ::close(writer);
    ASSERT_TRUE(WaitFor([&] { return Query(*device).waiting == 3; }));
    EXPECT_EQ(ReadAll(*device, 3), std::vector<std::uint8_t>(bytes, bytes + 3));
    EXPECT_EQ(Query(*device).errors, 0u) << "the last writer leaving a FIFO is no hang-up";
}

}  // namespace
