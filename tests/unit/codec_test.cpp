// Picture files in a stream: the finder's rule on streams made here from
// the formats' structure (segments, chunks, headers), fed split at every
// place and byte by byte; and the decoder's refusals. Real pictures against
// ffmpeg are the tools' system test (tests/system/tools/picture_files_test.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "codec/base64.h"
#include "codec/decode.h"
#include "codec/frame_finder.h"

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

// A JPEG's structure, not a picture: an APP0 whose payload holds FF D9, an
// APP1 holding a whole thumbnail, a scan whose data holds FF 00 and a
// restart marker, and with `progressive` a second scan after a DHT.
std::string Jpeg(char tag, bool progressive = false) {
    std::string thumbnail = B({0xFF, 0xD8, 0xFF, 0xD9});
    std::string s = B({0xFF, 0xD8}) + Segment(0xE0, "JFIF" + B({0xFF, 0xD9, tag})) + Segment(0xE1, "Exif" + thumbnail) +
                    Segment(0xDB, std::string(65, tag)) + Segment(0xC0, std::string(15, tag)) +
                    Segment(0xDA, std::string(10, tag)) + B({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, tag});
    if (progressive) s += Segment(0xC4, std::string(20, tag)) + Segment(0xDA, std::string(8, tag)) + B({0x77, 0xFF, 0xFF, 0x00, tag});
    return s + B({0xFF, 0xD9});
}

// CRC-32 as PNG's chunks carry it, worked out bit by bit.
std::uint32_t Crc(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (char byte : bytes) {
        c ^= static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (c & 1 ? 0xEDB88320u : 0);
    }
    return ~c;
}

std::string Big(std::uint32_t n) { return B({int(n >> 24), int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF)}); }

// The scan's marker made another byte, after the APP segments.
std::string BadMarker(std::string jpeg) {
    jpeg[jpeg.find("\xFF\xDA")] = 'x';
    return jpeg;
}

std::string Chunk(const std::string& type, const std::string& data) {
    return Big(std::uint32_t(data.size())) + type + data + Big(Crc(type + data));
}

std::string Png(char tag) {
    return B({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) + Chunk("IHDR", std::string(13, tag)) +
           Chunk("IDAT", "IEND" + std::string(30, tag)) + Chunk("IEND", "");
}

std::string Bmp(char tag, std::size_t pixels = 12) {
    const std::size_t size = 14 + 40 + pixels;
    auto le32 = [](std::size_t v) { return B({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)}); };
    return "BM" + le32(size) + le32(0) + le32(54) + le32(40) + std::string(36, tag) + std::string(pixels, tag);
}

std::vector<std::string> FeedSplit(CompressedKind kind, const std::string& stream, std::size_t at, std::uint64_t& broken,
                                   std::size_t maxBytes = MaxCompressedFrameBytes) {
    CompressedFrameFinder finder(kind, maxBytes);
    std::vector<std::string> frames;
    finder.Feed(std::string_view(stream).substr(0, at), frames);
    finder.Feed(std::string_view(stream).substr(at), frames);
    broken = finder.Broken();
    return frames;
}

struct StreamCase {
    const char* name;
    CompressedKind kind;
    std::string stream;
    std::vector<std::string> frames;
    std::uint64_t broken;
    std::size_t maxBytes = MaxCompressedFrameBytes;
};

std::vector<StreamCase> StreamCases() {
    using K = CompressedKind;
    const std::string j1 = Jpeg('a'), j2 = Jpeg('b', true), p1 = Png('c'), p2 = Png('d'), b1 = Bmp('e'), b2 = Bmp('f', 3);
    return {
        {"JPEGs between noise, a progressive one among them", K::Jpeg, "noise\xFF\xD8x" + j1 + "\xFF\xFF" + j2 + "tail",
         {j1, j2}, 0},
        {"a JPEG cut in its scan by the next one's start: the next still found", K::Jpeg, j1.substr(0, j1.size() - 3) + j2,
         {j2}, 1},
        // The limit the finder states: a cut inside a header segment takes
        // the next frame's start into it; the frame after is found.
        {"a JPEG cut inside a header segment, the next lost with it", K::Jpeg, j1.substr(0, 30) + j1 + j2, {j2}, 1},
        {"a byte where a marker must be", K::Jpeg, BadMarker(j1) + j2, {j2}, 1},
        {"a segment length below 2", K::Jpeg, B({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}) + j1, {j1}, 1},
        {"larger than the bound: dropped, and so is the next as it grows past it", K::Jpeg, Jpeg('z') + j1.substr(0, 50),
         {}, 2, 60},
        {"PNGs back to back, an IEND inside a chunk's data", K::Png, p1 + p2 + "\x89PN", {p1, p2}, 0},
        {"a PNG chunk whose type is no name, the next PNG found", K::Png, p1.substr(0, 33) + "\x01\x02" + p2, {p2}, 1},
        {"a PNG cut inside a chunk by the next PNG: its CRC fails", K::Png, p1.substr(0, 40) + p2 + p1, {p2, p1}, 1},
        {"a chunk's data changed", K::Png, p1.substr(0, 30) + "X" + p1.substr(31) + p2, {p2}, 1},
        {"BMPs, and a BM of text that is no header", K::Bmp, "BMX and BM\x10\0\0\0\1\0" + b1 + b2, {b1, b2}, 0},
        {"a BMP larger than the bound", K::Bmp, b1 + b2, {b2}, 1, 60},
    };
}

TEST(FrameFinder, FindsEachFrameWhateverWayTheStreamIsSplit) {
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        for (std::size_t at = 0; at <= c.stream.size(); ++at) {
            std::uint64_t broken = 0;
            EXPECT_EQ(FeedSplit(c.kind, c.stream, at, broken, c.maxBytes), c.frames) << "split at " << at;
            EXPECT_EQ(broken, c.broken) << "split at " << at;
        }
        CompressedFrameFinder finder(c.kind, c.maxBytes);
        std::vector<std::string> frames;
        for (char byte : c.stream) finder.Feed(std::string_view(&byte, 1), frames);
        EXPECT_EQ(frames, c.frames) << "byte by byte";
        EXPECT_EQ(finder.Broken(), c.broken) << "byte by byte";
    }
}

// Where each frame began in the stream, for the inspector, whatever the reads.
TEST(FrameFinder, SaysWhereTheLastFrameBegan) {
    const std::string j1 = Jpeg('a'), j2 = Jpeg('b'), stream = "log\n" + j1.substr(0, j1.size() - 3) + j1 + "x" + j2;
    for (std::size_t at = 0; at <= stream.size(); ++at) {
        CompressedFrameFinder finder(CompressedKind::Jpeg);
        std::vector<std::string> frames;
        std::vector<std::uint64_t> offsets;
        for (std::string_view read : {std::string_view(stream).substr(0, at), std::string_view(stream).substr(at)}) {
            const std::size_t before = frames.size();
            finder.Feed(read, frames);
            if (frames.size() > before) offsets.push_back(finder.LastOffset());
        }
        ASSERT_EQ(frames.size(), 2u) << at;
        EXPECT_EQ(finder.LastOffset(), stream.size() - j2.size()) << at;
        if (offsets.size() == 2) {
            EXPECT_EQ(offsets[0], 4 + j1.size() - 3) << at;
        }
    }
}

TEST(FrameFinder, AFrameStillComingIsHeldAndNothingElse) {
    CompressedFrameFinder finder(CompressedKind::Jpeg);
    std::vector<std::string> frames;
    const std::string j = Jpeg('q');
    finder.Feed(std::string(100000, 'x'), frames);
    EXPECT_FALSE(finder.InFrame());
    finder.Feed(j.substr(0, j.size() - 1), frames);
    EXPECT_TRUE(finder.InFrame());
    EXPECT_TRUE(frames.empty());
    finder.Feed(j.substr(j.size() - 1), frames);
    EXPECT_EQ(frames, std::vector<std::string>{j});
    EXPECT_FALSE(finder.InFrame());
}

// A real JPEG of the given size, from libjpeg's encoder.
std::string EncodeJpeg(int width, int height) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;  // 4:4:4
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[std::size_t(3 * x)] = (unsigned char)(x * 16);
            row[std::size_t(3 * x + 1)] = (unsigned char)(y * 16);
            row[std::size_t(3 * x + 2)] = 128;
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string jpeg(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return jpeg;
}

TEST(Decode, AJpegDecodesAndABrokenOneSaysWhy) {
    const std::string jpeg = EncodeJpeg(16, 8);
    std::string why;
    const auto image = DecodeCompressed(CompressedKind::Jpeg, jpeg, why);
    ASSERT_TRUE(image) << why;
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 8);
    // A smooth ramp at quality 100 and 4:4:4 survives to a few levels.
    EXPECT_NEAR(int(image->At(15, 0) >> 16), 240, 3);
    EXPECT_NEAR(int(image->At(0, 7) >> 8 & 0xFF), 112, 3);
    EXPECT_NEAR(int(image->At(8, 4) & 0xFF), 128, 3);

    for (std::size_t cut : {std::size_t(3), jpeg.size() / 2, jpeg.size() - 2}) {
        SCOPED_TRACE(cut);
        why.clear();
        EXPECT_FALSE(DecodeCompressed(CompressedKind::Jpeg, jpeg.substr(0, cut), why));
        EXPECT_FALSE(why.empty());
    }
    // Garbled entropy-coded data: a corrupt frame, not a half picture.
    std::string garbled = jpeg;
    for (std::size_t i = garbled.size() / 2; i < garbled.size() - 2; i += 3) garbled[i] = char(0xFF);
    EXPECT_FALSE(DecodeCompressed(CompressedKind::Jpeg, garbled, why));
}

TEST(Decode, PicturesLargerThanTheBoundAreRefusedBeforeTheirPixels) {
    std::string jpeg = EncodeJpeg(8, 8);
    // The frame header's height and width (SOF0: FF C0, length, precision).
    const std::size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    for (auto [width, height] : {std::pair{8193, 8}, std::pair{8, 8193}, std::pair{4097, 4097}}) {
        jpeg[sof + 5] = char(height >> 8);
        jpeg[sof + 6] = char(height & 0xFF);
        jpeg[sof + 7] = char(width >> 8);
        jpeg[sof + 8] = char(width & 0xFF);
        std::string why;
        EXPECT_FALSE(DecodeCompressed(CompressedKind::Jpeg, jpeg, why));
        EXPECT_NE(why.find("a picture of " + std::to_string(width) + " x " + std::to_string(height)), std::string::npos) << why;
    }
    // A BMP header claiming 100000 x 100000 pixels.
    std::string bmp = Bmp('\0');
    bmp[18] = char(0xA0), bmp[19] = char(0x86), bmp[20] = 0x01;  // width 100000
    bmp[22] = char(0xA0), bmp[23] = char(0x86), bmp[24] = 0x01;  // height
    bmp[26] = 1, bmp[28] = 24;                                    // planes, bits a pixel
    std::string why;
    EXPECT_FALSE(DecodeCompressed(CompressedKind::Bmp, bmp, why));
    EXPECT_FALSE(why.empty());
}

}  // namespace

// The one base64 decoder both readers use: what each end rule takes and
// refuses. The strict rule is the log's blocks', the other the label
// printer's.
TEST(Base64, TheTwoEndRules) {
    const std::optional<std::string> refused;
    const struct {
        const char* text;
        std::optional<std::string> strict, atFirstPad;
    } cases[] = {
        {"", std::string(), std::string()},
        {"AAEC", std::string("\x00\x01\x02", 3), std::string("\x00\x01\x02", 3)},
        {"/w==", std::string("\xFF"), std::string("\xFF")},
        {"AAE=", std::string("\x00\x01", 2), std::string("\x00\x01", 2)},
        {"AAE", std::string("\x00\x01", 2), std::string("\x00\x01", 2)},      // padding left out
        {"AAECA", refused, std::string("\x00\x01\x02", 3)},                  // a lone last character
        {"/w=", refused, std::string("\xFF")},                               // padding short of a quad
        {"/w==AAEC", refused, std::string("\xFF")},                          // padding inside
        {"/w==*", refused, std::string("\xFF")},                             // after the first '=' nothing is read
        {"A===", refused, std::string()},                                    // three '='
        {"AA*C", refused, refused},                                          // outside the alphabet
        {"AA C", refused, refused},
        {"-_8=", refused, refused},                                          // the URL alphabet is another
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeBase64(c.text, Base64End::Strict), c.strict) << c.text;
        EXPECT_EQ(DecodeBase64(c.text, Base64End::AtFirstPad), c.atFirstPad) << c.text;
    }
}
