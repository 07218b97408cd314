// The third comparison for bench/frames: what it costs only to read the
// stream the program is sent, with nothing drawn, the way the program's
// reader thread does it (a non-blocking terminal in raw mode, poll, then a
// read of up to 4096 bytes). Reads BYTES bytes from the terminal at PATH,
// or until nothing has come for 2 s, and prints the process's CPU time per
// FRAME bytes, the bytes a second from the first byte to the last and the
// share of a core over that time. WAY tries other ways of reading, to see whether any is
// cheaper: "poll" (the default) polls before every read, "drain" reads on
// without a poll while reads come back full, "pause" sleeps 0.2 ms after a
// full read so that more gathers, then reads on.
//   read_alone PATH BYTES FRAME [WAY]
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const char* way = argc == 5 ? argv[4] : "poll";
    const bool drain = std::strcmp(way, "drain") == 0, pause = std::strcmp(way, "pause") == 0;
    if ((argc != 4 && argc != 5) || !(drain || pause || std::strcmp(way, "poll") == 0)) {
        std::fprintf(stderr, "usage: read_alone PATH BYTES FRAME [poll|drain|pause]\n");
        return 2;
    }
    const long long want = std::atoll(argv[2]), frame = std::atoll(argv[3]);
    const int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || want <= 0 || frame <= 0) return std::perror("read_alone"), 1;
    termios line{};
    tcgetattr(fd, &line);
    cfmakeraw(&line);
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &line);
    // Ready: the writer starts once this line is read.
    std::printf("reading\n");
    std::fflush(stdout);
    const double before = CpuSeconds();
    long long got = 0, reads = 0, polls = 0;
    std::chrono::steady_clock::time_point first, last;
    char chunk[4096];
    bool readOn = false;  // the last read came back full: more may be there
    while (got < want) {
        if (!std::exchange(readOn, false)) {
            pollfd watched{fd, POLLIN, 0};
            ++polls;
            if (poll(&watched, 1, 2000) <= 0) break;
        }
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) continue;
        last = std::chrono::steady_clock::now();
        if (got == 0) first = last;
        got += n, ++reads;
        if (std::size_t(n) < sizeof chunk) continue;
        if (pause) usleep(200);
        readOn = drain || pause;
    }
    const double cpu = CpuSeconds() - before;
    const double span = std::chrono::duration<double>(last - first).count();
    std::printf("%lld bytes in %lld reads and %lld polls (%s), %.1f us CPU per %lld-byte frame", got, reads, polls,
                way, cpu * 1e6 / (double(got) / double(frame)), frame);
    if (span > 0) std::printf(", %.1f MB/s, %.1f %% of a core", double(got) / span / 1e6, 100 * cpu / span);
    std::printf("\n");
    close(fd);
    return 0;
}
