// Lines of text drawn as the window's panes draw them (run/pane_text.h),
// as a PPM on stdout, for the system tests to compare the window with.
// Usage: pane_text_render WIDTH HEIGHT [--mark=LINE,FIRST,COUNT | LINE]...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/pixel_buffer.h"
#include "run/pane_text.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pane_text_render WIDTH HEIGHT LINE...\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 2;
    PaneText text;
    for (int i = 3; i < argc; ++i) {
        PaneText::Mark mark{};
        if (std::sscanf(argv[i], "--mark=%d,%d,%d", &mark.line, &mark.first, &mark.count) == 3)
            text.marks.push_back(mark);
        else
            text.lines.emplace_back(argv[i]);
    }
    const std::string picture = TextPanePicture(text, width, height);
    std::printf("P6\n%d %d\n255\n", width, height);
    for (std::size_t at = PixelBufferHeaderSize; at + BytesPerPixel <= picture.size(); at += BytesPerPixel) {
        const std::uint32_t pixel = LoadLE32(picture.data() + at);  // 0x00RRGGBB
        std::putchar(int((pixel >> 16) & 0xFF));
        std::putchar(int((pixel >> 8) & 0xFF));
        std::putchar(int(pixel & 0xFF));
    }
    return 0;
}
