// Saving bursts: the file names, what is written, never overwriting, and the
// reasons given when a folder cannot take the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run/saving.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("capture_test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST(CaptureStem, IsLocalTimeToTheMillisecondWithFixedWidthFields) {
    const struct {
        LocalTime time;
        const char* stem;
    } cases[] = {
        {{2026, 12, 13, 14, 25, 1, 123}, "serialdots-20261213-142501-123"},
        {{2027, 1, 2, 3, 4, 5, 6}, "serialdots-20270102-030405-006"},
        {{2026, 10, 31, 23, 59, 59, 999}, "serialdots-20261031-235959-999"},
    };
    for (const auto& c : cases) EXPECT_EQ(CaptureStem(c.time), c.stem);
}

TEST(CaptureStem, TakesTheMillisecondsOfTheMoment) {
    const auto second = std::chrono::system_clock::from_time_t(1'800'000'000);
    EXPECT_EQ(LocalTimeOf(second + std::chrono::milliseconds(42)).millisecond, 42);
    EXPECT_EQ(LocalTimeOf(second).millisecond, 0);
    EXPECT_EQ(LocalTimeOf(second + std::chrono::microseconds(999'999)).millisecond, 999);
}

TEST_F(Scratch, WritesTheBytesAndThePictureIntoAFolderItMakes) {
    const fs::path folder = root_ / "a" / "b";
    const auto when = std::chrono::system_clock::now();
    const std::string burst("\x00\xFF\x0A\x0D", 4);
    const CaptureResult result = SaveCapture(folder.string(), burst, "png bytes", when);
    ASSERT_TRUE(result.Saved()) << result.error;
    const fs::path stem = folder / CaptureStem(LocalTimeOf(when));
    EXPECT_EQ(fs::path(result.pngPath), fs::path(stem).concat(".png"));
    EXPECT_EQ(Slurp(fs::path(stem).concat(".png")), "png bytes");
    EXPECT_EQ(Slurp(fs::path(stem).concat(".bin")), burst);
}

TEST_F(Scratch, ASecondSaveInTheSameMillisecondGetsANameOfItsOwn) {
    const auto when = std::chrono::system_clock::now();
    const CaptureResult first = SaveCapture(root_.string(), "one", "p1", when);
    const CaptureResult second = SaveCapture(root_.string(), "two", "p2", when);
    const CaptureResult third = SaveCapture(root_.string(), "three", "p3", when);
    ASSERT_TRUE(first.Saved() && second.Saved() && third.Saved());
    const std::string stem = CaptureStem(LocalTimeOf(when));
    EXPECT_EQ(fs::path(second.pngPath).filename(), stem + "-2.png");
    EXPECT_EQ(fs::path(third.pngPath).filename(), stem + "-3.png");
    EXPECT_EQ(Slurp(first.pngPath), "p1");
    EXPECT_EQ(Slurp(root_ / (stem + "-2.bin")), "two");
}

// A link planted under the name of the next save, dangling into a folder
// of someone else's: never written through, and the save takes the next name.
TEST_F(Scratch, ANameALinkHasIsPassedOverAndNothingIsWrittenThroughIt) {
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    const fs::path folder = root_ / "saves";
    fs::create_directories(folder);
    const auto when = std::chrono::system_clock::now();
    const std::string stem = CaptureStem(LocalTimeOf(when));
    const struct {
        const char* planted;  // the extensions the links are planted under
        std::vector<const char*> extensions;
    } cases[] = {
        {"both", {".bin", ".png"}},
        {"the picture's only", {".png"}},
        {"the bytes' only", {".bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.planted);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::error_code linking;
        for (const char* extension : c.extensions)
            fs::create_symlink(outside / (std::string("taken") + extension), folder / (stem + extension), linking);
        if (linking) GTEST_SKIP() << "no links here: " << linking.message();
        const CaptureResult result = SaveCapture(folder.string(), "bytes", "png", when);
        ASSERT_TRUE(result.Saved()) << result.error;
        EXPECT_EQ(fs::path(result.pngPath).filename(), stem + "-2.png");
        EXPECT_EQ(Slurp(folder / (stem + "-2.bin")), "bytes");
        EXPECT_TRUE(fs::is_empty(outside)) << "nothing written through a link";
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        for (const char* extension : c.extensions) expected.push_back(stem + extension);
        expected.push_back(stem + "-2.bin");
        expected.push_back(stem + "-2.png");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << "the links stay, and no hidden part is left";
        for (const char* extension : c.extensions) EXPECT_TRUE(fs::is_symlink(folder / (stem + extension)));
    }
}

TEST_F(Scratch, AFolderThatCannotBeMadeOrWrittenIsReportedAndNothingIsWritten) {
    std::ofstream(root_ / "plain-file") << "x";
    const struct {
        fs::path folder;
        const char* says;
    } cases[] = {
        {root_ / "plain-file", "is not a folder"},
        {root_ / "plain-file" / "below", "cannot create the folder"},
    };
    for (const auto& c : cases) {
        const CaptureResult result = SaveCapture(c.folder.string(), "bytes", "png", std::chrono::system_clock::now());
        EXPECT_FALSE(result.Saved()) << c.folder;
        EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
        EXPECT_TRUE(result.pngPath.empty());
    }
    EXPECT_EQ(Slurp(root_ / "plain-file"), "x");
}

TEST_F(Scratch, AnUnencodablePictureIsReported) {
    const CaptureResult result = SaveCapture(root_.string(), "bytes", "", std::chrono::system_clock::now());
    EXPECT_FALSE(result.Saved());
    EXPECT_TRUE(fs::is_empty(root_)) << "nothing half-saved";
}

}  // namespace
