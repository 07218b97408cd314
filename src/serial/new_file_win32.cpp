// New files on Windows (new_file.h): CreateFileW with CREATE_NEW, which
// refuses any name that is taken, and FILE_FLAG_OPEN_REPARSE_POINT, so that
// a reparse point is never gone through; MoveFileExW without
// MOVEFILE_REPLACE_EXISTING, which never replaces a name. Paths are ANSI
// code page text, as every byte string inside.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "serial/new_file.h"
#include "text/ansi_win32.h"

struct NewFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

int LastError() {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return FileErrorTaken;
    return error != 0 ? int(error) : int(ERROR_GEN_FAILURE);
}

}  // namespace

NewFile::NewFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

NewFile::~NewFile() { Close(); }

int NewFile::Create(const std::string& path, std::unique_ptr<NewFile>& file) {
    SetLastError(0);
    const HANDLE handle = CreateFileW(AnsiToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(handle);
        return FileErrorReparsePoint;
    }
    auto owned = std::make_unique<Handle>();
    owned->file = handle;
    file.reset(new NewFile(std::move(owned)));
    return 0;
}

int NewFile::Write(const void* bytes, std::size_t count) {
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const DWORD part = count > 0x40000000 ? 0x40000000 : DWORD(count);
        DWORD wrote = 0;
        SetLastError(0);
        if (!WriteFile(handle_->file, at, part, &wrote, nullptr)) return LastError();
        if (wrote == 0) return int(ERROR_DISK_FULL);
        at += wrote;
        count -= wrote;
    }
    return 0;
}

int NewFile::CutTo(std::uint64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(size);
    SetLastError(0);
    if (!SetFilePointerEx(handle_->file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_->file)) return LastError();
    return 0;
}

int NewFile::Close() {
    if (!handle_ || handle_->file == INVALID_HANDLE_VALUE) return 0;
    const HANDLE file = handle_->file;
    handle_->file = INVALID_HANDLE_VALUE;
    SetLastError(0);
    return CloseHandle(file) ? 0 : LastError();
}

int PlaceFile(const std::string& from, const std::string& to) {
    SetLastError(0);
    return MoveFileExW(AnsiToWide(from).c_str(), AnsiToWide(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastError();
}

int RemoveFile(const std::string& path) {
    SetLastError(0);
    return DeleteFileW(AnsiToWide(path).c_str()) ? 0 : LastError();
}

bool NameTaken(const std::string& path) {
    SetLastError(0);
    if (GetFileAttributesW(AnsiToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::string ExpandHome(const std::string& path, std::string& problem) {
    if (path != "~" && path.rfind("~/", 0) != 0 && path.rfind("~\\", 0) != 0) return path;
    const wchar_t* home = _wgetenv(L"USERPROFILE");
    if (!home || !*home) {
        problem = "~/ stands for the home folder, and USERPROFILE is not set";
        return "";
    }
    std::string folder = WideToAnsi(home);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // "C:" alone is the drive's current folder, not its root.
    if (path == "~") return folder.empty() || folder.back() == ':' ? folder + "\\" : folder;
    return folder + "\\" + path.substr(2);
}

std::string FileErrorText(int error) {
    if (error == FileErrorTaken) return "the name is taken";
    if (error == FileErrorReparsePoint) return "a link or other reparse point, never written through";
    return SystemMessageText(DWORD(error));
}
