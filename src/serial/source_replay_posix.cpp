// replay:FILE on POSIX: a recording played at its pace on the reader
// thread, each piece delivered at its time since the open, the pause before
// the first included. Afterwards the source stays open and quiet, so the
// last picture stays as on a port that sends nothing more.
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>

#include "serial/device_posix.h"
#include "serial/recording.h"

namespace {

class ReplaySource final : public Source {
public:
    explicit ReplaySource(std::unique_ptr<std::ifstream> file) : file_(std::move(file)), reader_(*file_) {}
    // 0, or why the file is no recording to play.
    int Start() { return reader_.ReadHeader().empty() ? 0 : PortErrorNotRecording; }
    void Read(Device& device) override;

private:
    std::unique_ptr<std::ifstream> file_;
    RecordingReader reader_;
};

void ReplaySource::Read(Device& device) {
    const auto start = std::chrono::steady_clock::now();
    while (const auto piece = reader_.Next()) {
        if (!device.SleepUntil(start + std::chrono::microseconds(piece->atUs))) return;
        if (!device.PauseWhileFull()) return;
        // A sink that wants no more at once is not waited for: the recording keeps its own pace.
        device.Deliver(reinterpret_cast<const std::uint8_t*>(piece->bytes.data()), piece->bytes.size());
    }
    device.WaitForStop();
}

}  // namespace

int OpenReplaySource(const SourceName& name, Device& device) {
    auto file = std::make_unique<std::ifstream>(name.path, std::ios::binary);
    if (!*file) return errno != 0 ? errno : ENOENT;
    auto source = std::make_unique<ReplaySource>(std::move(file));
    if (int rc = source->Start()) return rc;
    device.source = std::move(source);
    return 0;
}
