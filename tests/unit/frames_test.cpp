// Cutting a stream into frames: the rule in a table of streams, and the
// feed between a reader thread and a window thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "run/frames.h"
#include "run/live_frames.h"
#include "words/words.h"

namespace {

const std::string M = "\x55\xAA";  // the marker of SYNC=55AA

struct Read {
    std::string bytes;
    std::int64_t ms;
    bool draw;  // the window takes the newest frame after this read
};

struct SplitCase {
    const char* name;
    FrameRule rule;
    std::vector<Read> reads;
    std::vector<std::string> drawn;
    FrameCounts counts;  // completed, taken, skipped, cut short
};

FrameRule Frame(std::int64_t bytes, std::string sync = "") { return FrameRule{bytes, 50, std::move(sync)}; }

TEST(FrameSplitter, CutsTheStreamAsTheWordsSay) {
    const SplitCase cases[] = {
        {"exact multiples, one frame a read", Frame(4), {{"ABCD", 0, true}, {"EFGH", 1, true}}, {"ABCD", "EFGH"},
         {2, 2, 0, 0}},
        {"a frame in pieces", Frame(4), {{"AB", 0, false}, {"C", 1, false}, {"D", 2, true}}, {"ABCD"}, {1, 1, 0, 0}},
        {"one read ending inside the next frame", Frame(4), {{"ABCDEF", 0, true}, {"GH", 1, true}}, {"ABCD", "EFGH"},
         {2, 2, 0, 0}},
        {"a pause mid-frame drops the part before it", Frame(4), {{"AB", 0, true}, {"CDEF", 100, true}}, {"CDEF"},
         {1, 1, 0, 1}},
        {"a pause of exactly GAP is no pause", Frame(4), {{"AB", 0, true}, {"CD", 50, true}}, {"ABCD"}, {1, 1, 0, 0}},
        {"a pause between whole frames drops nothing", Frame(4), {{"ABCD", 0, true}, {"EFGH", 500, true}},
         {"ABCD", "EFGH"}, {2, 2, 0, 0}},
        {"a marker starts each frame and is not drawn", Frame(3, M), {{"xy" + M + "abc" + M + "def", 0, true}},
         {"def"}, {2, 1, 1, 0}},
        {"bytes after a frame and before the next marker belong to none", Frame(3, M),
         {{M + "abc" + "zz" + M + "def", 0, true}}, {"def"}, {2, 1, 1, 0}},
        {"a marker inside the data cuts that frame short", Frame(4, M), {{M + "ab" + M + "cdef", 0, true}}, {"cdef"},
         {1, 1, 0, 1}},
        {"a marker split across two reads", Frame(3, M), {{"xy\x55", 0, false}, {"\xAA" "abc", 1, true}}, {"abc"},
         {1, 1, 0, 0}},
        {"a frame ending in the marker's first byte", Frame(3, M), {{M + "ab\x55", 0, true}, {"\xAA" + M + "cde", 1, true}},
         {"ab\x55", "cde"}, {2, 2, 0, 0}},
        {"a marker right after a marker: an empty frame is no loss", Frame(3, M), {{M + M + "abc", 0, true}}, {"abc"},
         {1, 1, 0, 0}},
        {"a pause after the marker drops the frame it started", Frame(3, M), {{M + "a", 0, true}, {"bc", 100, true}},
         {}, {0, 0, 0, 1}},
        {"a pause between the marker and its frame keeps the marker", Frame(3, M),
         {{M, 0, true}, {"abc", 100, true}, {M, 200, true}, {"def", 300, true}}, {"abc", "def"}, {2, 2, 0, 0}},
        {"a pause inside the marker: no marker", Frame(3, M), {{"\x55", 0, true}, {"\xAA" "abc", 100, true}}, {},
         {0, 0, 0, 0}},
        {"frames faster than drawing: the newest wins", Frame(2), {{"aabbccdd", 0, true}, {"ee", 1, false}, {"ff", 2, true}},
         {"dd", "ff"}, {6, 2, 4, 0}},
        {"a frame taken twice is drawn once", Frame(2), {{"aa", 0, true}, {"b", 1, true}}, {"aa"}, {1, 1, 0, 0}},
    };
    for (const SplitCase& c : cases) {
        FrameSplitter splitter(c.rule);
        std::vector<std::string> drawn;
        for (const Read& read : c.reads) {
            splitter.Feed(read.bytes, read.ms);
            if (!read.draw) continue;
            if (auto frame = splitter.TakeNewest()) drawn.push_back(*frame);
        }
        EXPECT_EQ(drawn, c.drawn) << c.name;
        EXPECT_EQ(splitter.Counts(), c.counts) << c.name << ": completed " << splitter.Counts().completed << " taken "
                                               << splitter.Counts().taken << " skipped " << splitter.Counts().skipped
                                               << " cut " << splitter.Counts().cutShort;
    }
}

// At the end of the stream a frame still being filled is one cut short, so
// that the closing counts cover every frame that began.
TEST(FrameSplitter, AtTheEndAFrameBeingFilledIsCutShort) {
    const struct {
        const char* name;
        FrameRule rule;
        std::string stream;
        FrameCounts atEnd;
    } cases[] = {
        {"ending on a whole frame", Frame(3, M), M + "abc" + M + "def", {2, 0, 1, 0}},
        {"ending inside the last frame", Frame(3, M), M + "abc" + M + "de", {1, 0, 0, 1}},
        {"ending on a marker: its frame never began", Frame(3, M), M + "abc" + M, {1, 0, 0, 0}},
        {"ending between a frame and the next marker", Frame(3, M), M + "abc" + "zz", {1, 0, 0, 0}},
        {"without a marker, ending inside a frame", Frame(4), "ABCDEF", {1, 0, 0, 1}},
        {"without a marker, ending on a whole frame", Frame(4), "ABCD", {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        FrameSplitter splitter(c.rule);
        splitter.Feed(c.stream, 0);
        EXPECT_EQ(splitter.CountsAtEnd(), c.atEnd) << c.name << ": cut " << splitter.CountsAtEnd().cutShort;
    }
}

TEST(FrameSplitter, FeedSaysWhetherAFrameCompleted) {
    FrameSplitter splitter(Frame(4));
    EXPECT_FALSE(splitter.Feed("ABC", 0));
    EXPECT_TRUE(splitter.Feed("DE", 1));
    EXPECT_FALSE(splitter.Feed("FG", 2));
}

// What the reader is told it may wait for: the rest of the frame being
// filled, and nothing while no frame is (before a marker).
TEST(FrameSplitter, MissingIsTheRestOfTheFrameBeingFilled) {
    const struct {
        const char* name;
        FrameRule rule;
        std::vector<std::string> reads;
        std::size_t missing;
    } cases[] = {
        {"nothing read yet", Frame(4), {}, 4},
        {"part of a frame", Frame(4), {"AB"}, 2},
        {"a read ending inside the next frame", Frame(4), {"ABCDEF"}, 2},
        {"a frame just completed", Frame(4), {"ABCD"}, 4},
        {"waiting for the marker", Frame(4, M), {"xy"}, 0},
        {"after the marker", Frame(4, M), {"xy" + M + "a"}, 3},
        {"a frame completed, the next marker not yet seen", Frame(3, M), {M + "abc"}, 0},
    };
    for (const auto& c : cases) {
        FrameSplitter splitter(c.rule);
        for (std::size_t i = 0; i < c.reads.size(); ++i) splitter.Feed(c.reads[i], std::int64_t(i));
        EXPECT_EQ(splitter.Missing(), c.missing) << c.name;
    }
}

// The reader's waits must not look like a pause on the line: with its
// reads at most this far apart, a steady line never reaches GAP.
TEST(FrameFeed, TheReaderMayWaitAtMostHalfTheGap) {
    for (const std::int64_t gapMs : {1, 3, 50, 60000}) {
        const FrameFeed feed(FrameRule{16, gapMs, ""}, nullptr, nullptr);
        EXPECT_LE(feed.LongestWait() * 2, std::chrono::milliseconds(gapMs)) << "GAP=" << gapMs;
        EXPECT_GT(feed.LongestWait().count(), 0) << "GAP=" << gapMs << ": 0 would set no bound";
    }
}

TEST(FrameSplitter, MarkerFromHex) {
    EXPECT_EQ(MarkerFromHex("55AA"), M);
    EXPECT_EQ(MarkerFromHex("00ff"), std::string("\x00\xFF", 2));
    for (const char* bad : {"", "5", "55A", "XY", "55 AA", "000102030405060708090A0B0C0D0E0F10"})
        EXPECT_FALSE(MarkerFromHex(bad)) << bad;
}

// --- the feed across threads --------------------------------------------

// The window's side: woken frames are counted, like events in a queue.
struct Wakes {
    std::mutex lock;
    std::condition_variable changed;
    int pending = 0;
    int total = 0;
};

void CountWake(void* context) {
    auto* wakes = static_cast<Wakes*>(context);
    std::lock_guard<std::mutex> guard(wakes->lock);
    ++wakes->pending;
    ++wakes->total;
    wakes->changed.notify_one();
}

// Frame i is FrameBytes copies of the byte i mod 251, after a 4-byte index,
// so a frame mixed from two, or taken out of order, shows.
constexpr std::size_t FrameBytes = 64;
std::string FrameNumbered(std::uint32_t i) {
    std::string frame(FrameBytes, char(i % 251));
    std::memcpy(frame.data(), &i, 4);
    return frame;
}

TEST(FrameFeed, EveryWakeFindsAFrameAndTheLastFrameIsAlwaysDrawn) {
    constexpr std::uint32_t Frames = 3000;
    Wakes wakes;
    FrameFeed feed(FrameRule{std::int64_t(FrameBytes), 50, ""}, CountWake, &wakes);
    std::string stream;
    for (std::uint32_t i = 0; i < Frames; ++i) stream += FrameNumbered(i);

    // The reader: reads of random sizes, as a port gives them.
    std::thread reader([&] {
        std::mt19937 random(7);
        std::size_t at = 0;
        while (at < stream.size()) {
            const std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + random() % 300);
            feed.Feed(reinterpret_cast<const std::uint8_t*>(stream.data() + at), n, 0);
            at += n;
        }
    });
    // The window: takes the newest frame once per wake, until the last.
    std::vector<std::uint32_t> drawn;
    int emptyWakes = 0;
    while (drawn.empty() || drawn.back() != Frames - 1) {
        std::unique_lock<std::mutex> guard(wakes.lock);
        ASSERT_TRUE(wakes.changed.wait_for(guard, std::chrono::seconds(20), [&] { return wakes.pending > 0; }))
            << "no wake for the last frame; drew " << drawn.size();
        --wakes.pending;
        guard.unlock();
        const auto frame = feed.TakeNewest();
        if (!frame) {
            ++emptyWakes;
            continue;
        }
        std::uint32_t index;
        std::memcpy(&index, frame->data(), 4);
        ASSERT_EQ(*frame, FrameNumbered(index)) << "frame " << index << " is not whole";
        if (!drawn.empty()) {
            ASSERT_GT(index, drawn.back()) << "a frame drawn twice or out of order";
        }
        drawn.push_back(index);
    }
    reader.join();
    const FrameCounts counts = feed.Counts();
    EXPECT_EQ(emptyWakes, 0);
    EXPECT_EQ(wakes.total, int(drawn.size())) << "one wake per frame drawn";
    EXPECT_EQ(counts.completed, Frames);
    EXPECT_EQ(counts.taken, drawn.size());
    EXPECT_EQ(counts.taken + counts.skipped, Frames) << "every frame is drawn or counted as skipped";
    EXPECT_EQ(counts.cutShort, 0u);
}

TEST(FrameRate, CountsTheFramesOfTheLastSecond) {
    FrameRate rate;
    EXPECT_EQ(rate.PerSecond(0), 0);
    for (int ms = 0; ms < 2000; ms += 20) rate.Drawn(ms);  // 50 a second
    EXPECT_EQ(rate.PerSecond(1990), 50);
    EXPECT_EQ(rate.PerSecond(2490), 25);
    EXPECT_EQ(rate.PerSecond(5000), 0);
}

}  // namespace

// TEXT=1: a line without its ending waits until the stream has been quiet
// for GAP, then waits with the lines; at the end of the stream it comes out
// too, and a picture the end cut is counted as cut short.
TEST(FrameSplitter, TextLineWithoutItsEndingAfterGapOrAtTheEnd) {
    FrameRule rule{0, 50, ""};
    rule.text = true;
    rule.byMarkers = PixelFormat::Jpeg;
    FrameSplitter splitter(rule);
    splitter.Feed("ready\nlogin: ", 1000);
    splitter.Quiet(1049);
    std::vector<TextLine> lines = splitter.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "ready");
    splitter.Feed("", 1060);  // an empty read is no byte: the stream is still quiet since 1000
    splitter.Quiet(1050);
    lines = splitter.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "login: ");
    EXPECT_EQ(lines[0].arrivalMs, 1000);

    splitter.Feed("\r\nroot\r\nbye", 2000);
    splitter.End();
    lines = splitter.TakeLines();
    ASSERT_EQ(lines.size(), 2u) << "the CR LF ends the line the pause put out, nothing more";
    EXPECT_EQ(lines[0].text, "root");
    EXPECT_EQ(lines[1].text, "bye");

    FrameSplitter cut(rule);
    cut.Feed("x\n\xFF\xD8\xFF\xE0\x00\x10", 0);
    cut.End();
    EXPECT_EQ(cut.TakeLines().size(), 1u);
    EXPECT_EQ(cut.CountsAtEnd().cutShort, 1u);
    EXPECT_EQ(cut.CountsAtEnd().corrupt, 0u);
}
