#include "run/saving.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "serial/new_file.h"

namespace {

namespace fs = std::filesystem;

std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Past this many taken names a save gives up rather than loop on.
constexpr int MostNamesTried = 10000;

fs::path WithSuffix(const fs::path& stem, int n, const char* extension) {
    return fs::path(stem).concat((n == 1 ? std::string() : "-" + std::to_string(n)) + extension);
}

// A new file of ours in `dir`, under the first free name ".LEAF.part",
// ".LEAF-2.part", ...
int CreateHidden(const fs::path& dir, const std::string& leaf, std::unique_ptr<NewFile>& file, std::string& path) {
    int error = FileErrorTaken;
    for (int n = 1; error == FileErrorTaken && n <= MostNamesTried; ++n) {
        path = WithSuffix(dir / ("." + leaf), n, ".part").string();
        error = NewFile::Create(path, file);
    }
    return error;
}

// A file of ours in `dir`, written whole under a hidden name of its own, or
// the reason why not (and then nothing is left of it). `shown` is the name
// the user is told of.
std::string WriteTemporary(const fs::path& dir, const fs::path& shown, std::string_view bytes, std::string& path) {
    std::unique_ptr<NewFile> file;
    int error = CreateHidden(dir, shown.filename().string(), file, path);
    if (error != 0) return "cannot create " + shown.string() + ": " + FileErrorText(error);
    error = file->Write(bytes.data(), bytes.size());
    if (const int closing = file->Close(); error == 0) error = closing;
    if (error == 0) return "";
    RemoveFile(path);
    return "cannot write " + shown.string() + ": " + FileErrorText(error);
}

// The whole files under the first stem whose .bin and .png are both free:
// a rename never replaces a name, so one taken since it was looked at only
// moves them on to the next. The stem they went under, or nothing.
std::optional<fs::path> PlaceUnderFreeStem(const fs::path& stem, const std::string& bin, const std::string& png,
                                           std::string& reason) {
    for (int n = 1; n <= MostNamesTried; ++n) {
        const std::string binName = WithSuffix(stem, n, ".bin").string();
        const std::string pngName = WithSuffix(stem, n, ".png").string();
        if (NameTaken(binName) || NameTaken(pngName)) continue;
        int error = PlaceFile(bin, binName);
        if (error == FileErrorTaken) continue;
        std::string failed = binName;
        if (error == 0) {
            error = PlaceFile(png, pngName);
            if (error == 0) return WithSuffix(stem, n, "");
            // Taken or not, the pair goes together or not at all.
            if (PlaceFile(binName, bin) != 0) RemoveFile(binName);
            if (error == FileErrorTaken) continue;
            failed = pngName;
        }
        reason = "cannot name " + failed + ": " + FileErrorText(error);
        return std::nullopt;
    }
    reason = "no free name for " + stem.string() + " after " + std::to_string(MostNamesTried) + " tries";
    return std::nullopt;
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

std::string MakeSaveFolder(const std::string& folder) {
    const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    std::error_code error;
    if (fs::exists(dir, error) && !fs::is_directory(dir, error)) return dir.string() + " is not a folder";
    fs::create_directories(dir, error);
    if (error) return "cannot create the folder " + dir.string() + ": " + error.message();
    return "";
}

std::string CheckSaveFolder(const std::string& folder) {
    if (std::string reason = MakeSaveFolder(folder); !reason.empty()) return reason;
    const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    // Only making a file there tells: permissions are not all that can refuse one.
    std::unique_ptr<NewFile> probe;
    std::string path;
    if (const int error = CreateHidden(dir, "serialdots-probe", probe, path); error != 0)
        return "cannot write into " + dir.string() + ": " + FileErrorText(error);
    probe.reset();
    RemoveFile(path);
    return "";
}

CaptureResult SaveCapture(const std::string& folder, std::string_view burst, std::string_view png,
                          std::chrono::system_clock::time_point when, std::string_view mark) {
    if (std::string reason = MakeSaveFolder(folder); !reason.empty()) return {"", reason};
    const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    if (png.empty()) return {"", "the picture could not be encoded as PNG"};
    const fs::path stem = dir / (CaptureStem(LocalTimeOf(when)) + std::string(mark));
    std::string binPart, pngPart;
    if (std::string reason = WriteTemporary(dir, fs::path(stem).concat(".bin"), burst, binPart); !reason.empty())
        return {"", reason};
    if (std::string reason = WriteTemporary(dir, fs::path(stem).concat(".png"), png, pngPart); !reason.empty()) {
        RemoveFile(binPart);
        return {"", reason};
    }
    std::string reason;
    const auto placed = PlaceUnderFreeStem(stem, binPart, pngPart, reason);
    if (!placed) {
        RemoveFile(binPart);
        RemoveFile(pngPart);
        return {"", reason};
    }
    return {fs::path(*placed).concat(".png").string(), ""};
}

CaptureResult SaveTextLog(const std::string& folder, std::string_view text, std::chrono::system_clock::time_point when) {
    if (std::string reason = MakeSaveFolder(folder); !reason.empty()) return {"", reason};
    const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    const fs::path stem = dir / CaptureStem(LocalTimeOf(when));
    std::string part;
    if (std::string reason = WriteTemporary(dir, fs::path(stem).concat(".log"), text, part); !reason.empty())
        return {"", reason};
    for (int n = 1; n <= MostNamesTried; ++n) {
        const std::string name = WithSuffix(stem, n, ".log").string();
        if (NameTaken(name)) continue;
        const int error = PlaceFile(part, name);
        if (error == FileErrorTaken) continue;
        if (error == 0) return {name, ""};
        RemoveFile(part);
        return {"", "cannot name " + name + ": " + FileErrorText(error)};
    }
    RemoveFile(part);
    return {"", "no free name for " + stem.string() + ".log"};
}
