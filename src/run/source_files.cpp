// The source's files at start (source_files.h).
#include "run/source_files.h"

#include <filesystem>
#include <system_error>

#include "serial/source_name.h"

namespace fs = std::filesystem;

namespace {

// The folder a new file would go into: "." for a bare name.
fs::path FolderOf(const std::string& file) {
    const fs::path folder = fs::path(file).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::string CheckReplay(const Settings& settings, const SourceName& source) {
    const std::string word = "PORT=" + settings.PortName + ": replay takes a recording made with RECORD=FILE; ";
    if (IsFolder(source.path)) return word + source.path + " is a folder";
    const std::string problem = CheckRecordingFile(source.path);
    return problem.empty() ? "" : word + source.path + ": " + problem;
}

std::string CheckPtyLink(const Settings& settings, const SourceName& source) {
    if (source.path.empty()) return "";
    const std::string word = "PORT=" + settings.PortName + ": pty:LINK makes a new link and never replaces anything; ";
    std::error_code error;
    if (fs::symlink_status(source.path, error).type() != fs::file_type::not_found)
        return word + source.path + " exists";
    if (!IsFolder(FolderOf(source.path))) return word + "the folder " + FolderOf(source.path).string() + " does not exist";
    return "";
}

std::string CheckRecord(const Settings& settings, const SourceName& source) {
    const std::string& file = settings.RecordFile;
    const std::string word = "RECORD=" + file + ": RECORD takes the path of a file to write in a folder that exists; ";
    if (!IsFolder(FolderOf(file))) return word + "the folder " + FolderOf(file).string() + " does not exist";
    if (IsFolder(file)) return word + file + " is a folder";
    std::error_code error;
    if (source.kind == SourceKind::Replay && fs::equivalent(file, source.path, error))
        return word + file + " is the recording being played";
    return "";
}

}  // namespace

std::string PrepareSourceFiles(const Settings& settings, std::unique_ptr<RecordingWriter>& recording) {
    std::string problem;
    const auto source = ReadSourceName(settings.PortName, problem);
    if (!source) return "PORT=" + settings.PortName + ": " + problem;
    if (source->kind == SourceKind::Replay) problem = CheckReplay(settings, *source);
    if (problem.empty() && source->kind == SourceKind::Pty) problem = CheckPtyLink(settings, *source);
    if (problem.empty() && !settings.RecordFile.empty()) problem = CheckRecord(settings, *source);
    if (!problem.empty() || settings.RecordFile.empty()) return problem;
    std::string error;
    recording = RecordingWriter::Create(settings.RecordFile, error);
    return recording ? "" : "RECORD=" + settings.RecordFile + ": cannot write it: " + error;
}
