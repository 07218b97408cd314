#include <chrono>
// The port table's rules over a scripted device: refusals, counting, the
// read-ahead buffer, line errors and closing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "fake_device.h"
#include "serial/port.h"

// While set, every allocation of the test program fails, as when memory has run out.
bool FailAllocations = false;

// The replacements pair malloc with free; the compiler cannot see that they belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (FailAllocations) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

class PortTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFakeDevices(); }
    void TearDown() override {
        for (std::int32_t number : opened) ports.ClosePort(number);
    }
    // Opens the named fake device under a fresh number.
    std::int32_t Open(const std::string& name) {
        const std::int32_t number = ports.AllocatePortNumber();
        EXPECT_TRUE(ports.OpenPort(number, name)) << name;
        opened.push_back(number);
        return number;
    }
    std::vector<std::int32_t> opened;
    PortTable ports;
};

std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char(i * 7 + 3);
    return s;
}

TEST_F(PortTest, NumbersRunInOrderAndWrapPastOpenOnes) {
    std::int32_t number = ports.AllocatePortNumber();
    EXPECT_GE(number, 1);
    while (number != 32767) {
        const std::int32_t next = ports.AllocatePortNumber();
        ASSERT_EQ(next, number + 1) << "numbers are handed out in order";
        number = next;
    }
    ASSERT_TRUE(ports.OpenPort(1, "ONE"));
    opened.push_back(1);
    EXPECT_EQ(ports.AllocatePortNumber(), 2) << "after 32767 the counter wraps to 1 and skips the open number 1";
}

// Opening gives the port, or the reason it did not open; a port closes with
// its object.
TEST_F(PortTest, OpeningGivesThePortOrItsFailure) {
    FakeDeviceNamed("COM9").openError = 2;
    FakeDeviceNamed("notes.txt").kind = DeviceKind::DiskFile;
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"COM5", 0}, {"COM9", 2}, {"CO?5", PortErrorBadName}, {"", PortErrorBadName}, {"notes.txt", PortErrorDiskFile},
    };
    for (const auto& c : cases) {
        const PortOpening opening = OpenSource(c.name);
        EXPECT_EQ(opening.port != nullptr, c.error == 0) << c.name;
        EXPECT_EQ(opening.failure.error, c.error) << c.name;
        EXPECT_TRUE(opening.failure.opening) << c.name;
    }
    EXPECT_EQ(FakeDeviceNamed("COM5").opens, 1);
    EXPECT_FALSE(FakeDeviceNamed("COM5").open) << "the port closed with its object";
    EXPECT_EQ(FakeDeviceNamed("CO?5").opens, 0);
}

// What an operation gave belongs to its port, and each table (each run's)
// has its own numbers, ports and last error: nothing is shared between them.
TEST_F(PortTest, PortsAndTablesKeepTheirOwnOutcomes) {
    PortOpening a = OpenSource("COM5");
    PortOpening b = OpenSource("COM6");
    ASSERT_TRUE(a.port && b.port);
    EXPECT_EQ(a.port->ReadBytes(0), "");
    EXPECT_EQ(a.port->Error(), PortErrorBadCount);
    EXPECT_EQ(b.port->Error(), 0) << "one port's failure is not another's";
    EXPECT_TRUE(a.port->Close());
    EXPECT_TRUE(a.port->Close()) << "a second close does nothing and succeeds";
    EXPECT_EQ(FakeDeviceNamed("COM5").closes, 1);
    EXPECT_EQ(a.port->QueueCount(), 0);
    EXPECT_EQ(a.port->Error(), PortErrorNotOpen);

    const std::int32_t number = Open("COM7");
    PortTable other;
    EXPECT_EQ(other.AllocatePortNumber(), 1) << "another table counts from the start";
    EXPECT_FALSE(other.PortIsOpen(number));
    EXPECT_FALSE(other.OpenPort(number, "*"));
    EXPECT_EQ(other.LastPortError(), PortErrorBadName);
    EXPECT_EQ(ports.LastPortError(), 0) << "the other table's failure is not this one's";
    EXPECT_EQ(other.LastPortFailure().error, PortErrorBadName);
    EXPECT_EQ(ports.LastPortFailure().error, 0);
}

TEST_F(PortTest, RefusedNamesTouchNoDevice) {
    for (const char* name : {"", "COM*", "CO?3", "*", "/dev/tty?"}) {
        EXPECT_FALSE(ports.OpenPort(ports.AllocatePortNumber(), name)) << name;
        EXPECT_NE(ports.LastPortError(), 0);
    }
    EXPECT_TRUE(FakeDeviceLog().empty()) << "a refused name must not reach the device";
}

TEST_F(PortTest, RefusedNumbers) {
    EXPECT_FALSE(ports.OpenPort(-1, "COM5"));
    const std::int32_t number = Open("COM5");
    EXPECT_FALSE(ports.OpenPort(number, "COM6")) << "a number that is open already";
    EXPECT_EQ(FakeDeviceNamed("COM6").opens, 0);
}

TEST_F(PortTest, DeviceThatFailsToOpenLeavesNothingRegistered) {
    FakeDeviceNamed("COM9").openError = 2;
    const std::int32_t number = ports.AllocatePortNumber();
    EXPECT_FALSE(ports.OpenPort(number, "COM9"));
    EXPECT_EQ(ports.LastPortError(), 2);
    EXPECT_EQ(ports.InputQueueCount(number), 0);
    EXPECT_NE(ports.LastPortError(), 0);
    EXPECT_TRUE(ports.ClosePort(number)) << "closing a number whose open failed does nothing and succeeds";
}

TEST_F(PortTest, DiskFileIsOpenedRecognisedAndClosed) {
    FakeDevice& file = FakeDeviceNamed("notes.txt");
    file.kind = DeviceKind::DiskFile;
    const std::int32_t number = ports.AllocatePortNumber();
    EXPECT_FALSE(ports.OpenPort(number, "notes.txt"));
    EXPECT_EQ(file.opens, 1);
    EXPECT_EQ(file.closes, 1);
    EXPECT_FALSE(file.open);
    EXPECT_FALSE(ports.SetPortOption(number, PortOption::LineSpeed, 9600)) << "nothing registered";
}

TEST_F(PortTest, LongNameIsCutTo255Characters) {
    const std::string longName(300, 'A');
    Open(longName);
    EXPECT_EQ(FakeDeviceNamed(std::string(255, 'A')).opens, 1);
}

TEST_F(PortTest, OptionsReachTheDeviceOnlyWhileOpen) {
    const std::int32_t number = Open("COM5");
    EXPECT_TRUE(ports.SetPortOption(number, PortOption::DataBits, 8));
    FakeDeviceNamed("COM5").optionFails = true;
    FakeDeviceNamed("COM5").failingOption = PortOption::LineSpeed;
    EXPECT_FALSE(ports.SetPortOption(number, PortOption::LineSpeed, 12345));
    EXPECT_NE(ports.LastPortError(), 0);
    ASSERT_EQ(FakeDeviceNamed("COM5").applied.size(), 1u);
    EXPECT_EQ(FakeDeviceNamed("COM5").applied[0], std::make_pair(PortOption::DataBits, 8));
    ports.ClosePort(number);
    EXPECT_FALSE(ports.SetPortOption(number, PortOption::DataBits, 8));
}

TEST_F(PortTest, CountAndReadDeliverInArrivalOrder) {
    const std::int32_t number = Open("COM5");
    FakeDevice& dev = FakeDeviceNamed("COM5");
    const std::string burst = Bytes(100);
    dev.Receive(burst);
    EXPECT_EQ(ports.InputQueueCount(number), 100);
    EXPECT_EQ(ports.InputQueueCount(number), 100) << "counting consumes nothing";
    EXPECT_EQ(ports.ReadPortBytes(number, 100), burst);
    EXPECT_EQ(ports.LastPortError(), 0);
    EXPECT_EQ(dev.readRequests, std::vector<std::uint32_t>{100});
    EXPECT_EQ(ports.InputQueueCount(number), 0);
}

TEST_F(PortTest, LargeBurstIsReadInPiecesOfAtMost512) {
    const std::int32_t number = Open("COM5");
    FakeDevice& dev = FakeDeviceNamed("COM5");
    const std::string burst = Bytes(1000);
    dev.Receive(burst);
    ASSERT_EQ(ports.InputQueueCount(number), 1000);
    EXPECT_EQ(ports.ReadPortBytes(number, 1000), burst);
    EXPECT_EQ(dev.readRequests, (std::vector<std::uint32_t>{512, 488}));
}

TEST_F(PortTest, BytesArrivingAfterTheCountStayHeldForTheNextRead) {
    const std::int32_t number = Open("COM5");
    FakeDevice& dev = FakeDeviceNamed("COM5");
    const std::string all = Bytes(110);
    dev.Receive(all.substr(0, 100));
    ASSERT_EQ(ports.InputQueueCount(number), 100);
    dev.Receive(all.substr(100));
    EXPECT_EQ(ports.ReadPortBytes(number, 100), all.substr(0, 100));
    EXPECT_EQ(dev.readRequests, std::vector<std::uint32_t>{110}) << "the device read takes all waiting bytes";
    EXPECT_EQ(ports.InputQueueCount(number), 10) << "held bytes are part of the next count";
    dev.Receive("xyz");
    EXPECT_EQ(ports.InputQueueCount(number), 13);
    EXPECT_EQ(ports.ReadPortBytes(number, 13), all.substr(100) + "xyz") << "held bytes come first, none twice";
}

TEST_F(PortTest, RawBytesPassUnchanged) {
    const std::int32_t number = Open("COM5");
    const std::string raw("\x00\x0A\x0D\x11\x13\x7F\xFF", 7);
    FakeDeviceNamed("COM5").Receive(raw);
    ASSERT_EQ(ports.InputQueueCount(number), 7);
    EXPECT_EQ(ports.ReadPortBytes(number, 7), raw);
}

TEST_F(PortTest, LineErrorsFailOneCountAndAreCleared) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool fails;
    };
    const Case cases[] = {
        {"receive queue overflow", CE_RXOVER_FLAG, true}, {"overrun", CE_OVERRUN_FLAG, true},
        {"framing", CE_FRAME_FLAG, true},                 {"transmit queue full", CE_TXFULL_FLAG, true},
        {"I/O error", CE_IOE_FLAG, true},                 {"parity", CE_RXPARITY_FLAG, false},
        {"break", CE_BREAK_FLAG, false},
    };
    const std::int32_t number = Open("COM5");
    FakeDevice& dev = FakeDeviceNamed("COM5");
    dev.Receive(Bytes(40));
    for (const Case& c : cases) {
        dev.pendingErrors = c.flags;
        EXPECT_EQ(ports.InputQueueCount(number), c.fails ? 0 : 40) << c.name;
        EXPECT_EQ(ports.LastPortError() != 0, c.fails) << c.name;
        EXPECT_EQ(ports.InputQueueCount(number), 40) << c.name << ": the next count is a true one";
    }
}

TEST_F(PortTest, CountIsZeroWhenTheStatusQueryFails) {
    const std::int32_t number = Open("COM5");
    FakeDevice& dev = FakeDeviceNamed("COM5");
    dev.Receive(Bytes(10));
    dev.queryFails = true;
    EXPECT_EQ(ports.InputQueueCount(number), 0);
    EXPECT_NE(ports.LastPortError(), 0);
}

TEST_F(PortTest, ReadFailures) {
    const std::int32_t number = Open("COM5");
    FakeDevice& dev = FakeDeviceNamed("COM5");

    EXPECT_EQ(ports.ReadPortBytes(number, 0), "");
    EXPECT_NE(ports.LastPortError(), 0) << "a count below 1 fails";
    EXPECT_EQ(ports.ReadPortBytes(number + 1000, 5), "");
    EXPECT_NE(ports.LastPortError(), 0) << "a number that is not open fails";

    dev.Receive("abc");
    dev.readFails = true;
    EXPECT_EQ(ports.ReadPortBytes(number, 3), "");
    EXPECT_NE(ports.LastPortError(), 0) << "a failing device read gives the empty string";
    dev.readFails = false;

    dev.readGivesNothing = true;
    EXPECT_EQ(ports.ReadPortBytes(number, 3), "");
    EXPECT_NE(ports.LastPortError(), 0) << "a device read of no bytes ends the read";
}

TEST_F(PortTest, ReadOfMissingBytesGivesUpWithWhatArrived) {
    const std::int32_t number = Open("COM5");
    FakeDeviceNamed("COM5").Receive("abc");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ports.ReadPortBytes(number, 10), "abc");
    EXPECT_NE(ports.LastPortError(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the wait must end";
}

TEST_F(PortTest, OutOfMemoryForTheRecordTouchesNoDevice) {
    FakeDevice& dev = FakeDeviceNamed("COM5");
    const std::int32_t number = ports.AllocatePortNumber();
    bool succeeded = true;
    FailAllocations = true;
    try {
        succeeded = ports.OpenPort(number, "COM5");
    } catch (...) {
        FailAllocations = false;
        FAIL() << "running out of memory threw out of the open";
    }
    FailAllocations = false;
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(ports.LastPortError(), PortErrorNoMemory);
    EXPECT_EQ(dev.opens, 0) << "the record comes before the device is opened";
    EXPECT_EQ(ports.InputQueueCount(number), 0);
    EXPECT_TRUE(ports.OpenPort(number, "COM5")) << "nothing was left registered";
    opened.push_back(number);
}

TEST_F(PortTest, AGonePortIsReportedOnceItsLastBytesAreDelivered) {
    const std::int32_t number = Open("COM5");
    FakeDevice& dev = FakeDeviceNamed("COM5");
    dev.pendingErrors = CE_FRAME_FLAG;
    EXPECT_FALSE(ports.PortGone(number));
    EXPECT_EQ(dev.pendingErrors, CE_FRAME_FLAG) << "a device that has not gone is left alone";
    dev.pendingErrors = 0;
    dev.Receive("abc");
    dev.gone = true;
    EXPECT_EQ(ports.InputQueueCount(number), 0) << "the loss is reported once";
    EXPECT_FALSE(ports.PortGone(number)) << "three bytes are still to be delivered";
    EXPECT_EQ(ports.InputQueueCount(number), 3);
    EXPECT_EQ(ports.ReadPortBytes(number, 3), "abc");
    EXPECT_TRUE(ports.PortGone(number));
    EXPECT_TRUE(ports.ClosePort(number));
    EXPECT_FALSE(ports.PortGone(number)) << "a closed port is not open to be gone";
}

TEST_F(PortTest, PresenceIsAskedOnlyForUsableNames) {
    FakeDeviceNamed("COM5").present = false;
    EXPECT_FALSE(PortMayBePresent("COM5"));
    FakeDeviceNamed("COM5").present = true;
    EXPECT_TRUE(PortMayBePresent("COM5"));
    EXPECT_FALSE(PortMayBePresent("COM*"));
    EXPECT_FALSE(PortMayBePresent(""));
}

TEST_F(PortTest, CloseTwiceAndCloseFailure) {
    const std::int32_t number = Open("COM5");
    FakeDevice& dev = FakeDeviceNamed("COM5");
    EXPECT_TRUE(ports.ClosePort(number));
    EXPECT_EQ(dev.closes, 1);
    EXPECT_TRUE(ports.ClosePort(number)) << "a second close does nothing and succeeds";
    EXPECT_EQ(dev.closes, 1);

    const std::int32_t other = Open("COM6");
    FakeDeviceNamed("COM6").closeError = 6;
    EXPECT_FALSE(ports.ClosePort(other));
    EXPECT_EQ(ports.LastPortError(), 6);
    EXPECT_EQ(ports.InputQueueCount(other), 0) << "removed from the table all the same";
}

// A burst its sender ended (a listener's connection closed) is known as
// such with the count that counted it, and only then.
TEST_F(PortTest, AnEndedBurstIsToldWithItsCount) {
    const std::int32_t number = Open("listen:9100");
    FakeDevice& dev = FakeDeviceNamed("listen:9100");
    dev.Receive(Bytes(30));
    ASSERT_EQ(ports.InputQueueCount(number), 30);
    EXPECT_FALSE(ports.CountedBurstEnded(number));
    dev.ended = true;
    EXPECT_FALSE(ports.CountedBurstEnded(number)) << "only a count says it";
    ASSERT_EQ(ports.InputQueueCount(number), 30);
    EXPECT_TRUE(ports.CountedBurstEnded(number));
    EXPECT_EQ(ports.ReadPortBytes(number, 30), Bytes(30));
    EXPECT_EQ(ports.InputQueueCount(number), 0);
    EXPECT_FALSE(ports.CountedBurstEnded(number)) << "read: nothing is left to end";
    EXPECT_FALSE(ports.CountedBurstEnded(ports.AllocatePortNumber())) << "a number that is not open";
}

// RECORD's tap: bytes the port table already took from the device are
// older than what the device still holds, and come first; none twice.
TEST_F(PortTest, TheTapGetsHeldBytesFirstThenEachArrival) {
    const std::int32_t number = Open("COM5");
    FakeDevice& dev = FakeDeviceNamed("COM5");
    const std::string all = Bytes(110);
    dev.Receive(all.substr(0, 100));
    ASSERT_EQ(ports.InputQueueCount(number), 100);
    dev.Receive(all.substr(100, 6));
    ASSERT_EQ(ports.ReadPortBytes(number, 100), all.substr(0, 100));  // 6 now held by the port table
    dev.Receive(all.substr(106));                                  // 4 in the device
    std::string tapped;
    ASSERT_TRUE(ports.TapPort(number, ByteSink{[](void* into, const std::uint8_t* bytes, std::size_t count) {
                                             static_cast<std::string*>(into)->append(
                                                 reinterpret_cast<const char*>(bytes), count);
                                             return true;
                                         },
                                         &tapped}));
    EXPECT_EQ(tapped, all.substr(100));
    dev.Receive("xyz");
    EXPECT_EQ(tapped, all.substr(100) + "xyz");
    EXPECT_EQ(ports.ReadPortBytes(number, 13), all.substr(100) + "xyz") << "the tap takes nothing from the reader";
}

TEST_F(PortTest, OnlyASourceThatMayBeWrittenToAnswers) {
    const std::int32_t serial = Open("COM5");
    EXPECT_FALSE(ports.AnswerPort(serial));
    EXPECT_EQ(ports.LastPortError(), PortErrorNotAnswerable);
    FakeDeviceNamed("pty").answerable = true;
    const std::int32_t pty = Open("pty");
    EXPECT_TRUE(ports.AnswerPort(pty));
    EXPECT_TRUE(FakeDeviceNamed("pty").answering);
    EXPECT_FALSE(ports.AnswerPort(ports.AllocatePortNumber()));
    EXPECT_EQ(ports.LastPortError(), PortErrorNotOpen);
}

}  // namespace
