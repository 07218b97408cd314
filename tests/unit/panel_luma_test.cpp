// The panels against luma, the independent client: each luma.oled and
// luma.lcd driver writes its command() and data() calls as packets
// (tests/panel/luma_cases.py) and the panel's picture must be the canvas the
// driver was given, pixel for pixel, after every step: a full frame, partial
// updates, hide(), show(), contrast(), at rotate 0 to 3.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/pixel_buffer.h"
#include "display/pixel_format.h"
#include "panel/panel.h"

namespace {

std::uint32_t ReadU32(std::istream& in) {
    unsigned char b[4] = {};
    in.read(reinterpret_cast<char*>(b), 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// The value the driver meant for a canvas pixel, in the format its
// controller holds: luma's own narrowing for each.
std::uint32_t ValueOf(const std::string& format, int r, int g, int b) {
    if (format == "MONO") return (r | g | b) != 0;
    if (format == "GRAY4") return std::uint32_t(r * 306 + g * 601 + b * 117) >> 14;
    if (format == "RGB565") return std::uint32_t(r >> 3) << 11 | std::uint32_t(g >> 2) << 5 | std::uint32_t(b >> 3);
    return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);  // RGB666: the top six bits count
}

// What the drivers send that their controllers' datasheets do not have.
std::string ExpectedUnknown(const std::string& panel) {
    // luma's SH1106 setup sends the SSD1306's memory mode and charge pump
    // bytes (the pump's parameter, 0x14, is a column address to the SH1106).
    if (panel == "SH1106") return "unknown commands: 0x20 x1, 0x8D x1";
    // luma's SSD1327 sends an 8-byte greyscale table; the SSD1327's takes 15,
    // so 7 bytes of the next commands go in as table entries and 0x08 is left.
    if (panel == "SSD1327") return "unknown commands: 0x08 x1";
    return "";
}

void CheckCase(const std::string& folder, const std::string& line) {
    std::istringstream fields(line);
    std::string name, panelName, format, file;
    int rotate, width, height, xoff, yoff;
    fields >> name >> panelName >> rotate >> format >> width >> height >> xoff >> yoff >> file;
    SCOPED_TRACE(name);
    const PanelKind* kind = FindPanel(panelName);
    ASSERT_NE(kind, nullptr);
    PanelOptions options;
    options.width = width;
    options.height = height;
    options.xoff = xoff;
    options.yoff = yoff;
    options.rotate = rotate;
    Panel panel(*kind, options);
    ASSERT_EQ(panel.Error(), "");
    std::ifstream steps(folder + "/" + file, std::ios::binary);
    ASSERT_TRUE(steps);
    const PixelFormatRule& rule = RuleOf(*PixelFormatFromName(format));
    const std::uint32_t background = ColourToPixel(BackgroundColour);
    for (int step = 0; steps.peek() != EOF; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::vector<std::uint8_t> packets(ReadU32(steps));
        steps.read(reinterpret_cast<char*>(packets.data()), std::streamsize(packets.size()));
        const bool lit = steps.get() == 1;
        const int w = int(ReadU32(steps)), h = int(ReadU32(steps));
        std::vector<std::uint8_t> canvas(std::size_t(w) * h * 3);
        steps.read(reinterpret_cast<char*>(canvas.data()), std::streamsize(canvas.size()));
        ASSERT_TRUE(steps);
        // Split where reads might: in halves at an odd place.
        const std::size_t cut = packets.size() / 2 + 1;
        ASSERT_FALSE(panel.Feed(std::span(packets).first(std::min(cut, packets.size()))));
        if (cut < packets.size()) {
            ASSERT_FALSE(panel.Feed(std::span(packets).subspan(cut)));
        }
        ASSERT_EQ(panel.Width(), w);
        ASSERT_EQ(panel.Height(), h);
        const PixelImage picture = panel.Picture();
        int wrong = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &canvas[(std::size_t(y) * w + x) * 3];
                const std::uint32_t want = lit ? ShownPixel(rule, ValueOf(format, p[0], p[1], p[2])) : background;
                if (picture.At(x, y) != want && wrong++ == 0) { firstX = x; firstY = y; }
            }
        ASSERT_EQ(wrong, 0) << "first at " << firstX << ", " << firstY;
    }
    EXPECT_EQ(panel.UnknownText(), ExpectedUnknown(panelName)) << name;
}

class LumaCases : public ::testing::Test {
protected:
    static std::string folder_;
    static int status_;
    static void SetUpTestSuite() {
        folder_ = std::string(SERIALDOTS_TEST_OUT) + "/luma_cases";
        const std::string command = std::string(SERIALDOTS_LUMA_PYTHON) + " " + SERIALDOTS_SOURCE_DIR +
                                    "/tests/panel/luma_cases.py " + folder_;
        status_ = std::system(command.c_str());
    }
};
std::string LumaCases::folder_;
int LumaCases::status_ = -1;

TEST_F(LumaCases, EveryDriverShowsItsCanvas) {
    if (status_ != 0) {
        // Only when the drivers cannot be had; scripts/packages.sh installs them.
        std::ifstream probe("/usr/lib/python3/dist-packages/luma/oled/device/__init__.py");
        if (!probe) GTEST_SKIP() << "python3-luma.oled / python3-luma.lcd are not installed";
        FAIL() << "luma_cases.py failed: " << status_;
    }
    std::ifstream manifest(folder_ + "/manifest.txt");
    ASSERT_TRUE(manifest) << folder_;
    std::string line;
    int cases = 0;
    while (std::getline(manifest, line)) {
        CheckCase(folder_, line);
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

}  // namespace
