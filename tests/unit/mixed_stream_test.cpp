// Text beside pictures: a table of mixed streams (log lines and pictures of
// every kind interleaved), each fed whole, split at every place, in three
// pieces at many places and byte by byte; every line and every picture must
// come out whole and in order, nothing lost, whatever the reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/mixed_stream.h"

namespace {

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

std::string Segment(int marker, const std::string& payload) {
    const std::size_t length = payload.size() + 2;
    return B({0xFF, marker, int(length >> 8), int(length & 0xFF)}) + payload;
}

// A JPEG's structure (not a picture): what the splitter finds by.
std::string Jpeg(char tag) {
    return B({0xFF, 0xD8}) + Segment(0xE0, "JFIF\r\n" + std::string(1, tag)) + Segment(0xDB, "\n\n\x1B[31m") +
           Segment(0xDA, std::string(6, tag)) + "scan\r\ndata\xFF" + B({0x00, 0xFF, 0xD9});
}

std::uint32_t Crc(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (char byte : bytes) {
        c ^= static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (c & 1 ? 0xEDB88320u : 0);
    }
    return ~c;
}
std::string Big(std::uint32_t n) { return B({int(n >> 24), int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF)}); }
std::string Chunk(const std::string& type, const std::string& data) {
    return Big(std::uint32_t(data.size())) + type + data + Big(Crc(type + data));
}
std::string Png() {
    return B({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) + Chunk("IHDR", "line\nin a chunk\r") + Chunk("IEND", "");
}

MixedItem Line(const std::string& text) { return {false, text, 0}; }
MixedItem Picture(const std::string& bytes) { return {true, bytes, 0}; }

struct Case {
    const char* name;
    MixedRule rule;
    std::string stream;
    std::vector<MixedItem> items;
    std::uint64_t broken = 0;
};

MixedRule Files() { return MixedRule{{CompressedKind::Jpeg, CompressedKind::Png, CompressedKind::Bmp}, "", 0, ""}; }

std::vector<Case> Cases() {
    const std::string j1 = Jpeg('a'), j2 = Jpeg('b'), png = Png();
    MixedRule framed{{}, B({0x55, 0xAA}), 6, ""};
    MixedRule base64{{CompressedKind::Jpeg}, "", 0, "FRAME"};
    return {
        {"line endings: LF, CR LF, CR, and an empty line", Files(), "one\ntwo\r\nthree\rfour\n\nfive",
         {Line("one"), Line("two"), Line("three"), Line("four"), Line(""), Line("five")}},
        {"ANSI colours and a title dropped, UTF-8 kept, bytes that are none replaced", Files(),
         "\x1B[1;31mred\x1B[0m \xC3\xA9t\xC3\xA9\r\n\x1B]0;title\x07" "a\x01\xFF" "b\t!\n",
         {Line("red \xC3\xA9t\xC3\xA9"), Line("a\xEF\xBF\xBD" "b\t!")}},
        {"pictures between lines, one inside a line, line ends in their bytes", Files(),
         "boot: ok\r\n" + j1 + "\r\nlog: " + png + "after\n" + j2,
         {Line("boot: ok"), Picture(j1), Line(""), Line("log: "), Picture(png), Line("after"), Picture(j2)}},
        {"BM in text is no BMP, FF D8 without FF is no JPEG", Files(), "BMW 320\n\xFF\xD8x\n",
         {Line("BMW 320"), Line("\xEF\xBF\xBD\xEF\xBF\xBDx")}},
        {"a JPEG broken by text where a marker must be", Files(), j1.substr(0, j1.find("\xFF\xDB")) + "text\r\n" + j2,
         {Line("text"), Picture(j2)}, 1},
        {"a SYNC marker and FRAME bytes, the marker also in text", framed,
         "log\n" + B({0x55, 0xAA}) + "\n\r\x1B[mx" + "tail U\n",
         {Line("log"), Picture("\n\r\x1B[mx"), Line("tail U")}},
        {"a base64 block", base64, "before\r\n-----BEGIN FRAME-----\r\nAAEC\r\n/w==\r\n-----END FRAME-----\r\nafter\r\n",
         {Line("before"), Picture(B({0x00, 0x01, 0x02, 0xFF})), Line("after")}},
        {"a base64 block with a line of no base64", base64,
         "-----BEGIN FRAME-----\nAA*C\n-----END FRAME-----\nok\n", {Line("ok")}, 1},
        {"a picture cut by the end", Files(), "last\n" + j1.substr(0, 30), {Line("last")}, 1},
    };
}

std::vector<MixedItem> Split(const Case& c, const std::vector<std::string>& reads, std::uint64_t& broken) {
    MixedStreamSplitter splitter(c.rule);
    std::vector<MixedItem> items;
    for (std::size_t k = 0; k < reads.size(); ++k) splitter.Feed(reads[k], std::int64_t(k), items);
    splitter.End(items);
    broken = splitter.Broken();
    return items;
}

void Expect(const Case& c, const std::vector<MixedItem>& got, std::uint64_t broken, const std::string& how) {
    ASSERT_EQ(got.size(), c.items.size()) << how;
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].picture, c.items[k].picture) << how << ", item " << k;
        EXPECT_EQ(got[k].bytes, c.items[k].bytes) << how << ", item " << k;
    }
    EXPECT_EQ(broken, c.broken) << how;
}

TEST(MixedStream, EveryLineAndPictureWholeAndInOrderWhateverTheReads) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string& s = c.stream;
        std::uint64_t broken = 0;
        const auto whole = Split(c, {s}, broken);
        Expect(c, whole, broken, "whole");
        for (std::size_t at = 0; at <= s.size(); ++at) {
            const auto got = Split(c, {s.substr(0, at), s.substr(at)}, broken);
            Expect(c, got, broken, "split at " + std::to_string(at));
        }
        for (std::size_t a = 0; a <= s.size(); a += 3)
            for (std::size_t b = a; b <= s.size(); b += 5) {
                const auto got = Split(c, {s.substr(0, a), s.substr(a, b - a), s.substr(b)}, broken);
                Expect(c, got, broken, "split at " + std::to_string(a) + " and " + std::to_string(b));
            }
        std::vector<std::string> bytes;
        for (char byte : s) bytes.push_back(std::string(1, byte));
        const auto byBytes = Split(c, bytes, broken);
        Expect(c, byBytes, broken, "byte by byte");
    }
}

// A line's time is its first byte's read; a line longer than the bound is
// cut there.
TEST(MixedStream, ArrivalTimesAndLongLines) {
    MixedStreamSplitter splitter(Files());
    std::vector<MixedItem> items;
    splitter.Feed("first li", 100, items);
    splitter.Feed("ne\nsec", 200, items);
    splitter.Feed("ond\n", 300, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].arrivalMs, 100);
    EXPECT_EQ(items[1].arrivalMs, 200);
    items.clear();
    splitter.Feed(std::string(MaxTextLineBytes + 10, 'x') + "\n", 400, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].bytes.size(), MaxTextLineBytes);
    EXPECT_EQ(items[1].bytes.size(), 10u);
}

}  // namespace

namespace {

// A pause in the stream (GAP with no bytes): a line left without its ending
// comes out at it, and nothing that may still become a picture does. Each
// case is the stream before the pause and after it, each part fed split at
// every place; the items must be the same whatever the reads.
struct PauseCase {
    const char* name;
    MixedRule rule;
    std::string before, after;
    std::vector<MixedItem> items;
};

std::vector<PauseCase> PauseCases() {
    const std::string j1 = Jpeg('a');
    const MixedRule framed{{}, B({0x55, 0xAA}), 6, ""};
    const MixedRule base64{{CompressedKind::Jpeg}, "", 0, "FRAME"};
    return {
        {"a prompt comes out at the pause; the CR LF after it ends nothing more", Files(), "boot\nlogin: ",
         "\r\nnext\n", {Line("boot"), Line("login: "), Line("next")}},
        {"an LF after the pause ends nothing more, a second one is an empty line", Files(), "a", "\n\nb\n",
         {Line("a"), Line(""), Line("b")}},
        {"text after the pause is a line of its own", Files(), "progress 10%", " 20%\n",
         {Line("progress 10%"), Line(" 20%")}},
        {"nothing waiting: the pause adds no line", Files(), "a\r\n", "b\n", {Line("a"), Line("b")}},
        {"a JPEG's first bytes before the pause stay held", Files(), "log " + j1.substr(0, 2),
         j1.substr(2) + "ok\n", {Line("log "), Picture(j1), Line("ok")}},
        {"a JPEG paused inside", Files(), "log " + j1.substr(0, 12), j1.substr(12) + "ok\n",
         {Line("log "), Picture(j1), Line("ok")}},
        {"a SYNC marker's first byte before the pause stays held", framed, "x=1 " + B({0x55}),
         B({0xAA}) + "abcdef" + "y\n", {Line("x=1 "), Picture("abcdef"), Line("y")}},
        {"a base64 block's opening marker cut by the pause", base64, "ok\n-----BEGIN FR",
         "AME-----\nAAEC\n-----END FRAME-----\n", {Line("ok"), Picture(B({0x00, 0x01, 0x02}))}},
        {"a base64 block's line cut by the pause", base64, "-----BEGIN FRAME-----\nAA",
         "EC\n-----END FRAME-----\n", {Picture(B({0x00, 0x01, 0x02}))}},
        {"an ANSI code cut by the pause is still dropped", Files(), "warn \x1B[3", "1mred\x1B[0m\n",
         {Line("warn "), Line("red")}},
    };
}

std::vector<MixedItem> SplitWithPause(const PauseCase& c, std::size_t atBefore, std::size_t atAfter) {
    MixedStreamSplitter splitter(c.rule);
    std::vector<MixedItem> items;
    splitter.Feed(c.before.substr(0, atBefore), 0, items);
    splitter.Feed(c.before.substr(atBefore), 1, items);
    splitter.Quiet(items);
    splitter.Feed(c.after.substr(0, atAfter), 2, items);
    splitter.Feed(c.after.substr(atAfter), 3, items);
    splitter.End(items);
    EXPECT_EQ(splitter.Broken(), 0u);
    return items;
}

}  // namespace

TEST(MixedStream, APauseEndsALineWithoutItsEndingAndNeverAPicture) {
    for (const PauseCase& c : PauseCases()) {
        SCOPED_TRACE(c.name);
        const Case expected{c.name, c.rule, "", c.items, 0};
        for (std::size_t a = 0; a <= c.before.size(); ++a)
            for (std::size_t b = 0; b <= c.after.size(); ++b)
                Expect(expected, SplitWithPause(c, a, b), 0,
                       "split at " + std::to_string(a) + " before the pause and " + std::to_string(b) + " after it");
    }
}
