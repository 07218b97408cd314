// replay:FILE on Windows: the recording's pieces handed over as their time
// since the open comes, on the loop's pumps; afterwards it stays open and
// quiet, as on POSIX (source_replay_posix.cpp), and a recording that ends in
// a cut or broken record says so where it stops.
#include <chrono>
#include <fstream>
#include <optional>

#include <windows.h>

#include "serial/recording.h"
#include "serial/source_win32.h"
#include "text/ansi_win32.h"

namespace {

class ReplaySource final : public WinSource {
public:
    explicit ReplaySource(std::unique_ptr<std::ifstream> file) : file_(std::move(file)), reader_(*file_) {}
    int Start() {
        if (!reader_.ReadHeader().empty()) return PortErrorNotRecording;
        start_ = std::chrono::steady_clock::now();
        next_ = reader_.Next();
        return 0;
    }
    bool Pump(SourceQueue& queue) override {
        const auto now = std::chrono::steady_clock::now();
        while (next_ && now >= ReplayDeadline(start_, next_->atUs)) {
            queue.Deliver(reinterpret_cast<const std::uint8_t*>(next_->bytes.data()), next_->bytes.size());
            next_ = reader_.Next();
        }
        if (!next_ && !reader_.Problem().empty() && !told_) {
            told_ = true;
            queue.Notice(SourceEvent::ReplayStopped, reader_.Problem());
        }
        return true;
    }

private:
    std::unique_ptr<std::ifstream> file_;
    RecordingReader reader_;
    std::chrono::steady_clock::time_point start_;
    std::optional<RecordedPiece> next_;
    bool told_ = false;
};

// Only a file on a disk is a recording: a pipe or a device would hold the
// reads.
int CheckDiskFile(const std::string& path) {
    SetLastError(0);
    const HANDLE file = CreateFileW(AnsiToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error != 0 ? int(error) : int(ERROR_FILE_NOT_FOUND);
    }
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? 0 : PortErrorNotRecording;
}

}  // namespace

int OpenReplaySource(const SourceName& name, std::unique_ptr<WinSource>& source) {
    if (int rc = CheckDiskFile(name.path)) return rc;
    auto file = std::make_unique<std::ifstream>(name.path, std::ios::binary);
    if (!*file) return ERROR_FILE_NOT_FOUND;
    auto replay = std::make_unique<ReplaySource>(std::move(file));
    if (int rc = replay->Start()) return rc;
    source = std::move(replay);
    return 0;
}
