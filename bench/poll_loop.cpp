// The comparison for the idle figure of bench/e2e: a window whose loop takes
// events without waiting and sleeps 1 ms when there are none, as a polling
// message loop does. Runs until it is closed or sent SIGINT/SIGTERM.
#include <SDL.h>

#include <cstdio>

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "poll_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("poll loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 620, 500, 0);
    if (!window) {
        std::fprintf(stderr, "poll_loop: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    for (bool running = true; running;) {
        SDL_Event event;
        bool any = false;
        while (SDL_PollEvent(&event)) {
            any = true;
            if (event.type == SDL_QUIT) running = false;
        }
        if (!any) SDL_Delay(1);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
