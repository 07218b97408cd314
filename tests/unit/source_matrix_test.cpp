// Every picture source with what the run does for all of them: in a window
// and without one, on a port that stays and on one that goes and comes
// back, saving or not, and stepping back through the history. One cell a
// combination, from one table of sources; each cell sends two pictures'
// bytes and checks the screen, the files, stdout and the history.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "panel/panel_picture.h"
#include "panel/panel_stream.h"
#include "picture/picture.h"
#include "printer/escpos.h"
#include "printer/labels.h"
#include "roll_oracles.h"
#include "run/frames.h"
#include "run_fixture.h"
#include "shell/shell.h"
#include "run/sources.h"

namespace {

enum class Feed { Burst, Frame, Slice, Panel };

struct SourceCase {
    const char* name;
    const char* words;
    Feed feed;
    // Two pictures' bytes, the second after the first.
    std::string first, second;
    bool savesEach;     // SAVE keeps both (bursts, receipts), or the first only (frames: one a second)
    bool keepsPictures;  // the history keeps each picture, not only its bytes
    // SAVE keeps a burst at a time, once the line is quiet: both pictures'
    // bytes in one file or in two, every byte once.
    bool savesBursts = false;
};

const std::string Cut("\x1dV\x00", 3);

// An SSD1306's setup and a frame, then a partial update, in packets.
std::string PanelUpdate(int part) {
    const PanelKind& kind = *FindPanel("SSD1306");
    std::vector<std::uint32_t> picture(128 * 64, 0xFFFFFF);
    for (std::size_t i = 0; i < picture.size(); i += 3 + part) picture[i] = 0;
    if (part == 0) return PanelSetupStream(kind, {}) + PanelPictureStream(kind, {}, 128, 64, picture);
    return PanelPictureStream(kind, {}, 128, 64, picture, 8, 8, 16, 8);
}

// A 2 x 2 BMP of 24 bits a pixel: picture files as frames (PIXEL=BMP).
std::string TinyBmp(char blue) {
    auto le = [](std::uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(v >> (8 * i) & 0xFF);
        return s;
    };
    const std::string row = std::string(1, blue) + "\x10\x20" + "\x30\x40\x50" + std::string(2, '\0');
    return "BM" + le(14 + 40 + 16, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(2, 4) + le(2, 4) + le(1, 2) + le(24, 2) +
           le(0, 4) + le(16, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4) + row + row;
}

const SourceCase Sources[] = {
    {"bursts", "POS=HORZ", Feed::Burst, std::string("\x0F\x01\x80", 3), std::string("\x00\xF0", 2), true, false},
    {"frames", "POS=HORZ FRAME=4", Feed::Frame, std::string("\x01\x02\x03\x04", 4), std::string("\x80\x00\x00\x10", 4),
     false, false},
    {"roll", "POS=ESCPOS WIDTH=96", Feed::Slice, "AB\n" + Cut, "CDE\n" + Cut, true, true},
    // Each frame a printer's page of its own, drawn again from its bytes:
    // the history keeps no frame's picture.
    {"frames_escpos", "POS=ESCPOS WIDTH=96 FRAME=6", Feed::Frame, "AB\n" + Cut, "XY\n" + Cut, false, false},
    // A panel's state is all its packets did: the history keeps its pictures.
    {"panel", "PANEL=SSD1306 SCALE=4", Feed::Panel, PanelUpdate(0), PanelUpdate(1), false, true, true},
    // Each label saved with the bytes from its ^XA; a label depends on the
    // printer's settings and stores, so the history keeps its picture.
    {"labels", "POS=ZPL WIDTH=96", Feed::Slice, "^XA^LL40^FO2,2^GB20,10,3^FS^XZ", "^XA^FO30,5^FR^GB10,10,10^FS^XZ", true,
     true},
    // Each picture file found by its markers, drawn again from its bytes.
    {"picture_files", "PIXEL=BMP", Feed::Frame, TinyBmp('\x01'), TinyBmp('\x7F'), false, false},
};

enum class Where { Window, Headless };
enum class Port { Steady, LostAndBack };

struct Cell {
    const SourceCase* source;
    Where where;
    Port port;
    bool saving;
    std::string Name() const {
        return std::string(source->name) + (where == Where::Window ? ".window" : ".headless") +
               (port == Port::Steady ? ".steady" : ".lost_and_back") + (saving ? ".saved" : ".unsaved");
    }
};

std::vector<Cell> Cells() {
    std::vector<Cell> cells;
    for (const SourceCase& source : Sources)
        for (const Where where : {Where::Window, Where::Headless})
            for (const Port port : {Port::Steady, Port::LostAndBack})
                for (const bool saving : {false, true})
                    // Without a window the run exists only to save.
                    if (saving || where == Where::Window) cells.push_back({&source, where, port, saving});
    return cells;
}

bool Logged(const std::string& entry) {
    const auto& log = FakeDeviceLog();
    return std::find(log.begin(), log.end(), entry) != log.end();
}

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SourceMatrixTest : public RunTest {
protected:
    void TearDown() override {
        RunTest::TearDown();
        std::filesystem::remove_all(folder_);
    }

    void Start(const Cell& cell) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("source_matrix-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::string words = std::string("PORT=COM7 ") + cell.source->words;
        if (cell.saving) words += " SAVE=" + folder_.string();
        if (cell.where == Where::Window) return Init(words);
        window = nullptr;
        run = std::make_unique<::Run>(ReadOptions(Words(words)), Output{}, MakePictureSource);
        Send(WM_INITDIALOG);
    }

    // The bytes as the source takes them in, until they are drawn.
    void Arrive(const SourceCase& source, const std::string& bytes) {
        FakeDeviceNamed("COM7").Receive(bytes);
        switch (source.feed) {
            case Feed::Burst: Tick(), Tick(); break;
            case Feed::Frame:
            case Feed::Panel: Send(WM_ENTERIDLE, MSGF_DIALOGBOX), Send(WM_FRAMEREADY); break;
            case Feed::Slice: Tick(); break;
        }
    }

    // The window's picture of `shown` after all of `sent`, drawn by the
    // oracles: the layout's drawing for bursts and frames, a printer fed it
    // all for the roll.
    std::string Expected(const SourceCase& source, const std::string& shown, const std::string& sent) const {
        const Geometry& geometry = run->settings.geometry;
        if (source.feed == Feed::Panel) {
            Panel panel(*FindPanel("SSD1306"), {});
            (void)panel.Feed(std::span(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size()));
            return DrawPanelPicture(panel, 4, SurfaceWidth, SurfaceHeight);
        }
        if (geometry.layout == Layout::Zpl) {
            // The newest label from its top.
            LabelRun labels(geometry);
            std::vector<std::string> notices;
            labels.Feed(sent, notices);
            return ViewOf(labels.Picture(geometry), ViewPlace{0, 0, 1}, SurfaceWidth, SurfaceHeight);
        }
        if (source.feed == Feed::Slice) {
            EscPosPrinter printer(geometry.width);
            printer.Feed(sent);
            return EscPosWindowPicture(printer, geometry);
        }
        return DrawPicture(shown, source.feed == Feed::Frame ? FrameGeometry(geometry) : geometry);
    }

    std::vector<std::filesystem::path> Saved(const char* extension) const {
        std::vector<std::filesystem::path> files;
        if (!std::filesystem::exists(folder_)) return files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().extension() == extension) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::filesystem::path folder_;
};

TEST_F(SourceMatrixTest, EverySourceWithSavingHeadlessReconnectAndHistory) {
    for (const Cell& cell : Cells()) {
        SCOPED_TRACE(cell.Name());
        ResetFakeDevices();
        FakeDeviceLog().clear();
        FakeCaption() = Title;
        ClearSurface(BackgroundColour);
        const SourceCase& source = *cell.source;
        const bool headless = cell.where == Where::Headless;
        if (headless) ::testing::internal::CaptureStdout();
        Start(cell);
        const std::string base = run->caption.base;
        if (!headless) {
            ASSERT_EQ(base, Title + " - Port: COM7 , Baudrate: 115200");
        }

        Arrive(source, source.first);
        EXPECT_EQ(run->ReceivedData, source.first);
        if (!headless) {
            EXPECT_EQ(ReadPixelBuffer(), Expected(source, source.first, source.first));
        }

        if (cell.port == Port::LostAndBack) {
            FakeDevice& dev = FakeDeviceNamed("COM7");
            dev.gone = true;
            for (int tick = 0; tick < 4 && !Logged("tell COM7: gone, waiting for it to come back"); ++tick) Tick();
            EXPECT_TRUE(Logged("tell COM7: gone, waiting for it to come back"));
            EXPECT_FALSE(dev.open) << "closed at once";
            if (!headless) {
                EXPECT_EQ(FakeCaption(), base + "  (port lost, waiting for it)");
                EXPECT_EQ(ReadPixelBuffer(), Expected(source, source.first, source.first)) << "the picture stays";
            }
            dev.gone = false;
            Tick();
            EXPECT_TRUE(Logged("tell COM7: back"));
            EXPECT_TRUE(dev.open);
        }

        Arrive(source, source.second);
        EXPECT_EQ(run->ReceivedData, source.second);
        if (!headless) {
            EXPECT_EQ(ReadPixelBuffer(), Expected(source, source.second, source.first + source.second));
        }

        // The history holds both; only a printer's roll keeps the pictures too.
        ASSERT_EQ(run->history.Size(), 2u);
        const std::size_t bytes = source.first.size() + source.second.size();
        if (source.keepsPictures) {
            EXPECT_GT(run->history.BytesKept(), bytes);
        } else {
            EXPECT_EQ(run->history.BytesKept(), bytes) << "no picture kept: each is drawn again from its bytes";
        }
        if (!headless) {
            Send(WM_VIEWKEY, WParam(ViewKey::Older));
            EXPECT_EQ(FakeCaption(), base + "  (" + std::to_string(source.first.size()) + " bytes, 1 of 2)");
            EXPECT_EQ(ReadPixelBuffer(), Expected(source, source.first, source.first)) << "the older picture";
            Send(WM_VIEWKEY, WParam(ViewKey::End));
            EXPECT_EQ(ReadPixelBuffer(), Expected(source, source.second, source.first + source.second))
                << "End: the newest again";
        }

        Send(WM_DESTROY);
        run.reset();
        const std::string out = headless ? ::testing::internal::GetCapturedStdout() : "";
        const auto bins = Saved(".bin");
        if (!cell.saving) {
            EXPECT_TRUE(bins.empty());
        } else {
            // (In any order: two saves in one millisecond sort by their names otherwise.)
            std::vector<std::string> expected = source.savesEach ? std::vector<std::string>{source.first, source.second}
                                                                 : std::vector<std::string>{source.first};
            std::vector<std::string> held;
            for (const auto& bin : bins) held.push_back(Slurp(bin));
            std::sort(held.begin(), held.end());
            std::sort(expected.begin(), expected.end());
            // Whether a pause of GAP fell between the two is the machine's.
            if (source.savesBursts) {
                expected = held.size() == 1 ? std::vector<std::string>{source.first + source.second}
                                            : std::vector<std::string>{source.first, source.second};
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(held, expected);
            EXPECT_EQ(Saved(".png").size(), bins.size());
        }
        if (headless) {
            // One line for each picture saved.
            EXPECT_EQ(std::size_t(std::count(out.begin(), out.end(), '\n')), bins.size()) << out;
        }
        std::filesystem::remove_all(folder_);
        window = reinterpret_cast<WindowHandle>(std::uintptr_t(0x4242));
    }
}

}  // namespace
