// replay:FILE on POSIX: a recording played at its pace on the reader
// thread, each piece delivered at its time since the open, the pause before
// the first included. Afterwards the source stays open and quiet, so the
// last picture stays as on a port that sends nothing more; a recording that
// ends in a cut or broken record says so (a notice) where it stops.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <istream>
#include <memory>
#include <streambuf>

#include "serial/device_posix.h"
#include "serial/recording.h"

namespace {

// The recording's descriptor as a stream for the reader.
class FdBuffer final : public std::streambuf {
public:
    explicit FdBuffer(Fd fd) : fd_(std::move(fd)) {}

private:
    int_type underflow() override {
        ssize_t got;
        do got = ::read(fd_.Get(), buffer_, sizeof buffer_);
        while (got < 0 && errno == EINTR);
        if (got <= 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(buffer_[0]);
    }
    Fd fd_;
    char buffer_[64 * 1024];
};

class ReplaySource final : public Source {
public:
    explicit ReplaySource(Fd fd) : buffer_(std::move(fd)), in_(&buffer_), reader_(in_) {}
    // 0, or why the file is no recording to play.
    int Start() { return reader_.ReadHeader().empty() ? 0 : PortErrorNotRecording; }
    void Read(Device& device) override;

private:
    FdBuffer buffer_;
    std::istream in_;
    RecordingReader reader_;
};

void ReplaySource::Read(Device& device) {
    const auto start = std::chrono::steady_clock::now();
    while (const auto piece = reader_.Next()) {
        if (!device.SleepUntil(ReplayDeadline(start, piece->atUs))) return;
        if (!device.PauseWhileFull()) return;
        // A sink that wants no more at once is not waited for: the recording keeps its own pace.
        device.Deliver(reinterpret_cast<const std::uint8_t*>(piece->bytes.data()), piece->bytes.size());
    }
    if (!reader_.Problem().empty()) device.Notice(SourceEvent::ReplayStopped, reader_.Problem());
    device.WaitForStop();
}

}  // namespace

int OpenReplaySource(const SourceName& name, Device& device) {
    // Without waiting: a FIFO would hold the open until a writer came.
    Fd fd(::open(name.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) return LastErrno();
    struct stat status;
    if (::fstat(fd.Get(), &status) != 0) return LastErrno();
    if (!S_ISREG(status.st_mode)) return S_ISDIR(status.st_mode) ? EISDIR : PortErrorNotRecording;
    auto source = std::make_unique<ReplaySource>(std::move(fd));
    if (int rc = source->Start()) return rc;
    device.source = std::move(source);
    return 0;
}
