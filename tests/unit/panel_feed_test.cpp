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

// From a source with a time of its own (a capture), every update is kept
// with its picture and the time of the piece that made it, at most
// KeptUpdates of them, the older ones' bytes joining the next so that the
// updates together hold each byte once; and a byte's piece time is known.
TEST(PanelFeed, FromATimedSourceEveryUpdateIsKeptWithItsTime) {
    const PanelKind& kind = *FindPanel("SSD1306");
    Wakes wakes;
    PanelFeed feed(kind, {}, 50, &Wakes::Wake, &wakes);
    const std::string setup = PanelSetupStream(kind, {});
    feed.Timed({1000, 2000});
    FeedAt(feed, setup, 0);
    const std::uint64_t setupUpdates = feed.Updates();
    ASSERT_GT(setupUpdates, 0u);
    // Two pieces, each a one-page update: dots lit in page 0, then in page 1.
    std::vector<std::uint32_t> white(128 * 64, 0xFFFFFF), black(128 * 64, 0);
    const std::string first = PanelPictureStream(kind, {}, 128, 64, black, 0, 0, 128, 8);
    const std::string second = PanelPictureStream(kind, {}, 128, 64, black, 0, 8, 128, 8);
    feed.Timed({5000, 9000});
    FeedAt(feed, first, 1);
    feed.Timed({12000, 12000});
    FeedAt(feed, second, 2);
    EXPECT_EQ(feed.NewestTimeNs(), 12000);
    auto all = feed.TakeAll();
    ASSERT_EQ(all.size(), feed.Updates());
    std::string bytes;
    for (const auto& update : all) bytes += update.bytes;
    EXPECT_EQ(bytes, setup + first + second);
    // Each piece's update holds its bytes, up to its packet's end.
    EXPECT_EQ(all.back().bytes, second);
    EXPECT_EQ(all[all.size() - 2].bytes, first);
    EXPECT_EQ(all.back().timeNs, 12000);
    EXPECT_EQ(all[all.size() - 2].timeNs, 9000);
    EXPECT_NE(all[all.size() - 2].picture.At(0, 0), all[all.size() - 2].picture.At(0, 8))
        << "the update before the newest shows page 0 only";
    EXPECT_EQ(all.back().picture.At(0, 8), all.back().picture.At(0, 0));
    // A byte of the second piece, of the first, and one no piece carried.
    ASSERT_TRUE(feed.TimeOfByte(setup.size() + first.size()));
    EXPECT_EQ(feed.TimeOfByte(setup.size() + first.size())->firstNs, 12000);
    ASSERT_TRUE(feed.TimeOfByte(setup.size()));
    EXPECT_EQ(feed.TimeOfByte(setup.size())->lastNs, 9000);
    EXPECT_FALSE(feed.TimeOfByte(setup.size() + first.size() + second.size()));
    EXPECT_TRUE(feed.TakeAll().empty());
    // One read with two updates: each holds its own packets.
    const std::string third = PanelPictureStream(kind, {}, 128, 64, white, 0, 0, 128, 8);
    feed.Timed({13000, 14000});
    FeedAt(feed, third + first, 3);
    all = feed.TakeAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].bytes, third);
    EXPECT_EQ(all[1].bytes, first);

    // More updates than are kept: the newest KeptUpdates, every byte once.
    std::string many;
    for (std::size_t i = 0; i < PanelFeed::KeptUpdates + 20; ++i) {
        const std::string update = PanelPictureStream(kind, {}, 128, 64, i % 2 ? white : black, 0, 0, 128, 8);
        feed.Timed({std::int64_t(20000 + i), std::int64_t(20000 + i)});
        FeedAt(feed, update, 3);
        many += update;
    }
    all = feed.TakeAll();
    ASSERT_EQ(all.size(), PanelFeed::KeptUpdates);
    bytes.clear();
    for (const auto& update : all) bytes += update.bytes;
    EXPECT_EQ(bytes, many);
    EXPECT_EQ(all.back().timeNs, std::int64_t(20000 + PanelFeed::KeptUpdates + 19));
}

// A stream's packets one by one, each whole: as a reader may hand them over.
std::vector<std::string> WholePackets(const std::string& stream) {
    std::vector<std::string> packets;
    for (std::size_t at = 0; at + 3 <= stream.size();) {
        const std::size_t length = std::uint8_t(stream[at + 1]) | std::uint8_t(stream[at + 2]) << 8;
        packets.push_back(stream.substr(at, 3 + length));
        at += 3 + length;
    }
    return packets;
}

// A TFT's frame whose data comes in several packets (a packet holds at most
// 65535 bytes) is one update, made when the window is filled; a write cut
// short is shown by the next command, or once the line has been quiet for
// GAP; a write into part of its window that stops is not held for ever.
// The same setup sent again before a frame is no update.
TEST(PanelFeed, AFrameInSeveralPacketsIsOneUpdate) {
    const PanelKind& kind = *FindPanel("ILI9341");
    Wakes wakes;
    PanelFeed feed(kind, {}, 50, &Wakes::Wake, &wakes);
    std::vector<std::uint32_t> red(320 * 240, 0xFF0000), blue(320 * 240, 0x0000FF);
    FeedAt(feed, PanelSetupStream(kind, {}), 0);
    ASSERT_TRUE(feed.TakeNewest());
    const std::string frame = PanelPictureStream(kind, {}, 320, 240, red);
    // The data's packets each whole, one read each: as a reader hands them over.
    const std::vector<std::string> reads = WholePackets(frame);
    ASSERT_EQ(reads.size(), 8u) << "CASET and RASET with their data, RAMWR, and three data packets";
    const int before = wakes.count;
    const std::uint64_t updates = feed.Updates();
    // A driver that sends its setup before each frame changes nothing with it.
    std::string again;
    for (const auto& [op, params] : std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>>{
             {0x11, {}}, {0x36, {0x28}}, {0x3A, {0x55}}, {0x13, {}}, {0x29, {}}}) {
        AppendPackets(again, PacketTag::Command, std::vector<std::uint8_t>{op});
        if (!params.empty()) AppendPackets(again, PacketTag::Data, params);
    }
    FeedAt(feed, again, 1);
    EXPECT_FALSE(feed.TakeNewest()) << "the same setup again is no update";
    for (std::size_t i = 0; i + 1 < reads.size(); ++i) FeedAt(feed, reads[i], 1);
    EXPECT_EQ(wakes.count, before) << "no wake while the frame's window is being filled";
    EXPECT_FALSE(feed.TakeNewest());
    FeedAt(feed, reads.back(), 2);
    EXPECT_EQ(wakes.count, before + 1);
    EXPECT_EQ(feed.Updates(), updates + 1);
    const auto update = feed.TakeNewest();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->picture.At(319, 239), 0xFF0000u);

    // Half a frame, then nothing: held until the line is quiet for GAP.
    const std::string next = PanelPictureStream(kind, {}, 320, 240, blue);
    // The window and the first of its three data packets.
    const std::vector<std::string> packets = WholePackets(next);
    ASSERT_GE(packets.size(), 3u);
    std::string half;
    for (std::size_t i = 0; i + 2 < packets.size(); ++i) half += packets[i];
    FeedAt(feed, half, 100);
    EXPECT_FALSE(feed.TakeNewest());
    feed.Settle(120);
    EXPECT_FALSE(feed.TakeNewest()) << "within GAP of the last byte";
    feed.Settle(151);
    const auto cut = feed.TakeNewest();
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->picture.At(0, 0), 0x0000FFu);
    EXPECT_EQ(cut->picture.At(319, 239), 0xFF0000u);
    // A command after a cut write shows it at once.
    FeedAt(feed, half, 200);
    FeedAt(feed, PanelSetupStream(kind, {}), 201);
    EXPECT_TRUE(feed.TakeNewest());
}

}  // namespace
