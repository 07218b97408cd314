// The source's files at start (source_files.h).
#include "run/source_files.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "capture/player.h"
#include "run/saving.h"
#include "serial/new_file.h"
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

// What a name that is no plain file is, for the refusal.
const char* KindOf(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory: return "a folder";
        case fs::file_type::fifo: return "a FIFO";
        case fs::file_type::character:
        case fs::file_type::block: return "a device";
        case fs::file_type::socket: return "a socket";
        default: return "of another kind";
    }
}

std::string CheckReplay(const Settings& settings, const SourceName& source) {
    const std::string word = "PORT=" + settings.PortName + ": replay takes a recording made with RECORD=FILE; ";
    // Looked at before it is opened: opening a FIFO would wait for a writer.
    std::error_code error;
    const fs::file_type type = fs::status(source.path, error).type();
    if (type != fs::file_type::regular && type != fs::file_type::not_found && type != fs::file_type::none)
        return word + source.path + " is " + KindOf(type) + ", not a file";
    const std::string problem = CheckRecordingFile(source.path);
    return problem.empty() ? "" : word + source.path + ": " + problem;
}

// The capture read as far as its header and its channels found for BUS,
// so that a file that is none, or lacks a wire, is refused at start.
std::string CheckCapture(const Settings& settings, const SourceName& source) {
    const std::string word = "PORT=" + settings.PortName + ": ";
    std::error_code error;
    const fs::file_type type = fs::status(source.path, error).type();
    if (type == fs::file_type::not_found || type == fs::file_type::none) return word + source.path + " does not exist";
    if (type != fs::file_type::regular) return word + source.path + " is " + KindOf(type) + ", not a file";
    auto file = std::make_unique<std::ifstream>(fs::path(source.path), std::ios::binary);
    if (!*file) return word + source.path + " cannot be read";
    std::string problem;
    if (capture::CapturePlayer::Open(std::move(file), settings.bus, problem)) return "";
    // A missing channel is the bus's words' own refusal; the rest is the file's.
    return problem.rfind("BUS=", 0) == 0 || problem.find(": the capture has") != std::string::npos ||
                   problem.rfind("BAUD=", 0) == 0
               ? problem
               : word + source.path + ": " + problem;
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
    if (NameTaken(file)) return word + file + " exists, and RECORD makes a new file, never replacing one";
    return "";
}

std::string CheckSave(const Settings& settings) {
    if (settings.SaveFolder.empty()) return "";
    const std::string problem = CheckSaveFolder(settings.SaveFolder);
    if (problem.empty()) return "";
    return "SAVE=" + settings.SaveFolder + ": SAVE takes the name of a folder (made when missing) that can be written; " + problem;
}

// A leading "~/" in SAVE and RECORD, which a shell that does not expand it
// in a word hands over as it is.
std::string ExpandHomes(Settings& settings) {
    for (auto [word, value] : {std::pair<const char*, std::string*>{"SAVE", &settings.SaveFolder},
                               std::pair<const char*, std::string*>{"RECORD", &settings.RecordFile}}) {
        std::string problem;
        std::string expanded = ExpandHome(*value, problem);
        if (!problem.empty()) return std::string(word) + "=" + *value + ": " + problem;
        *value = std::move(expanded);
    }
    return "";
}

}  // namespace

namespace {

// The folders of `folder` that do not exist yet, deepest first: those SAVE
// makes, which a refused start takes away again.
std::vector<fs::path> MissingFolders(const std::string& folder) {
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path path = folder; !path.empty(); path = path.parent_path()) {
        if (fs::symlink_status(path, error).type() != fs::file_type::not_found) break;
        missing.push_back(path);
        if (path == path.parent_path()) break;
    }
    return missing;
}

std::string PrepareFiles(Settings& settings, std::unique_ptr<RecordingWriter>& recording) {
    // SAVE's folder first, so that RECORD may name a file in it.
    if (std::string problem = CheckSave(settings); !problem.empty()) return problem;
    std::string problem;
    const auto source = ReadSourceName(settings.PortName, problem);
    if (!source) return "PORT=" + settings.PortName + ": " + problem;
    if (source->kind == SourceKind::Replay) problem = CheckReplay(settings, *source);
    if (source->kind == SourceKind::Capture) problem = CheckCapture(settings, *source);
    if (problem.empty() && source->kind == SourceKind::Pty) problem = CheckPtyLink(settings, *source);
    if (problem.empty() && !settings.RecordFile.empty()) problem = CheckRecord(settings, *source);
    if (!problem.empty() || settings.RecordFile.empty()) return problem;
    std::string error;
    recording = RecordingWriter::Create(settings.RecordFile, error);
    return recording ? "" : "RECORD=" + settings.RecordFile + ": cannot write it: " + error;
}

}  // namespace

std::string PrepareSourceFiles(Settings& settings, std::unique_ptr<RecordingWriter>& recording) {
    if (std::string problem = ExpandHomes(settings); !problem.empty()) return problem;
    const std::vector<fs::path> made =
        settings.SaveFolder.empty() ? std::vector<fs::path>{} : MissingFolders(settings.SaveFolder);
    std::string problem = PrepareFiles(settings, recording);
    // A refused start leaves no folder it made behind; a folder is only
    // ever removed empty.
    std::error_code error;
    if (!problem.empty())
        for (const fs::path& folder : made) fs::remove(folder, error);
    return problem;
}
