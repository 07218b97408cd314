// The panel mode's feed: packets read as they come, one wake per state the
// run can draw, the newest state winning, a framing error's skip ended by a
// pause of GAP.
#include <gtest/gtest.h>

#include <string>

#include "display/pixel_format.h"
#include "panel/panel_stream.h"
#include "run/panel_feed.h"

namespace {

struct Wakes {
    int count = 0;
    static void Wake(void* self) { ++static_cast<Wakes*>(self)->count; }
};

void FeedAt(PanelFeed& feed, const std::string& bytes, std::int64_t ms) {
    feed.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), ms);
}

TEST(PanelFeed, WakesOncePerDrawableStateAndHandsTheNewest) {
    const PanelKind& kind = *FindPanel("SSD1306");
    Wakes wakes;
    PanelFeed feed(kind, {}, 50, &Wakes::Wake, &wakes);
    std::vector<std::uint32_t> black(128 * 64, 0), white(128 * 64, 0xFFFFFF);
    const std::string setup = PanelSetupStream(kind, {});
    // A stream split inside a packet: nothing complete in the first part of the window command.
    const std::string first = setup + PanelPictureStream(kind, {}, 128, 64, black);
    FeedAt(feed, first.substr(0, 5), 0);
    FeedAt(feed, first.substr(5), 1);
    FeedAt(feed, PanelPictureStream(kind, {}, 128, 64, white), 2);
    // Two states arrived before the run took any: one wake, the newest shown.
    EXPECT_EQ(wakes.count, 1);
    const auto update = feed.TakeNewest();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->bytes.size(), first.size() + PanelPictureStream(kind, {}, 128, 64, white).size());
    EXPECT_EQ(update->picture.At(0, 0), ShownPixel(RuleOf(PixelFormat::Mono), 0));  // white is no dot
    EXPECT_FALSE(feed.TakeNewest());
    // The next change wakes again.
    FeedAt(feed, PanelPictureStream(kind, {}, 128, 64, black), 3);
    EXPECT_EQ(wakes.count, 2);
    EXPECT_TRUE(feed.TakeNewest());
    EXPECT_EQ(feed.Bytes(), update->bytes.size() + PanelPictureStream(kind, {}, 128, 64, black).size());
}

TEST(PanelFeed, AFramingErrorIsSkippedUntilAPauseOfGap) {
    const PanelKind& kind = *FindPanel("SSD1306");
    Wakes wakes;
    PanelFeed feed(kind, {}, 50, &Wakes::Wake, &wakes);
    std::vector<std::uint32_t> black(128 * 64, 0);
    FeedAt(feed, "X", 0);
    const auto notices = feed.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].find("framing error at byte 0 (0x58)"), 0u);
    // Within GAP of the last byte: still skipped.
    const std::string stream = PanelSetupStream(kind, {}) + PanelPictureStream(kind, {}, 128, 64, black);
    FeedAt(feed, stream, 40);
    EXPECT_FALSE(feed.TakeNewest());
    EXPECT_TRUE(feed.TakeNotices().empty());
    // After a pause longer than GAP, read again.
    FeedAt(feed, stream, 100);
    EXPECT_TRUE(feed.TakeNewest());
}

}  // namespace
