#pragma once
// Turns SDL input events into the engine's input: mouse to pointer press, drag and
// release (pixels to logical units), wheel to scroll, Escape (and Backspace when no
// field has focus) to the back key, typed text, Backspace, Enter and paste to the
// focused text field.

#include <functional>
#include <string>

#include <SDL.h>

#include "engine/Math.h"

class Engine;

class WindowInput {
public:
    WindowInput(Engine& engine, float scale);

    void SetScale(float value) { scale = value > 0 ? value : 1; }
    // Returns whether the event reached the app (so a frame should run).
    bool Handle(const SDL_Event& event);
    bool QuitAsked() const { return quitAsked; }
    bool ButtonDown() const { return buttonDown; }

    // Text pasted with Ctrl+V; SDL's clipboard by default.
    std::function<std::string()> clipboardText;

private:
    Vec2 ToLogical(int x, int y) const { return {x / scale, y / scale}; }
    bool HandleKey(const SDL_KeyboardEvent& key);

    Engine& engine;
    float scale;
    bool buttonDown = false;
    bool quitAsked = false;
    Vec2 lastPointer;
};
