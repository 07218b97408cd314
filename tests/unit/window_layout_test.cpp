// The window's layout at any size: the raster's whole zoom and place, the
// panes beside it, and window points back to raster pixels.
#include "shell/window_layout.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
    int width, height;
    bool status, hex;
    int zoom, x, y;
    PanePlace statusPane, hexPane;
};

TEST(WindowLayout, ZoomAndPlacesForClientSizes) {
    const LayoutCase cases[] = {
        // The fixed sizes of before: exactly shell.h's places.
        {620, 500, false, false, 1, 10, 10, {10, 497, 600, 74}, {620, 10, 512, 480}},
        {620, 580, true, false, 1, 10, 10, StatusPanePlace, HexPanePlace},
        {1142, 500, false, true, 1, 10, 10, StatusPanePlace, HexPanePlace},
        {1142, 580, true, true, 1, 10, 10, StatusPanePlace, HexPanePlace},
        // One pixel short of zoom 2 either way; exactly zoom 2.
        {1219, 980, false, false, 1, 309, 250, {309, 737, 600, 74}, {919, 250, 512, 480}},
        {1220, 979, false, false, 1, 310, 249, {310, 736, 600, 74}, {920, 249, 512, 480}},
        {1220, 980, false, false, 2, 10, 10, {10, 977, 600, 74}, {1220, 10, 512, 480}},
        // A maximised 1920 x 1080: zoom 2, centred.
        {1920, 1080, false, false, 2, 360, 60, {360, 1027, 600, 74}, {1570, 60, 512, 480}},
        {1920, 1080, true, true, 2, 99, 20, {99, 987, 600, 74}, {1309, 20, 512, 480}},
        {1820, 1460, false, false, 3, 10, 10, {10, 1457, 600, 74}, {1820, 10, 512, 480}},
        // Smaller than the first size (a window manager's doing): zoom 1 at
        // its first place, cut at the far side.
        {300, 200, false, false, 1, 10, 10, {10, 497, 600, 74}, {620, 10, 512, 480}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " status " << c.status << " hex " << c.hex);
        const WindowLayout layout = LayoutFor(c.width, c.height, c.status, c.hex);
        EXPECT_EQ(layout.zoom, c.zoom);
        EXPECT_EQ(layout.rasterX, c.x);
        EXPECT_EQ(layout.rasterY, c.y);
        for (const auto& [got, want] : {std::pair{layout.status, c.statusPane}, std::pair{layout.hex, c.hexPane}}) {
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
        }
    }
}

TEST(WindowLayout, TheSizeForAZoomHoldsThatZoomWithThePanes) {
    for (int zoom = 1; zoom <= 4; ++zoom)
        for (bool status : {false, true})
            for (bool hex : {false, true}) {
                const int width = ClientWidthAt(zoom, hex), height = ClientHeightAt(zoom, status);
                EXPECT_EQ(LayoutFor(width, height, status, hex).zoom, zoom);
                EXPECT_EQ(LayoutFor(width - 1, height, status, hex).zoom, zoom - (zoom > 1));
                if (zoom == 1) {
                    EXPECT_EQ(width, ClientWidthWith(hex));
                    EXPECT_EQ(height, ClientHeightWith(status));
                }
            }
}

TEST(WindowLayout, WindowPointsMapBackToRasterPixels) {
    struct PointCase {
        int width, height, x, y;
        bool on;
        int rasterX, rasterY;
    };
    const PointCase cases[] = {
        {620, 500, 10, 10, true, 0, 0},       {620, 500, 609, 489, true, 599, 479},
        {620, 500, 9, 10, false, 0, 0},       {620, 500, 610, 489, false, 0, 0},
        {620, 500, 609, 490, false, 0, 0},    {1220, 980, 10, 10, true, 0, 0},
        {1220, 980, 11, 11, true, 0, 0},      {1220, 980, 12, 11, true, 1, 0},
        {1220, 980, 1209, 969, true, 599, 479}, {1220, 980, 1210, 969, false, 0, 0},
        {1220, 980, 9, 500, false, 0, 0},     {1920, 1080, 360, 60, true, 0, 0},
        {1920, 1080, 359, 60, false, 0, 0},   {1920, 1080, 360 + 2 * 37 + 1, 60 + 2 * 41, true, 37, 41},
        {1820, 1460, 10 + 3 * 599 + 2, 10 + 3 * 479 + 2, true, 599, 479},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at (" << c.x << ", " << c.y << ")");
        const auto at = RasterPointAt(LayoutFor(c.width, c.height, false, false), c.x, c.y);
        ASSERT_EQ(at.has_value(), c.on);
        if (!at) continue;
        EXPECT_EQ(at->x, c.rasterX);
        EXPECT_EQ(at->y, c.rasterY);
    }
    const WindowLayout grown = LayoutFor(ClientWidthAt(2, true), ClientHeightAt(2, false), false, true);
    const auto inPane = PanePointAt(grown.hex, grown.hex.x + 5, grown.hex.y + 7);
    ASSERT_TRUE(inPane);
    EXPECT_EQ(inPane->x, 5);
    EXPECT_EQ(inPane->y, 7);
    EXPECT_FALSE(PanePointAt(grown.hex, grown.hex.x - 1, grown.hex.y));
}

TEST(WindowLayout, TheGrowKeyStepsToTheLargestZoomTheScreenHoldsThenBack) {
    // A 1920 x 1080 screen, a frame of 2 + 2 by 30 + 2: zoom 2 fits, 3 does not.
    EXPECT_EQ(NextGrowZoom(1, false, false, 1920, 1080, 4, 32), 2);
    EXPECT_EQ(NextGrowZoom(2, false, false, 1920, 1080, 4, 32), 1);
    // With the status line, zoom 2 needs 1060 + 32 rows: not on 1080.
    EXPECT_EQ(NextGrowZoom(1, true, false, 1920, 1080, 4, 32), 1);
    // Exactly the screen: fits; a pixel less: not.
    EXPECT_EQ(NextGrowZoom(2, false, false, 1820, 1460, 0, 0), 3);
    EXPECT_EQ(NextGrowZoom(2, false, false, 1819, 1460, 0, 0), 1);
    // An 800 x 600 screen: never more than 1.
    EXPECT_EQ(NextGrowZoom(1, false, false, 800, 600, 0, 0), 1);
}

TEST(WindowLayout, APaneOnAGrownWindowKeepsTheZoomTheScreenHolds) {
    // Zoom 3 with the hex view needs 2342 x 1460: a 1600 x 1200 screen holds zoom 1 with it.
    EXPECT_EQ(FittingZoom(3, false, true, 1600, 1200, 0, 0), 1);
    EXPECT_EQ(FittingZoom(3, false, false, 1920, 1500, 0, 0), 3);
    // Zoom 2 with both panes: 1742 x 1060.
    EXPECT_EQ(FittingZoom(3, true, true, 1742, 1060, 0, 0), 2);
    EXPECT_EQ(FittingZoom(2, true, true, 1741, 1060, 0, 0), 1);
    EXPECT_EQ(FittingZoom(1, true, true, 100, 100, 0, 0), 1);
}

}  // namespace
