// replay:FILE on Windows: the recording's pieces handed over as their time
// since the open comes, on the loop's pumps; afterwards it stays open and
// quiet, as on POSIX (source_replay_posix.cpp).
#include <chrono>
#include <fstream>
#include <optional>

#include <windows.h>

#include "serial/recording.h"
#include "serial/source_win32.h"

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
        while (next_ && now >= start_ + std::chrono::microseconds(next_->atUs)) {
            queue.Deliver(reinterpret_cast<const std::uint8_t*>(next_->bytes.data()), next_->bytes.size());
            next_ = reader_.Next();
        }
        return true;
    }

private:
    std::unique_ptr<std::ifstream> file_;
    RecordingReader reader_;
    std::chrono::steady_clock::time_point start_;
    std::optional<RecordedPiece> next_;
};

}  // namespace

int OpenReplaySource(const SourceName& name, std::unique_ptr<WinSource>& source) {
    auto file = std::make_unique<std::ifstream>(name.path, std::ios::binary);
    if (!*file) return ERROR_FILE_NOT_FOUND;
    auto replay = std::make_unique<ReplaySource>(std::move(file));
    if (int rc = replay->Start()) return rc;
    source = std::move(replay);
    return 0;
}
