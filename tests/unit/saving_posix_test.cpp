// The files SAVE and RECORD write, and the files looked at before the run,
// where only POSIX can make the fault: a write that fails part way (a file
// size limit stands in for a full disk), a home folder from HOME, a FIFO or
// a device named as a recording.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "run/saving.h"
#include "run/source_files.h"
#include "serial/recording.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own under /tmp and removes it afterwards with whatever
// the test left in it, so a test may count on seeing only its own files.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/saving_posix_test-XXXXXX";
        // mkdtemp writes the name it chose over the X's, so the name has to be a writable array,
        // and root_ can only be taken from it after the call.
        ASSERT_NE(::mkdtemp(name), nullptr);
        root_ = name;
    }
    void TearDown() override { fs::remove_all(root_); }
    // The names of the folder's direct entries, dot files included, in no particular order; a
    // comparison with more than one name would have to sort first.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
        return names;
    }
    fs::path root_;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// While it lives, no file of this process may grow past `bytes`: writes
// beyond fail as on a full disk (EFBIG, the signal ignored).
class FileSizeLimit {
public:
    // The signal is ignored before the limit is set, since SIGXFSZ would by default end the
    // process at the first write past it. Only the soft limit is lowered: with the hard one left
    // as it was, the destructor can raise it again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse order, so the signal's old action is not back while the low limit still
    // holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_);
    }

private:
    rlimit before_{};
    void (*signal_)(int) = nullptr;
};

TEST_F(Scratch, ASaveThatCannotBeWrittenWholeLeavesNothing) {
    // The limit below is 4096 bytes for each file, not for both together: 100 bytes fit and 10000
    // do not. In the second case the .bin therefore fits and only the .png fails, yet the .bin
    // must be gone too.
    const std::string small(100, 'b'), large(10000, 'p');
    const struct {
        const char* fault;
        std::string burst, png;
        const char* says;
    } cases[] = {
        {"the bytes cut short", large, small, ".bin: File too large"},
        {"the picture without its end", small, large, ".png: File too large"},
        {"no room for either", large, large, ".bin: File too large"},
    };
    // One moment for all the saves, so each attempt aims at the same file names and the last one
    // can show that they are still free.
    const auto when = std::chrono::system_clock::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Declared outside the block so that the result outlives the limit, which is lifted before
        // the folder is looked at and anything is reported.
        std::optional<CaptureResult> result;
        {
            FileSizeLimit limit(4096);
            result = SaveCapture(root_.string(), c.burst, c.png, when);
        }
        EXPECT_FALSE(result->Saved());
        EXPECT_NE(result->error.find("cannot write " + (root_ / CaptureStem(LocalTimeOf(when))).string() + c.says),
                  std::string::npos)
            << result->error;
        EXPECT_EQ(Names(), std::vector<std::string>{}) << "no cut, empty or hidden file is left";
    }
    // The same two large contents as in the last failed case, now without the limit: only the
    // limit can have made the difference.
    const CaptureResult after = SaveCapture(root_.string(), large, large, when);
    ASSERT_TRUE(after.Saved()) << after.error;
    EXPECT_EQ(fs::path(after.pngPath).filename(), CaptureStem(LocalTimeOf(when)) + ".png")
        << "the failed saves took no name";
    EXPECT_EQ(Slurp(after.pngPath), large);
}

TEST_F(Scratch, ARecordingWhoseWriteFailsEndsAfterItsLastWholeRecord) {
    const std::string path = (root_ / "run.rec").string();
    std::string error;
    auto writer = RecordingWriter::Create(path, error);
    ASSERT_TRUE(writer) << error;
    // With the file limited to 4096 bytes, the first record of 50 bytes is written before the
    // limit holds, and the second of 10000 cannot fit whole.
    const std::string first(50, 'a'), second(10000, 'b');
    writer->Write(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
    {
        FileSizeLimit limit(4096);
        writer->Write(reinterpret_cast<const std::uint8_t*>(second.data()), second.size());
    }
    EXPECT_EQ(writer->Failure(), "File too large");
    // The writer is destroyed before the file is measured, so the size is the one it finally
    // leaves behind.
    writer.reset();
    // The header, one record head and 50 bytes: nothing of the second record may remain, not even
    // its head or the part that would have fitted under the limit.
    EXPECT_EQ(fs::file_size(path), RecordingHeaderBytes + RecordHeadBytes + first.size());
    std::istringstream in(Slurp(path));
    RecordingReader reader(in);
    ASSERT_EQ(reader.ReadHeader(), "");
    std::vector<std::string> played;
    while (const auto piece = reader.Next()) played.push_back(piece->bytes);
    EXPECT_EQ(played, std::vector<std::string>{first});
    // The reader must take the end for a proper one, not for a record cut short.
    EXPECT_EQ(reader.End(), RecordingEnd::Whole) << reader.Problem();
}

// ------------------------------------------------ the files at start

// HOME for the test's while, then as it was.
class Home {
public:
    // A null value unsets HOME. The old value is copied into a string because the pointer from
    // getenv need not stay valid once the environment is changed.
    explicit Home(const char* value) {
        if (const char* old = std::getenv("HOME")) before_ = old;
        if (value) {
            ::setenv("HOME", value, 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    ~Home() {
        if (before_) {
            ::setenv("HOME", before_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

private:
    // Empty when HOME was not set at all, which differs from being set to an empty string; the
    // destructor restores either state.
    std::optional<std::string> before_;
};

Settings WithPort(const std::string& port) {
    Settings settings;
    settings.PortName = port;
    return settings;
}

TEST_F(Scratch, ALeadingTildeInSaveAndRecordIsTheHomeFolder) {
    {
        // HOME ends in a slash here, and the expected paths below still have a single slash
        // between the folder and the name.
        Home home((root_.string() + "/").c_str());
        Settings settings = WithPort("/dev/ttyUSB0");
        settings.SaveFolder = "~/captures";
        settings.RecordFile = "~/run.rec";
        std::unique_ptr<RecordingWriter> writer;
        ASSERT_EQ(PrepareSourceFiles(settings, writer), "");
        EXPECT_EQ(settings.SaveFolder, root_.string() + "/captures");
        EXPECT_EQ(settings.RecordFile, root_.string() + "/run.rec");
        EXPECT_TRUE(fs::is_directory(root_ / "captures"));
        EXPECT_TRUE(writer);
        // The new file already passes as a recording while its writer is open and no record has
        // been written.
        EXPECT_EQ(CheckRecordingFile((root_ / "run.rec").string()), "");
    }
    {
        // Only a leading "~/" is the home folder.
        Home home(root_.c_str());
        Settings settings = WithPort("/dev/ttyUSB0");
        // The "~/" in the middle of this path must come through unchanged.
        settings.SaveFolder = root_.string() + "/a~/b";
        std::unique_ptr<RecordingWriter> writer;
        ASSERT_EQ(PrepareSourceFiles(settings, writer), "");
        EXPECT_EQ(settings.SaveFolder, root_.string() + "/a~/b");
    }
    // Lives until the end of the test, so HOME is unset for both words and for the last check.
    Home none(nullptr);
    for (const char* word : {"SAVE", "RECORD"}) {
        SCOPED_TRACE(word);
        Settings settings = WithPort("/dev/ttyUSB0");
        (std::string(word) == "SAVE" ? settings.SaveFolder : settings.RecordFile) = "~/x";
        std::unique_ptr<RecordingWriter> writer;
        EXPECT_EQ(PrepareSourceFiles(settings, writer),
                  std::string(word) + "=~/x: ~/ stands for the home folder, and HOME is not set");
        EXPECT_FALSE(writer);
    }
    // A relative path, so this looks in the folder the test runs in, where an unexpanded "~/x"
    // would have ended up.
    EXPECT_FALSE(fs::exists("~")) << "no folder named ~ made in the current folder";
}

TEST_F(Scratch, ARecordingToPlayMustBeAPlainFile) {
    const std::string fifo = (root_ / "fifo.rec").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that has sent a whole header: what was looked at would have
    // been taken for a recording.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    // Opened for reading as well as writing, the FIFO has a reader in this very process, so on
    // Linux the open does not wait for one and the write below has somewhere to go.
    ASSERT_GE(writer, 0);
    // The length is given as a number, 8 letters and 4 more bytes, because the text contains zero
    // bytes at which a string length would stop.
    ASSERT_EQ(::write(writer, "SDOTSREC\x01\x00\x00\x00", 12), 12);
    const struct {
        std::string path;
        const char* is;
    } cases[] = {
        {fifo, "a FIFO"},
        {"/dev/null", "a device"},
        {root_.string(), "a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Settings settings = WithPort("replay:" + c.path);
        std::unique_ptr<RecordingWriter> recording;
        // The path comes twice in the message: in the option as it was given and again before what
        // the path turned out to be.
        EXPECT_EQ(PrepareSourceFiles(settings, recording), "PORT=replay:" + c.path +
                                                               ": replay takes a recording made with RECORD=FILE; " +
                                                               c.path + " is " + c.is + ", not a file");
    }
    ::close(writer);
}

}  // namespace
