#include "run/saving.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Writes the whole file, or says why not.
std::string WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot create " + path.string() + ": " + std::strerror(errno);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) return "cannot write " + path.string() + ": " + std::strerror(errno);
    return "";
}

// The first stem whose .png and .bin are both free.
fs::path FreeStem(const fs::path& folder, const std::string& stem) {
    for (int n = 1;; ++n) {
        const fs::path candidate = folder / (n == 1 ? stem : stem + "-" + std::to_string(n));
        std::error_code ignored;
        if (!fs::exists(fs::path(candidate).concat(".png"), ignored) &&
            !fs::exists(fs::path(candidate).concat(".bin"), ignored))
            return candidate;
    }
}

}  // namespace

LocalTime LocalTimeOf(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto sinceSecond = when - std::chrono::system_clock::from_time_t(seconds);
    // localtime's buffer is shared, but only the one thread that runs the
    // receive cycle names files.
    const std::tm* local = std::localtime(&seconds);
    if (!local) return {1970, 1, 1, 0, 0, 0, 0};
    auto millisecond = int(std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count());
    if (millisecond < 0) millisecond = 0;  // to_time_t may round up on some platforms
    return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour,
            local->tm_min,         local->tm_sec,     millisecond % 1000};
}

std::string CaptureStem(const LocalTime& time) {
    char text[64];
    std::snprintf(text, sizeof text, "serialdots-%04d%s%s-%s%s%s-%03d", time.year, TwoDigits(time.month).c_str(),
                  TwoDigits(time.day).c_str(), TwoDigits(time.hour).c_str(), TwoDigits(time.minute).c_str(),
                  TwoDigits(time.second).c_str(), time.millisecond);
    return text;
}

CaptureResult SaveCapture(const std::string& folder, std::string_view burst, std::string_view png,
                          std::chrono::system_clock::time_point when, std::string_view mark) {
    const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    std::error_code error;
    if (fs::exists(dir, error) && !fs::is_directory(dir, error)) return {"", dir.string() + " is not a folder"};
    fs::create_directories(dir, error);
    if (error) return {"", "cannot create the folder " + dir.string() + ": " + error.message()};
    if (png.empty()) return {"", "the picture could not be encoded as PNG"};
    const fs::path stem = FreeStem(dir, CaptureStem(LocalTimeOf(when)) + std::string(mark));
    const fs::path pngPath = fs::path(stem).concat(".png");
    if (std::string reason = WriteFile(fs::path(stem).concat(".bin"), burst); !reason.empty()) return {"", reason};
    if (std::string reason = WriteFile(pngPath, png); !reason.empty()) return {"", reason};
    return {pngPath.string(), ""};
}
