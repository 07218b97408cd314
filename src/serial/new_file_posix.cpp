// New files on POSIX (new_file.h): O_CREAT | O_EXCL, which refuses any name
// that is taken and, with O_NOFOLLOW, never follows a link planted there;
// renames through renameat2's RENAME_NOREPLACE, or a hard link where the
// file system lacks it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "serial/new_file.h"

struct NewFile::Handle {
    int fd = -1;
};

namespace {

int Errno() { return errno != 0 ? errno : EIO; }

int Taken(int error) { return error == EEXIST ? FileErrorTaken : error; }

}  // namespace

NewFile::NewFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

NewFile::~NewFile() { Close(); }

int NewFile::Create(const std::string& path, std::unique_ptr<NewFile>& file) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return Taken(Errno());
    auto handle = std::make_unique<Handle>();
    handle->fd = fd;
    file.reset(new NewFile(std::move(handle)));
    return 0;
}

int NewFile::Write(const void* bytes, std::size_t count) {
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t wrote = ::write(handle_->fd, at, count);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return wrote < 0 ? Errno() : ENOSPC;
        at += wrote;
        count -= std::size_t(wrote);
    }
    return 0;
}

int NewFile::CutTo(std::uint64_t size) {
    if (::ftruncate(handle_->fd, off_t(size)) != 0) return Errno();
    return ::lseek(handle_->fd, off_t(size), SEEK_SET) < 0 ? Errno() : 0;
}

int NewFile::Close() {
    if (!handle_ || handle_->fd < 0) return 0;
    const int fd = handle_->fd;
    handle_->fd = -1;
    // A close that fails may still have closed; it is never retried.
    return ::close(fd) != 0 && errno != EINTR ? Errno() : 0;
}

int PlaceFile(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return Taken(Errno());
    // A link never replaces its target's name either.
    if (::link(from.c_str(), to.c_str()) != 0) return Taken(Errno());
    ::unlink(from.c_str());
    return 0;
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : Errno(); }

bool NameTaken(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

std::string ExpandHome(const std::string& path, std::string& problem) {
    if (path != "~" && path.rfind("~/", 0) != 0) return path;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        problem = "~/ stands for the home folder, and HOME is not set";
        return "";
    }
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (path == "~") return folder;
    return (folder == "/" ? "" : folder) + path.substr(1);
}

std::string FileErrorText(int error) {
    if (error == FileErrorTaken) return "the name is taken";
    if (error == FileErrorReparsePoint) return "a link or other reparse point, never written through";
    return std::strerror(error);
}
