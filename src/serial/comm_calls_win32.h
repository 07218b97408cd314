// The Win32 calls that the device layer makes, gathered in one table so that
// tests can stand in for a device that fails in ways a real one rarely does
// (codes of corrupted memory, removal, running out of memory). The program
// itself never changes the table.
#pragma once

#include <windows.h>

struct CommCalls {
    decltype(&::CreateFileW) CreateFileW = ::CreateFileW;
    decltype(&::GetFileType) GetFileType = ::GetFileType;
    decltype(&::CloseHandle) CloseHandle = ::CloseHandle;
    decltype(&::ClearCommError) ClearCommError = ::ClearCommError;
    decltype(&::ReadFile) ReadFile = ::ReadFile;
    decltype(&::GetCommState) GetCommState = ::GetCommState;
    decltype(&::SetCommState) SetCommState = ::SetCommState;
    decltype(&::GetCommProperties) GetCommProperties = ::GetCommProperties;
    decltype(&::SetupComm) SetupComm = ::SetupComm;
    decltype(&::EscapeCommFunction) EscapeCommFunction = ::EscapeCommFunction;
    // How the process ends when its memory is found corrupted.
    decltype(&::ExitProcess) ExitProcess = ::ExitProcess;
};

// The table in use; the real calls unless a test has replaced some.
CommCalls& DeviceCalls();
