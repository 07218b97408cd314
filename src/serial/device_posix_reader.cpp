// The reader thread of a POSIX device: it blocks in poll until bytes arrive,
// the device hangs up or the close asks it to stop, and moves what it reads
// into our queue (or, while streaming, hands it to the sink). A source that
// is no device node brings its own body (source_*_posix.cpp) over the same
// delivery.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>

#include "serial/device_posix.h"

namespace {

// The least time between two reads that only drop bytes into a full queue:
// a terminal's 4 KiB a read then drop at 4 MB/s, a burst's rest is gone
// well within a tick, and an always-readable device costs about 1 % of a core.
constexpr auto DropPace = std::chrono::milliseconds(1);
// The pseudo-terminals' terminal sides (Unix98 ptys).
constexpr unsigned PtyFirstMajor = 136;
constexpr unsigned PtyLastMajor = 143;
// A streamed read smaller than this is a line's trickle: the reader waits
// GatherPause before its next read, so that the bytes gather in the driver
// (a line at 12 Mbaud brings 2.4 KB meanwhile, well inside its buffer) and
// come in one read instead of one wake for every piece the driver hands on.
// It adds at most that much to the time a frame's last byte takes to its
// picture, well inside a refresh of the screen.
constexpr std::size_t TrickleBytes = 1024;
constexpr auto GatherPause = std::chrono::microseconds(2000);
// When the sink says how many bytes its frame still misses and the read
// gathered over a pause, which shows the line's pace, the reader waits until
// about those bytes have come (a tenth longer, so that the frame is whole
// when it reads): a frame then costs it one or two wakes instead of one
// every GatherPause. This holds for a read whose pace is under TrickleBytes
// a GatherPause and that is under PacedBytes: a larger one may be all a
// terminal holds (4 KB), which shows the reader's pace, not the line's;
// other reads go by their size as above. The wait is never longer than
// GatherBytes take, so that the next read stays under PacedBytes, and
// within ShortestGather to LongestGather (at a trickle's pace 4 KB at most
// gather meanwhile) or the sink's longest wait; a sink that bears less than
// GatherPause gets none.
constexpr std::size_t PacedBytes = 2 * TrickleBytes;
constexpr std::size_t GatherBytes = PacedBytes * 3 / 4;
constexpr auto ShortestGather = std::chrono::microseconds(1000);
constexpr auto LongestGather = std::chrono::microseconds(8000);
// After a larger read the reader reads on at once while the sink wants
// more, and waits this long while it is full (a frame not taken yet).
constexpr auto FullSinkPause = std::chrono::microseconds(1000);
constexpr auto ReadOn = std::chrono::microseconds(0);
// A read this large took all a terminal hands over at once (its 4 KiB buffer
// less one byte) or more: the bytes come faster than the reader takes them.
// The reader reads on at once, without waiting in poll and whatever the sink
// says, so that a flood is taken as fast as it comes; a frame sink keeps
// only the newest frame, so a full one is no reason to hold the line back.
constexpr std::size_t FullRead = 4095;

}  // namespace

void Device::StopReader() {
    if (!reader.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    room.notify_all();
    const char stop = 1;
    while (::write(wakeWrite.Get(), &stop, 1) < 0 && errno == EINTR) {
    }
    reader.join();
}

std::chrono::microseconds StreamedReadPause(std::size_t read, std::chrono::microseconds gathered, bool wantsMore,
                                            std::size_t missing, std::chrono::microseconds longest) {
    const bool paced = gathered.count() > 0 && read > 0 && read < PacedBytes && missing > 0 &&
                       (longest.count() == 0 || longest >= GatherPause) &&
                       double(read) * double(GatherPause.count()) < double(TrickleBytes) * double(gathered.count());
    if (paced) {
        // The time the bytes take at `read` bytes per `gathered`, in
        // floating point: no product can overflow.
        const double due = 1.1 * double(std::min(missing, GatherBytes)) * double(gathered.count()) / double(read);
        const auto most = longest.count() == 0 ? LongestGather : std::min(LongestGather, longest);
        return std::chrono::microseconds(
            std::int64_t(std::clamp(due, double(ShortestGather.count()), double(most.count()))));
    }
    if (read >= FullRead) return ReadOn;
    if (read < TrickleBytes) return GatherPause;
    return wantsMore ? ReadOn : FullSinkPause;
}

// The queue's rules (source_queue.h): the tap and the answers see every
// byte as it arrives, also the ones dropped; then the sink or the queue.
std::chrono::microseconds Device::Deliver(const std::uint8_t* bytes, std::size_t count,
                                          std::chrono::microseconds gathered, const SourceTime* time) {
    std::lock_guard<std::mutex> guard(lock);
    // Under the lock, so that the bytes queued before the sink was set
    // reach it first.
    bool wantsMore = true;
    const std::string reply = queue.Deliver(bytes, count, &wantsMore, time);
    if (!reply.empty()) WriteAnswers(reply);
    const ByteSink& sink = queue.Sink();
    if (!sink.take) return ReadOn;
    return StreamedReadPause(count, gathered, wantsMore, sink.missing ? sink.missing(sink.context) : 0,
                             sink.longestWait);
}

// A pause the close ends early: it writes to the wake pipe, which then stays
// readable. One call a pause: a condition variable would also take the lock
// and, woken by its timeout, hand it on with one more call.
bool Device::PauseBeforeNextRead(std::chrono::microseconds pause) {
    pollfd wake{wakeRead.Get(), POLLIN, 0};
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(pause);
    const timespec limit{time_t(whole.count()), long(std::chrono::nanoseconds(pause - whole).count())};
    if (::ppoll(&wake, 1, &limit, nullptr) < 0) return !Stopping();
    return wake.revents == 0;
}

// A full queue that holds its sender: no read until the run has taken
// bytes, so the sender waits in its socket or terminal. A full queue that
// drops: the reader reads on, so that the rest of the burst is dropped as
// it comes and every tick sees that it still comes, but a read a
// DropPace at most, so that a device that is always readable costs little.
bool Device::PauseWhileFull() {
    std::unique_lock<std::mutex> guard(lock);
    if (queue.Holding()) room.wait(guard, [this] { return stopping || !queue.Holding(); });
    else if (queue.Full()) room.wait_for(guard, DropPace, [this] { return stopping || !queue.Full(); });
    return !stopping;
}

void Device::MadeRoom() {
    if (!queue.Full()) room.notify_all();
}

bool Device::SenderCanWait() const {
    if (source) return true;
    struct stat info{};
    // The pseudo-terminals' terminal sides: their writer waits when full.
    return ::fstat(fd.Get(), &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= PtyFirstMajor &&
           major(info.st_rdev) <= PtyLastMajor;
}

void Device::MarkHungUp() {
    std::lock_guard<std::mutex> guard(lock);
    hungUp = true;
}

namespace {

// A connection's peer may have closed already: sent without SIGPIPE, which
// would end the program; a terminal is written to as such.
ssize_t SendAnswer(int to, const char* bytes, std::size_t count) {
    const ssize_t n = ::send(to, bytes, count, MSG_NOSIGNAL);
    return n < 0 && errno == ENOTSOCK ? ::write(to, bytes, count) : n;
}

}  // namespace

// Called with the lock held. An answer is a few bytes to a side that reads
// them; one that cannot take them now (its buffer full) does without, so
// that a reader that never reads cannot hold the queue up.
void Device::WriteAnswers(const std::string& reply) {
    if (answerFd < 0) return;
    std::size_t done = 0;
    while (done < reply.size()) {
        const ssize_t n = SendAnswer(answerFd, reply.data() + done, reply.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

void Device::EndBurst() {
    std::lock_guard<std::mutex> guard(lock);
    queue.EndBurst();
}

bool Device::WaitUntilEndedTaken() {
    std::unique_lock<std::mutex> guard(lock);
    room.wait(guard, [this] { return stopping || queue.EndedTaken(); });
    return !stopping;
}

bool Device::SleepUntil(std::chrono::steady_clock::time_point when) {
    std::unique_lock<std::mutex> guard(lock);
    return !room.wait_until(guard, when, [this] { return stopping; });
}

void Device::WaitForStop() {
    std::unique_lock<std::mutex> guard(lock);
    room.wait(guard, [this] { return stopping; });
}

void Device::SetAnswerFd(int to) {
    std::lock_guard<std::mutex> guard(lock);
    answerFd = to;
}

void Device::Notice(SourceEvent event, std::string peer) {
    std::lock_guard<std::mutex> guard(lock);
    queue.Notice(event, std::move(peer));
}

bool Device::Stopping() {
    std::lock_guard<std::mutex> guard(lock);
    return stopping;
}

bool StreamedReadIsFull(std::size_t read) { return read >= FullRead; }

void Source::Read(Device& device) { device.ReadStream(device.fd.Get()); }

void Device::ReadStream(int from) {
    std::uint8_t chunk[4096];
    // After a pause for the sink, or a full read, the bytes that gathered are
    // read at once; the poll is for waiting when there are none.
    bool afterPause = false;
    // When the read before returned: a read right after a pause took what
    // came since, which shows the line's pace.
    auto lastRead = std::chrono::steady_clock::now();
    for (;;) {
        if (!PauseWhileFull()) return;
        pollfd watched[2] = {{from, POLLIN, 0}, {wakeRead.Get(), POLLIN, 0}};
        const bool polled = !std::exchange(afterPause, false);
        if (polled) {
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR) continue;
                MarkHungUp();
                return;
            }
            if (watched[1].revents != 0) return;
            if (watched[0].revents == 0) continue;
        }
        const ssize_t got = ::read(from, chunk, sizeof chunk);
        const auto now = std::chrono::steady_clock::now();
        const auto gathered = polled ? std::chrono::microseconds(0)
                                     : std::chrono::duration_cast<std::chrono::microseconds>(now - lastRead);
        lastRead = now;
        if (got > 0) {
            if (const auto pause = Deliver(chunk, std::size_t(got), gathered); pause.count() > 0) {
                if (!PauseBeforeNextRead(pause)) return;
                afterPause = true;
            } else {
                afterPause = StreamedReadIsFull(std::size_t(got));
            }
            continue;
        }
        // Nothing gathered during a pause: the poll waits for bytes, and
        // tells an end from an empty moment.
        if (!polled) continue;
        const bool retry = got < 0 && (errno == EAGAIN || errno == EINTR);
        // A tty that hangs up reads as end of file, a pty whose other side
        // has gone as EIO: either way no more bytes will come.
        if (!retry || (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            MarkHungUp();
            return;
        }
    }
}

// The reader must not take the terminal signals: they belong to the GUI
// thread, whose loop turns them into the close command.
int Device::StartReader() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return LastErrno();
    wakeRead = Fd(pipeFds[0]);
    wakeWrite = Fd(pipeFds[1]);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    int rc = 0;
    try {
        reader = std::thread([this] {
            if (source)
                source->Read(*this);
            else
                ReadStream(fd.Get());
        });
    } catch (const std::system_error& e) {
        rc = e.code().value() != 0 ? e.code().value() : EAGAIN;
    } catch (const std::bad_alloc&) {
        rc = ENOMEM;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return rc;
}
