// Whole streams of frames: picture files (PIXEL=JPEG, PNG, BMP) found by
// the live frames' splitter and drawn as the window draws them, and a
// camera's raw frames (YUV, Y8, Bayer) drawn and inspected.
//
// Input: a mode byte, then for picture files a split byte (the reads' size)
// and the stream; for camera frames a format byte, WIDTH and HEIGHT bytes,
// and the frame. Checked beyond the sanitizers: the frames found are the
// same whatever the reads' size, each one is a piece of the stream that
// starts as its kind starts, in order and apart; and a camera frame's
// inspector names only bytes the frame holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codec/frame_finder.h"
#include "display/inspect.h"
#include "picture/picture.h"
#include "run/frames.h"
#include "words/geometry_words.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

constexpr PixelFormat Files[] = {PixelFormat::Jpeg, PixelFormat::Png, PixelFormat::Bmp};
constexpr const char* Cameras[] = {"YUYV", "UYVY", "YVYU", "NV12", "NV21", "I420", "Y8",
                                   "BAYER_RGGB8", "BAYER_BGGR8", "BAYER_GRBG8", "BAYER_GBRG8"};

std::vector<std::string> FindAll(CompressedKind kind, std::string_view stream, std::size_t slice, std::uint64_t& broken) {
    CompressedFrameFinder finder(kind);
    std::vector<std::string> frames;
    for (std::size_t at = 0; at < stream.size(); at += slice) finder.Feed(stream.substr(at, slice), frames);
    broken = finder.Broken();
    return frames;
}

void PictureFiles(PixelFormat format, std::size_t slice, std::string_view stream) {
    const CompressedKind kind = *CompressedKindOf(format);
    std::uint64_t broken = 0, brokenWhole = 0;
    const std::vector<std::string> frames = FindAll(kind, stream, slice, broken);
    Check(FindAll(kind, stream, stream.size() + 1, brokenWhole) == frames);
    Check(brokenWhole == broken);
    std::size_t from = 0;
    for (const std::string& frame : frames) {
        const std::size_t at = stream.find(frame, from);
        Check(at != std::string_view::npos);
        Check(MatchesStart(kind, frame) == StartMatch::Yes);
        from = at + frame.size();
    }
    // The live frames' splitter in the same reads, and each newest frame
    // drawn as the window draws it.
    FrameRule rule;
    rule.byMarkers = format;
    FrameSplitter splitter(rule);
    const Geometry g = FrameGeometry([&] {
        Geometry geometry;
        geometry.layout = Layout::Rows;
        geometry.pixel = format;
        return geometry;
    }());
    for (std::size_t at = 0; at < stream.size(); at += slice) {
        if (!splitter.Feed(stream.substr(at, slice), 0)) continue;
        const std::optional<std::string> frame = splitter.TakeNewest();
        Check(frame.has_value());
        std::string why;
        if (!RedrawCompressedPicture(*frame, g, Painting{}, why)) {
            Check(!why.empty());
            splitter.DidNotDecode();
        }
    }
    const FrameCounts counts = splitter.Counts();
    Check(counts.completed == frames.size());
    Check(counts.corrupt == broken);
}

void CameraFrame(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return;
    GeometryText words;
    words.Give("POS", "ROWS");
    words.Give("PIXEL", Cameras[data[0] % std::size(Cameras)]);
    words.Give("WIDTH", std::to_string(1 + data[1] % 64));
    words.Give("HEIGHT", std::to_string(8 * (1 + data[2] % 8)));
    if (data[0] & 0x80) words.Give("SCALE", std::to_string(1 + data[1] % 4));
    std::string refusal;
    const auto g = words.Resolve(refusal);
    if (!g) return;
    const std::string_view frame(reinterpret_cast<const char*>(data + 3), size - 3);
    DrawPicture(frame, *g);
    for (std::int64_t y = 0; y < 480; y += 37)
        for (std::int64_t x = 0; x < 600; x += 29)
            if (const auto place = ByteAtPixel(frame, *g, x, y)) Check(place->offset + std::uint64_t(place->bytes) <= frame.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    if (mode % 4 == 3) {
        CameraFrame(data + 1, size - 1);
        return 0;
    }
    const std::size_t slice = 1 + data[1] % 64;
    PictureFiles(Files[mode % 4], slice, std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    return 0;
}
