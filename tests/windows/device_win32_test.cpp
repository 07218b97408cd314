// The Win32 device layer: the control-block rules of each line setting, the
// name conversion, and what opening tells apart. Serial lines themselves are
// exercised end to end by the system test on a pseudo-terminal.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "serial/comm_calls_win32.h"
#include "serial/comm_state_win32.h"
#include "serial/device.h"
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

// The DCB's flag word, as the driver sees it.
DWORD FlagWord(const DCB& dcb) {
    DWORD word;
    std::memcpy(&word, reinterpret_cast<const char*>(&dcb) + offsetof(DCB, BaudRate) + sizeof(DWORD), sizeof word);
    return word;
}

void SetFlagWord(DCB& dcb, DWORD word) {
    std::memcpy(reinterpret_cast<char*>(&dcb) + offsetof(DCB, BaudRate) + sizeof(DWORD), &word, sizeof word);
}

DCB FilledBlock() {
    DCB dcb;
    std::memset(&dcb, 0xA5, sizeof dcb);
    dcb.DCBlength = sizeof(DCB);
    return dcb;
}

// Everything outside the named bytes must be as it was.
void ExpectOnlyChanged(const DCB& before, const DCB& after, std::initializer_list<std::size_t> changedOffsets) {
    for (std::size_t at = 0; at < sizeof(DCB); ++at) {
        bool allowed = false;
        for (std::size_t offset : changedOffsets) allowed |= at == offset;
        if (allowed) continue;
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(&before)[at], reinterpret_cast<const unsigned char*>(&after)[at])
            << "byte " << at << " changed";
    }
}

const std::size_t FlagBytes[] = {8, 9, 10, 11};

TEST(CommStateRules, HandshakingOffClearsFlowControlAndModemLinesOnly) {
    DCB dcb = FilledBlock();
    SetFlagWord(dcb, 0xFFFFFFFF);
    const DCB before = dcb;
    CommStateRuleFor(PortOption::HandshakingOff)(dcb, 12345);
    EXPECT_EQ(FlagWord(dcb), 0xFFFFCC03u);
    EXPECT_TRUE(dcb.fBinary && dcb.fParity && dcb.fErrorChar && dcb.fNull && dcb.fAbortOnError);
    ExpectOnlyChanged(before, dcb, {FlagBytes[0], FlagBytes[1], FlagBytes[2], FlagBytes[3]});
}

TEST(CommStateRules, LineSpeedTakesTheValueAsUnsigned) {
    for (std::int32_t value : {115200, 2400, 0, -300}) {
        DCB dcb = FilledBlock();
        const DCB before = dcb;
        CommStateRuleFor(PortOption::LineSpeed)(dcb, value);
        EXPECT_EQ(dcb.BaudRate, DWORD(std::uint32_t(value)));
        ExpectOnlyChanged(before, dcb, {4, 5, 6, 7});
    }
}

TEST(CommStateRules, StopBitCodeSetsTheLowByte) {
    DCB dcb = FilledBlock();
    CommStateRuleFor(PortOption::StopBitCode)(dcb, 0x102);
    EXPECT_EQ(dcb.StopBits, 2);
}

struct DataBitsCase {
    std::int32_t value;
    BYTE stopBitsBefore;
    BYTE parityBefore;
    BYTE byteSize, stopBits, parity;
    DWORD parityChecking;
};

TEST(CommStateRules, DataBitsAlsoFixFramingTheDriverWouldRefuse) {
    const DataBitsCase cases[] = {
        {8, TWOSTOPBITS, EVENPARITY, 8, ONESTOPBIT, NOPARITY, FALSE},
        {7, TWOSTOPBITS, EVENPARITY, 7, ONESTOPBIT, EVENPARITY, TRUE},  // parity stays with 7 bits
        {6, ONE5STOPBITS, ODDPARITY, 6, ONESTOPBIT, ODDPARITY, TRUE},
        {5, TWOSTOPBITS, ODDPARITY, 5, ONE5STOPBITS, ODDPARITY, TRUE},
        {5, ONESTOPBIT, ODDPARITY, 5, ONESTOPBIT, ODDPARITY, TRUE},
        {4, TWOSTOPBITS, ODDPARITY, 4, TWOSTOPBITS, ODDPARITY, TRUE},
        {-1, TWOSTOPBITS, ODDPARITY, 0xFF, ONESTOPBIT, NOPARITY, FALSE},  // taken as unsigned: large
        {0x108, TWOSTOPBITS, ODDPARITY, 8, ONESTOPBIT, NOPARITY, FALSE},
    };
    for (const auto& c : cases) {
        DCB dcb = FilledBlock();
        dcb.StopBits = c.stopBitsBefore;
        dcb.Parity = c.parityBefore;
        dcb.fParity = TRUE;
        CommStateRuleFor(PortOption::DataBits)(dcb, c.value);
        EXPECT_EQ(dcb.ByteSize, c.byteSize) << c.value;
        EXPECT_EQ(dcb.StopBits, c.stopBits) << c.value;
        EXPECT_EQ(dcb.Parity, c.parity) << c.value;
        EXPECT_EQ(DWORD(dcb.fParity), c.parityChecking) << c.value;
    }
}

TEST(CommStateRules, QueueAndBreakSettingsLeaveTheBlockAlone) {
    EXPECT_EQ(CommStateRuleFor(PortOption::ReceiveBufferSize), nullptr);
    EXPECT_EQ(CommStateRuleFor(PortOption::BreakState), nullptr);
}

TEST(DeviceName, ConvertsFromTheAnsiCodePageAndCutsAt255Characters) {
    EXPECT_EQ(ToDeviceName("COM3"), L"COM3");
    EXPECT_EQ(ToDeviceName("\\\\.\\COM12"), L"\\\\.\\COM12");
    EXPECT_EQ(ToDeviceName(""), L"");
    const DeviceName longName = ToDeviceName(std::string(300, 'A'));
    EXPECT_EQ(longName, std::wstring(255, L'A'));
    wchar_t expected = 0;
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "\xC4", 1, &expected, 1);
    EXPECT_EQ(ToDeviceName("\xC4"), std::wstring(1, expected));
}

class DeviceOpenTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!path.empty()) DeleteFileW(path.c_str());
    }
    std::wstring TemporaryFile() {
        wchar_t dir[MAX_PATH], file[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, L"sdt", 0, file);
        path = file;
        return path;
    }
    std::wstring path;
};

TEST_F(DeviceOpenTest, AMissingDeviceIsNotCreated) {
    const std::wstring name = TemporaryFile() + L".absent";
    DeviceHandle device;
    DeviceKind kind = DeviceKind::Other;
    EXPECT_NE(DeviceOpen(name, device, kind), 0);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES) << "the open created the file";
}

TEST_F(DeviceOpenTest, DeviceCallsLeaveTheErrorModeAsTheyFoundIt) {
    const UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
    DeviceHandle device;
    DeviceKind kind;
    EXPECT_NE(DeviceOpen(TemporaryFile() + L".absent", device, kind), 0);
    EXPECT_EQ(GetErrorMode(), UINT(SEM_NOGPFAULTERRORBOX));
    SetErrorMode(before);
}

TEST_F(DeviceOpenTest, ADiskFileIsReportedAsSuchAndClosesCleanly) {
    DeviceHandle device;
    DeviceKind kind = DeviceKind::Other;
    ASSERT_EQ(DeviceOpen(TemporaryFile(), device, kind), 0);
    EXPECT_EQ(kind, DeviceKind::DiskFile);
    EXPECT_EQ(DeviceClose(std::move(device)), 0);
    // Closed: the file can be deleted.
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    path.clear();
}

TEST_F(DeviceOpenTest, ACharacterDeviceIsOther) {
    DeviceHandle device;
    DeviceKind kind = DeviceKind::DiskFile;
    ASSERT_EQ(DeviceOpen(L"NUL", device, kind), 0);
    EXPECT_EQ(kind, DeviceKind::Other);
}

TEST_F(DeviceOpenTest, ASerialCallOnAFileFailsWithACode) {
    DeviceHandle device;
    DeviceKind kind;
    ASSERT_EQ(DeviceOpen(TemporaryFile(), device, kind), 0);
    EXPECT_NE(DeviceApplyOption(*device, PortOption::LineSpeed, 9600), 0);
    DeviceStatus status{123, 456};
    EXPECT_NE(DeviceQueryStatus(*device, status), 0);
    EXPECT_EQ(status.waiting, 0u);
}

// A serial device played by stand-ins for the Win32 calls: what each call
// gives back, and what the device layer asked of it.
namespace scripted {
HANDLE const Handle = reinterpret_cast<HANDLE>(std::uintptr_t(0x5150));
int creates = 0;
int closes = 0;
DWORD queryError = 0;   // ClearCommError fails with this code when not 0
DWORD closeError = 0;   // CloseHandle fails with this code when not 0
DWORD waiting = 0;
std::vector<UINT> exits;  // the exit codes the process would have ended with

HANDLE WINAPI CreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    ++creates;
    return Handle;
}
DWORD WINAPI GetFileType(HANDLE) { return FILE_TYPE_CHAR; }
BOOL WINAPI CloseHandle(HANDLE) {
    ++closes;
    SetLastError(closeError);
    return closeError == 0;
}
BOOL WINAPI ClearCommError(HANDLE, LPDWORD errors, LPCOMSTAT comStat) {
    if (queryError != 0) {
        SetLastError(queryError);
        return FALSE;
    }
    *errors = 0;
    *comStat = COMSTAT{};
    comStat->cbInQue = waiting;
    return TRUE;
}
void WINAPI ExitProcess(UINT code) { exits.push_back(code); }
// A line that keeps bringing bytes: each read takes what is waiting (bytes
// counting up from 0), and meanwhile the next of `arriving` comes, or, with
// `endless`, as much again.
std::vector<DWORD> arriving;
bool endless = false;
std::uint8_t nextByte = 0;
BOOL WINAPI ReadFile(HANDLE, LPVOID into, DWORD want, LPDWORD got, LPOVERLAPPED) {
    const DWORD give = std::min(want, waiting);
    for (DWORD i = 0; i < give; ++i) static_cast<std::uint8_t*>(into)[i] = nextByte++;
    *got = give;
    waiting -= give;
    if (endless) {
        waiting += give;
    } else if (!arriving.empty()) {
        waiting += arriving.front();
        arriving.erase(arriving.begin());
    }
    return TRUE;
}
std::vector<std::string> settings;  // the setting calls, in order, with what they set
BOOL WINAPI GetCommState(HANDLE, LPDCB dcb) {
    settings.push_back("GetCommState");
    *dcb = DCB{};
    dcb->DCBlength = sizeof(DCB);
    return TRUE;
}
BOOL WINAPI SetCommState(HANDLE, LPDCB dcb) {
    settings.push_back("SetCommState " + std::to_string(dcb->BaudRate));
    return TRUE;
}
BOOL WINAPI GetCommProperties(HANDLE, LPCOMMPROP properties) {
    settings.push_back("GetCommProperties");
    *properties = COMMPROP{};
    properties->dwCurrentTxQueue = 77;
    return TRUE;
}
BOOL WINAPI SetupComm(HANDLE, DWORD input, DWORD output) {
    settings.push_back("SetupComm " + std::to_string(input) + " " + std::to_string(output));
    return TRUE;
}
BOOL WINAPI EscapeCommFunction(HANDLE, DWORD function) {
    settings.push_back("EscapeCommFunction " + std::to_string(function));
    return TRUE;
}
}  // namespace scripted

class ScriptedDevice : public ::testing::Test {
protected:
    void SetUp() override {
        saved = DeviceCalls();
        DeviceCalls().CreateFileW = scripted::CreateFileW;
        DeviceCalls().GetFileType = scripted::GetFileType;
        DeviceCalls().CloseHandle = scripted::CloseHandle;
        DeviceCalls().ClearCommError = scripted::ClearCommError;
        DeviceCalls().ExitProcess = scripted::ExitProcess;
        DeviceCalls().GetCommState = scripted::GetCommState;
        DeviceCalls().SetCommState = scripted::SetCommState;
        DeviceCalls().GetCommProperties = scripted::GetCommProperties;
        DeviceCalls().SetupComm = scripted::SetupComm;
        DeviceCalls().EscapeCommFunction = scripted::EscapeCommFunction;
        DeviceCalls().ReadFile = scripted::ReadFile;
        scripted::arriving.clear();
        scripted::endless = false;
        scripted::nextByte = 0;
        scripted::settings.clear();
        scripted::creates = scripted::closes = 0;
        scripted::queryError = scripted::closeError = scripted::waiting = 0;
        scripted::exits.clear();
    }
    void TearDown() override {
        scripted::queryError = scripted::closeError = 0;
        ports.ClosePort(number);
        DeviceCalls() = saved;
    }
    void OpenScripted() {
        number = ports.AllocatePortNumber();
        ASSERT_TRUE(ports.OpenPort(number, "COM3"));
    }
    CommCalls saved;
    PortTable ports;
    std::int32_t number = 0;
};

const DWORD CorruptedMemoryCodes[] = {ERROR_ARENA_TRASHED, ERROR_INVALID_BLOCK, ERROR_BAD_ENVIRONMENT};

TEST_F(ScriptedDevice, OnlyTheCountsQueryEndsTheProcessOnCorruptedMemory) {
    OpenScripted();
    for (DWORD code : CorruptedMemoryCodes) {
        scripted::exits.clear();
        scripted::queryError = code;
        // The read's wait asks the same question and only reports.
        EXPECT_EQ(ports.ReadPortBytes(number, 5), "") << code;
        EXPECT_TRUE(scripted::exits.empty()) << code << ": the read's wait ended the process";
        EXPECT_EQ(ports.InputQueueCount(number), 0);
        EXPECT_EQ(scripted::exits, std::vector<UINT>{255}) << code << ": the count's query must end the process";
    }
    scripted::exits.clear();
    scripted::queryError = ERROR_INVALID_HANDLE;
    EXPECT_EQ(ports.InputQueueCount(number), 0);
    EXPECT_TRUE(scripted::exits.empty()) << "any other failure is only reported";
}

// Each option reaches its own calls, and a value that names no option
// reaches none (an option table one row short would have set the break).
TEST_F(ScriptedDevice, EachOptionReachesItsOwnCallsAndNoOtherDoes) {
    OpenScripted();
    struct Case {
        PortOption option;
        std::int32_t value;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {PortOption::LineSpeed, 9600, {"GetCommState", "SetCommState 9600"}},
        {PortOption::ReceiveBufferSize, 20000, {"GetCommProperties", "SetupComm 20000 77"}},
        {PortOption::BreakState, 0, {"EscapeCommFunction " + std::to_string(CLRBREAK)}},
        {PortOption::BreakState, 1, {"EscapeCommFunction " + std::to_string(SETBREAK)}},
        {PortOption::StopBitCode, 0, {"GetCommState", "SetCommState 0"}},
        {PortOption::HandshakingOff, 0, {"GetCommState", "SetCommState 0"}},
        {PortOption::DataBits, 8, {"GetCommState", "SetCommState 0"}},
    };
    for (const Case& c : cases) {
        scripted::settings.clear();
        EXPECT_TRUE(ports.SetPortOption(number, c.option, c.value)) << int(c.option);
        EXPECT_EQ(scripted::settings, c.calls) << int(c.option);
    }
    scripted::settings.clear();
    EXPECT_FALSE(ports.SetPortOption(number, PortOption(PortOptionCount), 1));
    EXPECT_TRUE(scripted::settings.empty()) << "no call for an option that does not exist";
}

TEST_F(ScriptedDevice, TheOwnersCloseGoesThroughTheSameGuard) {
    for (DWORD code : CorruptedMemoryCodes) {
        scripted::exits.clear();
        scripted::closeError = code;
        {
            DeviceHandle device;
            DeviceKind kind{};
            ASSERT_EQ(DeviceOpen(L"COM3", device, kind), 0);
        }  // closed by its owner, as on an error path
        EXPECT_EQ(scripted::exits, std::vector<UINT>{255}) << code;
    }
    scripted::exits.clear();
    scripted::closeError = ERROR_INVALID_HANDLE;
    {
        DeviceHandle device;
        DeviceKind kind{};
        ASSERT_EQ(DeviceOpen(L"COM3", device, kind), 0);
    }
    EXPECT_TRUE(scripted::exits.empty());
}

TEST_F(ScriptedDevice, RunningOutOfMemoryBeforeTheOpenLeavesNoHandle) {
    const std::int32_t tried = ports.AllocatePortNumber();
    DeviceHandle device;
    DeviceKind kind{};
    int deviceResult = 0;
    bool portResult = true;
    bool threw = false;
    FailAllocations = true;
    try {
        deviceResult = DeviceOpen(L"COM3", device, kind);
        portResult = ports.OpenPort(tried, "COM3");
    } catch (...) {
        threw = true;
    }
    FailAllocations = false;
    EXPECT_FALSE(threw) << "running out of memory threw out of the open";
    EXPECT_NE(deviceResult, 0);
    EXPECT_FALSE(portResult);
    EXPECT_EQ(scripted::creates, 0) << "the device was opened before its record was made";
    EXPECT_EQ(scripted::closes, 0);
}

TEST_F(ScriptedDevice, ARemovedDeviceIsReportedGone) {
    const struct {
        DWORD code;
        bool gone;
    } cases[] = {
        {ERROR_DEVICE_REMOVED, true}, {ERROR_ACCESS_DENIED, true}, {ERROR_BAD_COMMAND, true},
        {ERROR_NOT_READY, true},  // what wine gives for a terminal that has hung up
        {ERROR_INVALID_PARAMETER, false},
    };
    for (const auto& c : cases) {
        OpenScripted();
        scripted::queryError = 0;
        scripted::waiting = 7;
        EXPECT_EQ(ports.InputQueueCount(number), 7);
        EXPECT_FALSE(ports.PortGone(number));
        scripted::queryError = c.code;
        EXPECT_EQ(ports.InputQueueCount(number), 0);
        EXPECT_EQ(ports.PortGone(number), c.gone) << c.code;
        EXPECT_TRUE(scripted::exits.empty());
        scripted::queryError = 0;
        ports.ClosePort(number);
    }
}

// Live frames: a pump reads on while more has come by the time its read is
// done, every byte once and in order, and stops at its limit under a flood
// that never pauses, so that the window's thread gets its turn; the next
// pump goes on where it stopped.
TEST_F(ScriptedDevice, APumpReadsOnWhileBytesKeepComingUpToItsLimit) {
    OpenScripted();
    std::vector<std::uint8_t> taken;
    int takes = 0;
    struct Into {
        std::vector<std::uint8_t>* bytes;
        int* takes;
    } into{&taken, &takes};
    ASSERT_TRUE(ports.StreamPort(number, ByteSink{[](void* context, const std::uint8_t* bytes, std::size_t count) {
                                                auto& to = *static_cast<Into*>(context);
                                                to.bytes->insert(to.bytes->end(), bytes, bytes + count);
                                                ++*to.takes;
                                                return false;  // a frame waits: the pump reads on all the same
                                            },
                                            &into}));
    const auto inOrder = [&](std::size_t from) {
        for (std::size_t i = from; i < taken.size(); ++i)
            if (taken[i] != std::uint8_t(i)) return false;
        return true;
    };
    scripted::waiting = 4000;
    scripted::arriving = {4000, 3000};
    ports.PumpPort(number);
    EXPECT_EQ(taken.size(), 11000u) << "what came while the pump read is taken in the same pump";
    EXPECT_EQ(takes, 3);
    EXPECT_TRUE(inOrder(0));
    EXPECT_EQ(scripted::waiting, 0u);

    taken.clear();
    scripted::nextByte = 0;
    scripted::waiting = 4096;
    scripted::endless = true;
    ports.PumpPort(number);
    EXPECT_EQ(taken.size(), 1024u * 1024u) << "a flood stops the pump at its limit";
    ports.PumpPort(number);
    EXPECT_EQ(taken.size(), 2u * 1024u * 1024u) << "and the next goes on";
    EXPECT_TRUE(inOrder(0));
    scripted::endless = false;
    scripted::waiting = 0;
}

}  // namespace
