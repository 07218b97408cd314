#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Reason(const std::string& name, int error) {
    return (name == "-" ? std::string("standard input/output") : name) + ": " + std::strerror(error);
}

// False with `tooLarge` set when the input goes on past `limit` bytes.
bool ReadAll(std::FILE* file, std::string& bytes, std::size_t limit, bool& tooLarge) {
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (got > limit - bytes.size()) {
            tooLarge = true;
            return false;
        }
        bytes.append(chunk, got);
    }
    return !std::ferror(file);
}

std::string TooLarge(const std::string& name, std::size_t limit) {
    return (name == "-" ? std::string("standard input") : name) + ": more than " + std::to_string(limit) +
           " bytes, more than the tools read";
}

}  // namespace

bool ReadWholeFile(const std::string& name, std::string& bytes, std::string& error, std::size_t limit) {
    bytes.clear();
    errno = 0;
    bool tooLarge = false;
    if (name == "-") {
        if (ReadAll(stdin, bytes, limit, tooLarge)) return true;
    } else {
        File file(std::fopen(name.c_str(), "rb"));
        if (file && ReadAll(file.get(), bytes, limit, tooLarge)) return true;
    }
    error = tooLarge ? TooLarge(name, limit) : Reason(name, errno ? errno : EIO);
    bytes.clear();
    return false;
}

bool WriteWholeFile(const std::string& name, std::string_view bytes, std::string& error) {
    errno = 0;
    if (name == "-") {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0)
            return true;
        error = Reason(name, errno ? errno : EIO);
        return false;
    }
    File file(std::fopen(name.c_str(), "wb"));
    if (!file) {
        error = Reason(name, errno ? errno : EIO);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // Closing flushes: a full disk shows up here.
    ok = (std::fclose(file.release()) == 0) && ok;
    if (ok) return true;
    error = Reason(name, errno ? errno : EIO);
    // A file cut short would pass for the whole one; a device or pipe
    // named as the output is left as it is.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(name, ignored))) std::remove(name.c_str());
    return false;
}
