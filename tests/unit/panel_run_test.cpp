// A panel in a run: what the inspector says beside the pixel's writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/panel_stream.h"
#include "run/panel_source.h"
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

}  // namespace
