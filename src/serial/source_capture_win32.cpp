// capture:FILE on Windows: the capture decoded on the loop's pumps, a piece
// ahead at most, each handed over when its capture time (after SPEED) has
// come; afterwards it stays open and quiet and says what it found, as on
// POSIX (source_capture_posix.cpp).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include <windows.h>

#include "capture/player.h"
#include "serial/recording.h"
#include "serial/source_win32.h"
#include "text/ansi_win32.h"

namespace {

// About a millisecond of decoding at most a pump (a change costs a few
// nanoseconds; a session's chunk is inflated at most once).
constexpr std::size_t ChangesAPump = 100000;

class CaptureSource final : public WinSource {
public:
    explicit CaptureSource(std::unique_ptr<capture::CapturePlayer> player) : player_(std::move(player)) {
        start_ = std::chrono::steady_clock::now();
    }
    bool Pump(SourceQueue& queue) override {
        const auto now = std::chrono::steady_clock::now();
        // A bounded share of the decoding a pump: the loop is the window's.
        std::size_t changes = ChangesAPump;
        for (int pieces = 0; pieces < 16 && !queue.Holding(); ++pieces) {
            if (!next_) next_ = player_->Next(changes);
            if (!next_ || now < ReplayDeadline(start_, next_->atUs)) break;
            const SourceTime time{next_->firstNs, next_->lastNs};
            queue.Deliver(reinterpret_cast<const std::uint8_t*>(next_->bytes.data()), next_->bytes.size(), nullptr, &time);
            next_.reset();
        }
        if (!next_ && player_->Ended() && !told_) {
            told_ = true;
            queue.Notice(SourceEvent::CaptureEnded, player_->Summary());
        }
        return true;
    }

private:
    std::unique_ptr<capture::CapturePlayer> player_;
    std::chrono::steady_clock::time_point start_;
    std::optional<capture::CapturePiece> next_;
    bool told_ = false;
};

}  // namespace

int OpenCaptureSource(const SourceName& name, std::unique_ptr<WinSource>& source) {
    const std::wstring path = AnsiToWide(name.path);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return int(GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_DIRECTORY;
    auto file = std::make_unique<std::ifstream>(std::filesystem::path(path), std::ios::binary);
    if (!*file) return ERROR_FILE_NOT_FOUND;
    std::string problem;
    auto player = capture::CapturePlayer::Open(std::move(file), name.bus, problem);
    if (!player) return PortErrorNotCapture;
    source = std::make_unique<CaptureSource>(std::move(player));
    return 0;
}
