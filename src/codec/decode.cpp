#include "codec/decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

// Debian's stb header, compiled into this file alone (static functions), for
// PNG and BMP only; JPEG is libjpeg-turbo's.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's colour space extensions are needed (JCS_EXT_BGRX)"
#endif

static_assert(STBI_MAX_DIMENSIONS == MaxPictureSide);

namespace {

bool Fits(std::int64_t width, std::int64_t height, std::string& why) {
    if (width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
        width * height <= MaxPicturePixels)
        return true;
    why = "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " (at most " +
          std::to_string(MaxPictureSide) + " a side and " + std::to_string(MaxPicturePixels) + " pixels)";
    return false;
}

// libjpeg reports an error by calling error_exit, which must not return:
// it jumps back to the decode, which then gives up.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    error->manager.format_message(info, error->message);
    std::longjmp(error->back, 1);
}

// Warnings (a corrupt byte libjpeg stepped over) make the frame corrupt too:
// a picture is drawn only when it decoded whole.
void JpegWarning(j_common_ptr info, int level) {
    if (level < 0) JpegErrorExit(info);
}

// Only trivially destroyed objects live here, since an error jumps out of
// the middle: `image` is the caller's, resized once the header is read.
bool DecodeJpeg(const unsigned char* data, std::size_t size, PixelImage* image, std::string* why) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegWarning;
    error.message[0] = '\0';
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        *why = error.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        *why = "no JPEG header";
        return false;
    }
    if (!Fits(info.image_width, info.image_height, *why)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGRX;  // 0xXXRRGGBB on a little-endian machine
    info.dct_method = JDCT_ISLOW;
    // Each colour sample on the pixels it belongs to, as a camera's YUV
    // frames are shown (display/camera.h), and no smoothing of a
    // progressive frame's blocks: it decodes to the same pixels as the
    // baseline frame it was made from.
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
    jpeg_start_decompress(&info);
    image->width = info.output_width;
    image->height = info.output_height;
    image->pixels.resize(std::size_t(image->width * image->height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(image->pixels.data() + std::size_t(info.output_scanline) * info.output_width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    for (std::uint32_t& pixel : image->pixels) pixel &= 0xFFFFFF;
    return true;
}

std::optional<PixelImage> DecodeStb(std::string_view frame, std::string& why) {
    const auto* data = reinterpret_cast<const stbi_uc*>(frame.data());
    const int size = int(std::min<std::size_t>(frame.size(), 0x7FFFFFFF));
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, size, &width, &height, &channels)) {
        why = stbi_failure_reason() ? stbi_failure_reason() : "not a picture";
        return std::nullopt;
    }
    if (!Fits(width, height, why)) return std::nullopt;
    stbi_uc* rgb = stbi_load_from_memory(data, size, &width, &height, &channels, 3);
    if (!rgb) {
        why = stbi_failure_reason() ? stbi_failure_reason() : "does not decode";
        return std::nullopt;
    }
    PixelImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    return image;
}

}  // namespace

std::optional<PixelImage> DecodeCompressed(CompressedKind kind, std::string_view frame, std::string& why) {
    if (kind != CompressedKind::Jpeg) return DecodeStb(frame, why);
    PixelImage image;
    if (!DecodeJpeg(reinterpret_cast<const unsigned char*>(frame.data()), frame.size(), &image, &why))
        return std::nullopt;
    return image;
}
