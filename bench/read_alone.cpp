// The third comparison for bench/frames: what it costs only to read the
// stream the program is sent, with nothing drawn, the way the program's
// reader thread does it (a non-blocking terminal in raw mode, poll, then a
// read of up to 4096 bytes). Reads BYTES bytes from the terminal at PATH,
// or until nothing has come for 2 s, and prints the process's CPU time per
// FRAME bytes.
//   read_alone PATH BYTES FRAME
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: read_alone PATH BYTES FRAME\n");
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
    long long got = 0, reads = 0;
    char chunk[4096];
    while (got < want) {
        pollfd watched{fd, POLLIN, 0};
        if (poll(&watched, 1, 2000) <= 0) break;
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) got += n, ++reads;
    }
    const double cpu = CpuSeconds() - before;
    std::printf("%lld bytes in %lld reads, %.1f us CPU per %lld-byte frame\n", got, reads,
                cpu * 1e6 / (double(got) / double(frame)), frame);
    close(fd);
    return 0;
}
