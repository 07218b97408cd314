#include "display/png.h"

#include <vector>

#include "display/pixel_buffer.h"

// Debian's stb header, compiled into this file alone (static functions), so
// the Windows build needs no library and the Linux tools may still link
// Debian's libstb without a clash.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

bool PngSizeFits(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width > MaxPngRowBytes || height > MaxPngRowBytes) return false;
    return (3 * width + 1) * height <= MaxPngRowBytes;
}

std::string PixelBufferToPng(std::string_view buffer) {
    PixelBufferHeader header{};
    if (!PixelBufferIsComplete(buffer, header)) return "";
    if (!PngSizeFits(header.width, header.height)) return "";
    const std::size_t pixels = std::size_t(header.width) * std::size_t(header.height);
    std::vector<unsigned char> rgb(pixels * 3);
    const char* source = buffer.data() + PixelBufferHeaderSize;
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[3 * i + 0] = static_cast<unsigned char>(source[4 * i + 2]);
        rgb[3 * i + 1] = static_cast<unsigned char>(source[4 * i + 1]);
        rgb[3 * i + 2] = static_cast<unsigned char>(source[4 * i + 0]);
    }
    std::string png;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
    };
    if (!stbi_write_png_to_func(append, &png, header.width, header.height, 3, rgb.data(), header.width * 3))
        return "";
    return png;
}
