// The Win32 device layer: the control-block rules of each line setting, the
// name conversion, and what opening tells apart. Serial lines themselves are
// exercised end to end by the system test on a pseudo-terminal.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "serial/comm_state_win32.h"
#include "serial/device.h"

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

}  // namespace
