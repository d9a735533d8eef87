/*
 * Builds the wake callback, which co-owns the flag and so can outlive its WindowWake.
 */
#include "shell/window/WindowWake.h"

#include <SDL.h>

std::function<void()> WindowWake::Callback() const {
    std::shared_ptr<std::atomic<bool>> flag = woke;
    return [flag] {
        if (flag->exchange(true)) return;
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    };
}
