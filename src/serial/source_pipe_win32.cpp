// \\.\pipe\NAME on Windows: the client end of a named pipe, as QEMU's and
// Hyper-V's serial ports offer one. Only what PeekNamedPipe reports is read,
// so a read never waits; the pipe is opened for reading alone and never
// written to. The server closing its end is the port going away.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "serial/source_win32.h"
#include "text/ansi_win32.h"

namespace {

// What one pump takes at most, so that a flood cannot hold the window up.
constexpr DWORD PumpLimit = 1024 * 1024;

class PipeSource final : public WinSource {
public:
    explicit PipeSource(HANDLE pipe) : pipe_(pipe) {}
    ~PipeSource() override { CloseHandle(pipe_); }
    bool Pump(SourceQueue& queue) override;

private:
    HANDLE pipe_;
    std::vector<std::uint8_t> chunk_ = std::vector<std::uint8_t>(64 * 1024);
};

bool PipeSource::Pump(SourceQueue& queue) {
    for (DWORD taken = 0; taken < PumpLimit;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        DWORD got = 0;
        const DWORD want = std::min<DWORD>(available, DWORD(chunk_.size()));
        // A message-mode pipe reports the rest of a longer message as "more data": still a read.
        if (!ReadFile(pipe_, chunk_.data(), want, &got, nullptr) && GetLastError() != ERROR_MORE_DATA) return false;
        if (got == 0) return true;
        queue.Deliver(chunk_.data(), got);
        taken += got;
    }
    return true;
}

}  // namespace

int OpenPipeSource(const SourceName& name, std::unique_ptr<WinSource>& source) {
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const HANDLE pipe = CreateFileW(AnsiToWide(name.path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD code = GetLastError();
    SetErrorMode(previousMode);
    if (pipe == INVALID_HANDLE_VALUE) return int(code ? code : ERROR_GEN_FAILURE);
    source = std::make_unique<PipeSource>(pipe);
    return 0;
}
