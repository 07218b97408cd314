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
