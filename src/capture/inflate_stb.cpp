#include "capture/inflate.h"

#include <climits>

// Debian's stb header, compiled into this file alone (static functions), as
// display/png.cpp does with its writer: the Windows build needs no library.
// Only its zlib inflater is used; no picture format is built.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_JPEG
#define STBI_NO_BMP
#define STBI_NO_PSD
#define STBI_NO_TGA
#define STBI_NO_GIF
#define STBI_NO_HDR
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_LINEAR
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wconversion"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace capture {

bool InflateRaw(std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
    if (in.size() > std::size_t(INT_MAX) - 8 || out.size() > std::size_t(INT_MAX)) return false;
    if (out.empty()) return true;
    // stb reads a little ahead of the last code and refuses to read past the
    // end twice; a zlib stream has its checksum there, a zip entry nothing.
    in.insert(in.end(), 8, 0);
    // A buffer that cannot grow: stb stops at its end rather than writing on.
    const int got = stbi_zlib_decode_noheader_buffer(reinterpret_cast<char*>(out.data()), int(out.size()),
                                                     reinterpret_cast<const char*>(in.data()), int(in.size()));
    return got == int(out.size());
}

}  // namespace capture
