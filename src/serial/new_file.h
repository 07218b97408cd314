// Files that SAVE and RECORD make: always new, never written through a
// symbolic link (on Windows, any reparse point) and never over anything that
// already has the name, since a folder the user names may be shared with
// others who could plant a link there. One file per platform behind it
// (new_file_posix.cpp, new_file_win32.cpp).
//   NewFile::Create  makes a file at a free name, for writing
//   NewFile::Write   writes all of the bytes or fails
//   NewFile::CutTo   shortens the file (what a failed write left goes)
//   NewFile::Close   closes, with the close's own failure
//   PlaceFile        renames a whole file to a name that nothing has
//   RemoveFile       removes a file of ours that is not to stay
//   NameTaken        whether anything, a dangling link included, has a name
//   ExpandHome       a leading "~/" as the user's home folder
//   FileErrorText    the system's sentence for a code returned here
// Every call returns 0 or the system's code; none tells the user anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A code of our own beside the system's: the name leads to a reparse
// point (Windows), which is never written through.
inline constexpr int FileErrorReparsePoint = -1;
// A code of our own: the name is taken.
inline constexpr int FileErrorTaken = -2;

class NewFile {
public:
    // Makes `path` new; FileErrorTaken when anything has the name.
    static int Create(const std::string& path, std::unique_ptr<NewFile>& file);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int Write(const void* bytes, std::size_t count);
    int CutTo(std::uint64_t size);
    int Close();

    struct Handle;  // the platform's open file

private:
    explicit NewFile(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// Renames `from` to `to` in the same folder, never replacing anything:
// FileErrorTaken when something has the name `to`, and `from` stays.
int PlaceFile(const std::string& from, const std::string& to);
int RemoveFile(const std::string& path);
bool NameTaken(const std::string& path);

// "~/x" as x in the home folder (HOME; on Windows USERPROFILE), "~" as the
// home folder itself; any other path as it is. Empty, with `problem` set, when there is no home to use.
std::string ExpandHome(const std::string& path, std::string& problem);

std::string FileErrorText(int error);
