// The program with its window: a window that cannot be made is an exit code
// and a reason, never a run that looks like one; a window that can runs the
// run's handler with the run as its context.
#include <gtest/gtest.h>

#include <algorithm>

#include "run_fixture.h"
#include "shell/shell.h"
#include "start/program.h"
#include "run/sources.h"

bool& FakeWindowFails();

namespace {

bool Logged(const std::string& entry) {
    const auto& log = FakeDeviceLog();
    return std::find(log.begin(), log.end(), entry) != log.end();
}

class ProgramTest : public RunTest {
protected:
    void TearDown() override {
        FakeWindowFails() = false;
        RunTest::TearDown();
    }
};

TEST_F(ProgramTest, AWindowThatCannotBeMadeIsAnExitCodeAndNothingRuns) {
    FakeWindowFails() = true;
    ::Run program(ReadOptions(Words("PORT=COM7")), Output{}, MakePictureSource);
    EXPECT_EQ(ProgramMain(program), ExitNoWindow);
    EXPECT_FALSE(WindowFailure().empty()) << "the reason is there for the caller to tell";
    EXPECT_FALSE(Logged("run modal"));
    EXPECT_FALSE(Logged("open COM7")) << "no port is opened for a run without a window";
}

TEST_F(ProgramTest, AWindowThatIsMadeRunsTheRunsHandler) {
    ::Run program(ReadOptions(Words("PORT=COM7")), Output{}, MakePictureSource);
    EXPECT_EQ(ProgramMain(program), 0);
    EXPECT_TRUE(Logged("run modal"));
    EXPECT_TRUE(Logged("open COM7")) << "the handler got its start, with the run as context";
    EXPECT_EQ(program.output.window, reinterpret_cast<WindowHandle>(std::uintptr_t(0x5150)));
    EXPECT_FALSE(program.output.Headless());
}

}  // namespace
