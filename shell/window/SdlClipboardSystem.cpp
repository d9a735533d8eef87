/*
 * Mirrors each accepted copy onto the desktop clipboard and, on paste, lets non-empty desktop text
 * win over the wrapped system's.
 */
#include "shell/window/SdlClipboardSystem.h"

#include <SDL.h>

#include "platform/system/Log.h"

bool SdlClipboardSystem::SetClipboard(const std::string& text) {
    if (!inner.SetClipboard(text)) return false;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) != 0) {
        LogWarning(std::string("The desktop clipboard refused the text: ") + SDL_GetError());
        return false;
    }
    return true;
}

std::string SdlClipboardSystem::GetClipboard() {
    std::string text = inner.GetClipboard();
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return text;
    char* raw = SDL_GetClipboardText();
    // An empty or failed read keeps the wrapped system's text.
    if (raw && *raw) text = raw;
    SDL_free(raw);
    return text;
}
