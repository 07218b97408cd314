// A run driven event by event, as the window would drive it: over the
// recording shell (fake_shell.cpp), a scripted device (fake_device.h) and a
// windowless surface that the pictures go to.
#pragma once

#include <memory>
#include <string>

#include "fake_device.h"
#include "run/burst_source.h"
#include "run/frame_source.h"
#include "run/roll_source.h"
#include "run/run.h"
#include "surface_fixture.h"
#include "words/words.h"
#include "run/sources.h"

std::string& FakeCaption();
int& FakeWakes();

inline const std::string Title = "Graphic serial data test";

// Plain ASCII words as the platform's command-line text.
inline OptionText Words(const std::string& ascii) { return OptionText(ascii.begin(), ascii.end()); }

class RunTest : public SurfaceTest {
protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        ClearSurface(BackgroundColour);
        ResetFakeDevices();
        FakeCaption() = Title;
        FakeWakes() = 0;
        run.reset();
    }
    void TearDown() override {
        if (run) Send(WM_DESTROY);
        run.reset();
        SurfaceTest::TearDown();
    }

    LResult Send(MessageId message, WParam wParam = 0, LParam lParam = 0) {
        return MainDialogHandler(run.get(), window, message, wParam, lParam);
    }
    // A new run with these words, initialised as RunModal does it.
    void Init(const std::string& words) {
        run = std::make_unique<::Run>(ReadOptions(Words(words)), WindowOutput(window, CurrentSurface()), MakePictureSource);
        Send(WM_INITDIALOG, reinterpret_cast<WParam>(window), 0);
        Send(WM_SIZE, 0, LParam(620 | (500 << 16)));
    }
    void Tick() { Send(WM_TIMER, PollTimerId, 0); }

    // The run's source as the mode it is; none when it is another.
    template <class Source>
    Source* SourceAs() const {
        return dynamic_cast<Source*>(run->source.get());
    }
    BurstSource& Bursts() const { return *SourceAs<BurstSource>(); }
    PrinterRoll& Roll() const { return SourceAs<RollSource>()->roll; }
    LiveFrames* Live() const {
        FrameSource* frames = SourceAs<FrameSource>();
        return frames ? &frames->live : nullptr;
    }

    WindowHandle window = reinterpret_cast<WindowHandle>(std::uintptr_t(0x4242));
    std::unique_ptr<::Run> run;
};
