// A camera's frames, 640 x 480, against the floor of what they must cost:
//   JPEG   libjpeg-turbo decoding the frame alone, as the program asks it
//          to (accurate IDCT, no smoothing), against DecodeCompressed and
//          against the whole picture drawn (RedrawCompressedPicture)
//   YUYV   the frame converted and painted (RedrawPicture) against a plain
//          copy of its bytes into a raster, the memory traffic alone
// The frame is made here by libjpeg's encoder from a smooth test picture
// with noise, at quality 85, 4:2:0.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "codec/decode.h"
#include "display/pixel_buffer.h"
#include "picture/picture.h"
#include "words/geometry_words.h"

namespace {

// Times the steps of showing a 640 x 480 camera frame, so that the program's decoding and drawing
// can be read against a lower bound measured in the same run. The inputs come from fixed seeds and
// are built before each timing loop, so every run works on the same bytes and their making is not
// counted. The three JPEG benchmarks share one encoded frame, and the two YUYV ones build equal
// frames.
constexpr int Width = 640, Height = 480;

std::vector<unsigned char> TestPicture() {
    std::vector<unsigned char> rgb(std::size_t(Width) * Height * 3);
    std::mt19937 random(7);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            unsigned char* p = &rgb[(std::size_t(y) * Width + x) * 3];
            // The ramp gives the encoder smooth areas and the noise adds fine detail: at x = 320
            // red is 127 plus 0 to 15.
            p[0] = (unsigned char)(x * 255 / Width + random() % 16);
            p[1] = (unsigned char)(y * 255 / Height + random() % 16);
            p[2] = (unsigned char)((x + y) % 256);
        }
    return rgb;
}

// Encodes on the first call only; later calls return the same string. Callers fetch it ahead of
// their timing loop, which keeps the encoding out of the figures.
const std::string& Jpeg() {
    static const std::string jpeg = [] {
        const std::vector<unsigned char> rgb = TestPicture();
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // With a null buffer and size 0 the library allocates the output itself and the caller
        // must free it.
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = Width;
        info.image_height = Height;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first; they also reset the
        // quality, so jpeg_set_quality has to follow.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 85, TRUE);
        jpeg_start_compress(&info, TRUE);
        for (int y = 0; y < Height; ++y) {
            JSAMPROW row = const_cast<unsigned char*>(&rgb[std::size_t(y) * Width * 3]);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        // out and size are final only once jpeg_finish_compress has run, hence the copy here and
        // the free after it.
        std::string bytes(reinterpret_cast<char*>(out), size);
        std::free(out);
        return bytes;
    }();
    return jpeg;
}

void LibjpegAlone(benchmark::State& state) {
    const std::string& jpeg = Jpeg();
    std::vector<unsigned char> pixels(std::size_t(Width) * Height * 4);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
        jpeg_read_header(&info, TRUE);
        // These settings must come after jpeg_read_header, which fills in defaults, and before
        // jpeg_start_decompress, which acts on them.
        info.out_color_space = JCS_EXT_BGRX;
        info.dct_method = JDCT_ISLOW;
        info.do_fancy_upsampling = FALSE;
        info.do_block_smoothing = FALSE;
        jpeg_start_decompress(&info);
        // jpeg_read_scanlines advances output_scanline, so the loop needs no counter and each row
        // lands at its own offset.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &pixels[std::size_t(info.output_scanline) * Width * 4];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(LibjpegAlone)->Unit(benchmark::kMicrosecond);

void DecodeJpeg(benchmark::State& state) {
    const std::string& jpeg = Jpeg();
    for (auto _ : state) {
        std::string why;
        benchmark::DoNotOptimize(DecodeCompressed(CompressedKind::Jpeg, jpeg, why));
    }
}
BENCHMARK(DecodeJpeg)->Unit(benchmark::kMicrosecond);

// The words must be ones that Resolve accepts, since its result is dereferenced unconditionally.
Geometry Words(std::initializer_list<std::pair<const char*, const char*>> words) {
    GeometryText text;
    for (const auto& [keyword, value] : words) text.Give(keyword, value);
    std::string refusal;
    return *text.Resolve(refusal);
}

void JpegPicture(benchmark::State& state) {
    const std::string& jpeg = Jpeg();
    const Geometry g = Words({{"PIXEL", "JPEG"}});
    Painting over;
    for (auto _ : state) {
        std::string why;
        // The last painting is moved in and the result moved back, so each pass after the first
        // draws over its predecessor.
        auto painting = RedrawCompressedPicture(jpeg, g, std::move(over), why);
        over = std::move(*painting);
        benchmark::DoNotOptimize(over.pixels.data());
    }
}
BENCHMARK(JpegPicture)->Unit(benchmark::kMicrosecond);

std::string YuyvFrame() {
    std::string frame(std::size_t(Width) * Height * 2, '\0');
    std::mt19937 random(9);
    // Values run from 16 to 235, as 219 is the largest remainder.
    for (char& c : frame) c = char(16 + random() % 220);
    return frame;
}

void YuyvPicture(benchmark::State& state) {
    const std::string frame = YuyvFrame();
    const Geometry g = Words({{"POS", "ROWS"}, {"PIXEL", "YUYV"}, {"WIDTH", "640"}, {"HEIGHT", "480"}});
    Painting over;
    for (auto _ : state) {
        over = RedrawPicture(frame, g, std::move(over));
        benchmark::DoNotOptimize(over.pixels.data());
    }
}
BENCHMARK(YuyvPicture)->Unit(benchmark::kMicrosecond);

// The memory traffic alone: the frame's shown part read and a raster's
// worth of pixels written.
void YuyvCopyFloor(benchmark::State& state) {
    const std::string frame = YuyvFrame();
    std::vector<std::uint32_t> raster(std::size_t(SurfaceWidth) * SurfaceHeight);
    for (auto _ : state) {
        for (int y = 0; y < SurfaceHeight; ++y) {
            // The stride is the frame's, 1280 bytes, while the raster advances by SurfaceWidth.
            const auto* row = reinterpret_cast<const unsigned char*>(frame.data()) + std::size_t(y) * Width * 2;
            std::uint32_t* out = &raster[std::size_t(y) * SurfaceWidth];
            // Takes the even bytes, the luma, and repeats each in three channels: 0x80 becomes
            // 0x808080.
            for (int x = 0; x < SurfaceWidth; ++x) out[x] = row[2 * x] * 0x010101u;
        }
        benchmark::DoNotOptimize(raster.data());
    }
}
BENCHMARK(YuyvCopyFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
