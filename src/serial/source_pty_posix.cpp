// pty and pty:LINK: a pseudo-terminal of our own, set up like a port (raw,
// 8 data bits, no echo), for an emulator's UART to write to. We read the
// master side and hold the terminal side open ourselves, so that writers
// may open and close it as often as they like: the last writer closing
// would otherwise hang the master up, and the terminal's settings with it.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>

#include "serial/device_posix.h"

namespace {

class PtySource final : public Source {
public:
    PtySource(Fd terminal, std::string name, std::string link)
        : terminal_(std::move(terminal)), name_(std::move(name)), link_(std::move(link)) {}
    // The link goes with us, but only while it still leads to our terminal.
    ~PtySource() override {
        if (link_.empty()) return;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(link_.c_str(), target, sizeof target);
        if (length > 0 && std::string(target, std::size_t(length)) == name_) ::unlink(link_.c_str());
    }
    bool Answerable() const override { return true; }
    std::string MadeName() const override { return name_; }

private:
    Fd terminal_;
    std::string name_;
    std::string link_;
};

int MakePortLike(int terminal) {
    termios line{};
    if (::tcgetattr(terminal, &line) != 0) return LastErrno();
    ::cfmakeraw(&line);  // no echo, no translation, 8 data bits, no parity
    line.c_cflag |= CREAD | CLOCAL;
    return ::tcsetattr(terminal, TCSANOW, &line) == 0 ? 0 : LastErrno();
}

}  // namespace

int OpenPtySource(const SourceName& name, Device& device) {
    Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.Valid()) return LastErrno();
    char terminalName[PATH_MAX];
    if (::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0 ||
        ::ptsname_r(master.Get(), terminalName, sizeof terminalName) != 0)
        return LastErrno();
    Fd terminal(::open(terminalName, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.Valid()) return LastErrno();
    if (int rc = MakePortLike(terminal.Get())) return rc;
    // Answers must never wait for a writer that does not read them.
    if (::fcntl(master.Get(), F_SETFL, ::fcntl(master.Get(), F_GETFL) | O_NONBLOCK) != 0) return LastErrno();
    // Never over something that exists: the words refuse that at start, and
    // symlink itself refuses it here.
    if (!name.path.empty() && ::symlink(terminalName, name.path.c_str()) != 0) return LastErrno();
    device.fd = std::move(master);
    device.answerFd = device.fd.Get();
    device.source = std::make_unique<PtySource>(std::move(terminal), terminalName, name.path);
    return 0;
}
