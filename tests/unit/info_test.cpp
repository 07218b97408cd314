// --help, --version and --list: what they print, and which ports the list
// finds in a device folder laid out like /dev.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "start/info.h"
#include "words/help.h"

namespace fs = std::filesystem;

namespace {

class PtyPair {
public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
    }
    ~PtyPair() {
        if (master_ >= 0) close(master_);
    }
    const std::string& Path() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

class DeviceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/serialdots-dev-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
        ASSERT_FALSE(pty_.Path().empty());
    }
    void TearDown() override { fs::remove_all(root_); }

    void Link(const std::string& name, const fs::path& target) {
        fs::create_directories((root_ / name).parent_path());
        fs::create_symlink(target, root_ / name);
    }
    void File(const std::string& name) { std::ofstream(root_ / name) << ""; }
    std::string At(const std::string& name) const { return (root_ / name).string(); }

    fs::path root_;
    PtyPair pty_;
};

TEST_F(DeviceFolder, ListsByIdLinksThenUsbAcmAndAnsweringSerialPorts) {
    File("ttyUSB10");
    File("ttyUSB2");
    File("ttyACM0");
    Link("serial/by-id/usb-Maker_Board-if00", "../../ttyUSB2");
    Link("ttyS1", pty_.Path());  // answers as a terminal
    File("ttyS0");               // a ttyS with no UART behind it does not
    File("ttyUSBx");             // not a numbered device
    File("ttyS");
    File("tty5");
    const std::vector<std::string> expected = {
        At("serial/by-id/usb-Maker_Board-if00") + " -> " + At("ttyUSB2"),
        At("ttyUSB2"),
        At("ttyUSB10"),
        At("ttyACM0"),
        At("ttyS1"),
    };
    EXPECT_EQ(ListSerialPorts(root_.string()), expected);
}

TEST_F(DeviceFolder, EmptyFolderListsNothing) { EXPECT_TRUE(ListSerialPorts(root_.string()).empty()); }

struct InfoRun {
    bool handled;
    int exitCode;
    std::string out;
};

InfoRun RunInfo(std::vector<std::string> words) {
    words.insert(words.begin(), "serialdots");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    InfoRun run{false, -1, ""};
    ::testing::internal::CaptureStdout();
    run.handled = RunInfoCommand(int(words.size()), argv.data(), run.exitCode);
    run.out = ::testing::internal::GetCapturedStdout();
    return run;
}

TEST(InfoCommand, VersionAndHelp) {
    const InfoRun version = RunInfo({"--version"});
    EXPECT_TRUE(version.handled);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("serialdots ") + SERIALDOTS_VERSION + "\n");
    for (const char* word : {"--help", "-h"}) {
        const InfoRun help = RunInfo({word});
        EXPECT_TRUE(help.handled);
        EXPECT_EQ(help.exitCode, 0);
        for (const char* part : {"VERT", "HORZ", "ROWS", "ESCPOS", "Devices:", "--list", "Examples"})
            EXPECT_NE(help.out.find(part), std::string::npos) << word << " lacks " << part;
        // Every word the reader knows is listed, with its meaning from the same table.
        for (const WordHelp& entry : WordsHelp()) {
            EXPECT_NE(help.out.find("  " + entry.word), std::string::npos) << word << " lacks " << entry.word;
            EXPECT_NE(help.out.find(Wrapped(entry.meaning, 80, 16)), std::string::npos) << entry.word;
        }
    }
}

TEST(InfoCommand, OtherWordsRunTheProgram) {
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {}, {"PORT=/dev/ttyUSB0"}, {"--helpme"}, {"list"}, {"POS=HORZ", "--help"}}) {
        const InfoRun run = RunInfo(words);
        EXPECT_FALSE(run.handled) << (words.empty() ? "" : words[0]);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
