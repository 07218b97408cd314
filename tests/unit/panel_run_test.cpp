// A panel in a run: what the inspector says beside the pixel's writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panel/panel_stream.h"
#include "run/panel_source.h"
#include "run/run_services.h"
#include "run_fixture.h"
#include "shell/shell.h"

namespace {

class PanelRunTest : public RunTest {
protected:
    void Arrive(const std::string& bytes) {
        FakeDeviceNamed("COM7").Receive(bytes);
        Send(WM_ENTERIDLE, MSGF_DIALOGBOX);
        Send(WM_FRAMEREADY);
    }
    void Point(int x, int y) { Send(WM_VIEWPOINTER, WParam(PointerAction::Move), PositionParam(x, y)); }
};

std::string Commands(std::vector<std::uint8_t> bytes) {
    std::string out;
    AppendPackets(out, PacketTag::Command, bytes);
    return out;
}

// A driver writer whose picture is wrong looks at a pixel: the inspector
// names its writer and, once the controller met commands it does not know,
// how many and the newest with its offset, on the glass and beside it.
TEST_F(PanelRunTest, TheInspectorNamesTheUnknownCommands) {
    Init("PORT=COM7 PANEL=SSD1306 SCALE=4");
    const PanelKind& kind = *FindPanel("SSD1306");
    const std::string picture = PanelSetupStream(kind, {}) +
                                PanelPictureStream(kind, {}, 128, 64, std::vector<std::uint32_t>(128 * 64, 0));
    Arrive(picture);
    Send(WM_VIEWKEY, WParam(ViewKey::Inspect), 0);
    Point(1, 1);
    EXPECT_NE(FakeCaption().find("  [byte "), std::string::npos) << FakeCaption();
    EXPECT_EQ(FakeCaption().find("unknown"), std::string::npos) << "nothing unknown yet: " << FakeCaption();

    Arrive(Commands({0x38, 0xA4}) + Commands({0x3B}));
    Point(1, 1);
    const std::string newest = "[2 unknown commands, the newest 0x3B at byte " + std::to_string(picture.size() + 8) + "]";
    const std::size_t writer = FakeCaption().find("  [byte ");
    ASSERT_NE(writer, std::string::npos) << FakeCaption();
    EXPECT_EQ(FakeCaption().find("]  " + newest, writer), FakeCaption().find(']', writer)) << FakeCaption();
    Point(128 * 4 + 10, 10);
    EXPECT_NE(FakeCaption().find("[no pixel]  " + newest), std::string::npos) << FakeCaption();
}

// A capture's source says the time of each piece before it: every update is
// an entry of the history with its capture time, the caption says the
// newest byte's time, the inspector the time of the burst that carried the
// pixel's byte, and the capture's last line counts the panel's updates.
TEST_F(PanelRunTest, FromACaptureEachUpdateHasItsTime) {
    Init("PORT=COM7 PANEL=SSD1306 SCALE=4");
    FakeDevice& device = FakeDeviceNamed("COM7");
    ASSERT_TRUE(device.sink.timed);
    const PanelKind& kind = *FindPanel("SSD1306");
    const std::vector<std::uint32_t> black(128 * 64, 0);
    const std::string setup = PanelSetupStream(kind, {});
    auto piece = [&](SourceTime time, const std::string& bytes) {
        device.sink.timed(device.sink.context, time);
        device.Receive(bytes);
        Send(WM_ENTERIDLE, MSGF_DIALOGBOX);
    };
    piece({1000000, 1500000}, setup);
    piece({2000000, 2250000}, PanelPictureStream(kind, {}, 128, 64, black, 0, 0, 128, 8));
    piece({3000000, 3000000}, PanelPictureStream(kind, {}, 128, 64, black, 0, 8, 128, 8));
    Send(WM_FRAMEREADY);
    auto* panel = SourceAs<PanelSource>();
    ASSERT_TRUE(panel);
    const std::size_t updates = panel->feed.Updates();
    EXPECT_EQ(run->history.Size(), updates) << "one wake, every update remembered";
    Tick();
    EXPECT_NE(FakeCaption().find(" updates/s, capture 0.003000 s)"), std::string::npos) << FakeCaption();

    // Page 0's dot: written in the second piece.
    Send(WM_VIEWKEY, WParam(ViewKey::Inspect), 0);
    Send(WM_VIEWPOINTER, WParam(PointerAction::Move), PositionParam(1, 1));
    EXPECT_NE(FakeCaption().find(", in the capture's burst of 0.002000 s to 0.002250 s]"), std::string::npos)
        << FakeCaption();
    Send(WM_VIEWPOINTER, WParam(PointerAction::Move), PositionParam(1, 8 * 4 + 1));
    EXPECT_NE(FakeCaption().find(", capture 0.003000 s]"), std::string::npos) << FakeCaption();
    Send(WM_VIEWKEY, WParam(ViewKey::Inspect), 0);

    // [ steps update by update: the one before the newest is the second piece's.
    Send(WM_VIEWKEY, WParam(ViewKey::Older), 0);
    EXPECT_NE(FakeCaption().find(NumberText(std::int64_t(updates - 1)) + " of " + NumberText(std::int64_t(updates)) +
                                 ", capture 0.002250 s)"),
              std::string::npos)
        << FakeCaption();
    Send(WM_VIEWKEY, WParam(ViewKey::Newer), 0);

    device.notices.push_back({SourceEvent::CaptureEnded, "SPI capture ended: 3 bytes decoded in 3 bursts, 0 decoding faults"});
    Tick();
    EXPECT_TRUE(std::find(FakeDeviceLog().begin(), FakeDeviceLog().end(),
                          "tell COM7: SPI capture ended: 3 bytes decoded in 3 bursts, 0 decoding faults; " +
                              std::to_string(updates) + " panel updates") != FakeDeviceLog().end());
}

}  // namespace
