// The comparison for bench/frames: what it costs to present a picture of the
// window's size with SDL alone, with no port, no splitting and no drawing of
// dots. Presents one prepared 600 x 480 frame picture N times at F a second
// into a window of the program's size, as the program's repaint does
// (convert into the window surface, update that rectangle), and prints the
// process's CPU time per frame. The picture is a frame of random bytes in
// the program's words (FRAME=n its size), by default those of a 128 x 64
// OLED's pages.
//   present_alone FRAMES FPS [WORD...]
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "display/geometry.h"
#include "picture/picture.h"
#include "display/pixel_buffer.h"
#include "words/words.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A frame of random bytes drawn in the words' geometry, as a frame is.
std::string FramePicture(const std::string& words) {
    const Settings settings = ReadOptions(words);
    Geometry geometry = settings.geometry;
    geometry.exact = false;
    std::mt19937 random(1);
    std::string frame(std::size_t(settings.frames.bytes), '\0');
    for (char& byte : frame) byte = char(random());
    return DrawPicture(frame, geometry);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: present_alone FRAMES FPS [WORD...]\n");
        return 2;
    }
    const long frames = std::atol(argv[1]);
    const double fps = std::atof(argv[2]);
    std::string words = argc > 3 ? "" : "POS=HORZ WIDTH=128 SCALE=4 FRAME=1024";
    for (int i = 3; i < argc; ++i) words += (i > 3 ? " " : "") + std::string(argv[i]);
    // The window surface as the program has it: plain memory sent to the
    // server, no renderer behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::fprintf(stderr, "present_alone: %s\n", SDL_GetError()), 1;
    SDL_Window* window = SDL_CreateWindow("present alone", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 620, 500, 0);
    if (!window) return std::fprintf(stderr, "present_alone: %s\n", SDL_GetError()), 1;
    const std::string picture = FramePicture(words);
    const SDL_Rect area{10, 10, SurfaceWidth, SurfaceHeight};
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < frames; ++k) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(double(k) / fps));
        SDL_Surface* target = SDL_GetWindowSurface(window);
        SDL_LockSurface(target);
        auto* origin = static_cast<std::uint8_t*>(target->pixels) + area.y * target->pitch + area.x * 4;
        SDL_ConvertPixels(area.w, area.h, SDL_PIXELFORMAT_RGB888, picture.data() + PixelBufferHeaderSize,
                          SurfaceWidth * 4, target->format->format, origin, target->pitch);
        SDL_UnlockSurface(target);
        SDL_UpdateWindowSurfaceRects(window, &area, 1);
        while (SDL_PollEvent(&event)) {
        }
    }
    const double cpu = CpuSeconds() - cpuBefore;
    std::printf("%ld frames, %.1f us CPU per frame, %.1f %% of a core\n", frames, cpu / double(frames) * 1e6,
                100.0 * cpu / (double(frames) / fps));
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
