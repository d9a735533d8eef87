/*
 * Translates SDL events into calls on the engine and its focused text field. Handle takes the
 * event: mouse events become pointer and scroll input in logical units, text input is typed into
 * the focused field, and key presses go on to HandleKey, which picks between that field and the
 * engine's navigation keys. A result of true asks for a frame; closing the window just sets
 * quitAsked and returns false. Moves and releases count while buttonDown is set, so they depend on
 * an earlier left press.
 */
#include "shell/window/WindowInput.h"

#include "engine/Engine.h"
#include "engine/ui/TextInput.h"

WindowInput::WindowInput(Engine& engine, float scale) : engine(engine), scale(scale > 0 ? scale : 1) {
    // SDL's clipboard belongs to its video subsystem, so before that is up the result is an empty
    // text. SDL hands over a copy that must go back through SDL_free, which accepts null.
    clipboardText = [] {
        std::string text;
        if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText()) {
            char* raw = SDL_GetClipboardText();
            if (raw) text = raw;
            SDL_free(raw);
        }
        return text;
    };
}

bool WindowInput::HandleKey(const SDL_KeyboardEvent& key) {
    TextInput* focused = engine.FocusedInput();
    switch (key.keysym.sym) {
    // Escape closes an open dialog, as on every desktop; with none open it is the back key.
    case SDLK_ESCAPE:
        // A held key repeats; dropping the repeats makes one press close one dialog, not several.
        if (key.repeat) return false;
        engine.QueueKey(NavigationKey::escape);
        return true;
    case SDLK_AC_BACK:
        if (key.repeat) return false;
        engine.QueueBackKey();
        return true;
    case SDLK_BACKSPACE:
        if (focused) {
            focused->Backspace();
            return true;
        }
        if (key.repeat) return false;
        engine.QueueBackKey();
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (!focused) {
            engine.QueueKey(NavigationKey::enter);
            return true;
        }
        focused->Submit();
        return true;
    case SDLK_TAB:
        engine.QueueKey(key.keysym.mod & KMOD_SHIFT ? NavigationKey::shiftTab : NavigationKey::tab);
        return true;
    // In a text field these keys belong to the field.
    case SDLK_SPACE:
        if (focused) return false;
        engine.QueueKey(NavigationKey::space);
        return true;
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_UP:
    case SDLK_DOWN: {
        if (focused) return false;
        const SDL_Keycode k = key.keysym.sym;
        engine.QueueKey(k == SDLK_LEFT    ? NavigationKey::left
                        : k == SDLK_RIGHT ? NavigationKey::right
                        : k == SDLK_UP    ? NavigationKey::up
                                          : NavigationKey::down);
        return true;
    }
    case SDLK_v:
        if (!focused || !(key.keysym.mod & KMOD_CTRL) || !clipboardText) return false;
        focused->TypeText(clipboardText());
        return true;
    default: return false;
    }
}

bool WindowInput::Handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: quitAsked = true; return false;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT) return false;
        buttonDown = true;
        lastPointer = ToLogical(event.button.x, event.button.y);
        engine.QueuePointerDown(lastPointer);
        return true;
    case SDL_MOUSEMOTION:
        lastPointer = ToLogical(event.motion.x, event.motion.y);
        // Hovering changes nothing on a phone screen: no frame for it.
        if (!buttonDown) return false;
        engine.QueuePointerMove(lastPointer);
        return true;
    case SDL_MOUSEBUTTONUP:
        // A release whose press was not seen here is dropped, so the engine gets no release
        // without a press.
        if (event.button.button != SDL_BUTTON_LEFT || !buttonDown) return false;
        buttonDown = false;
        lastPointer = ToLogical(event.button.x, event.button.y);
        engine.QueuePointerUp(lastPointer);
        return true;
    case SDL_MOUSEWHEEL: {
        float dx = event.wheel.preciseX, dy = event.wheel.preciseY;
        // Flipped scrolling reports both amounts with the opposite sign; this undoes it.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
        if (dx == 0 && dy == 0) return false;
        int x = 0, y = 0;
        // The wheel event is read for its amounts, so the place comes from the pointer. At scale
        // 2, pixel (100, 60) gives (50, 30).
        SDL_GetMouseState(&x, &y);
        // Wheel up shows what is above: the content moves down.
        engine.QueueScroll(ToLogical(x, y), {-dx, dy});
        return true;
    }
    case SDL_TEXTINPUT:
        if (TextInput* focused = engine.FocusedInput()) {
            focused->TypeText(event.text.text);
            return true;
        }
        return false;
    case SDL_KEYDOWN: return HandleKey(event.key);
    default: return false;
    }
}
