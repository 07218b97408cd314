// capture:FILE on POSIX: a logic analyzer's capture decoded on the reader
// thread (capture/player.h), each piece delivered when its capture time
// comes (after SPEED), so no more than a piece is ever held. Afterwards the
// source stays open and quiet, as a replay does, and says what it found.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>

#include "capture/player.h"
#include "serial/device_posix.h"
#include "serial/recording.h"

namespace {

// About ten milliseconds of decoding.
constexpr std::size_t ChangesAShare = 1000000;

class CaptureSource final : public Source {
public:
    explicit CaptureSource(std::unique_ptr<capture::CapturePlayer> player) : player_(std::move(player)) {}
    void Read(Device& device) override {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            // In shares, so that a close is not kept waiting by a long quiet stretch.
            std::size_t changes = ChangesAShare;
            const auto piece = player_->Next(changes);
            if (!piece) {
                if (player_->Ended()) break;
                if (device.Stopping()) return;
                continue;
            }
            if (!device.SleepUntil(ReplayDeadline(start, piece->atUs))) return;
            if (!device.PauseWhileFull()) return;
            const SourceTime time{piece->firstNs, piece->lastNs};
            device.Deliver(reinterpret_cast<const std::uint8_t*>(piece->bytes.data()), piece->bytes.size(), {}, &time);
        }
        device.Notice(SourceEvent::CaptureEnded, player_->Summary());
        device.WaitForStop();
    }

private:
    std::unique_ptr<capture::CapturePlayer> player_;
};

}  // namespace

int OpenCaptureSource(const SourceName& name, Device& device) {
    struct stat status;
    if (::stat(name.path.c_str(), &status) != 0) return LastErrno();
    if (S_ISDIR(status.st_mode)) return EISDIR;
    // Only a file: the reader seeks (a sigrok session's directory is at its end).
    if (!S_ISREG(status.st_mode)) return PortErrorNotCapture;
    auto file = std::make_unique<std::ifstream>(name.path, std::ios::binary);
    if (!*file) return LastErrno();
    std::string problem;
    auto player = capture::CapturePlayer::Open(std::move(file), name.bus, problem);
    if (!player) return PortErrorNotCapture;
    device.source = std::make_unique<CaptureSource>(std::move(player));
    return 0;
}
