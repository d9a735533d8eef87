#pragma once
// The frame loop. One tick, in order:
//   1. input (pointer, back key) dispatched to components
//   2. completions of outside work (HTTP replies) delivered
//   3. start steps of components that came alive since the last frame
//   4. per-frame steps
//   5. routines resumed
//   6. end of frame: end-of-frame waits resume, removals take effect, layout
// Time is whatever the caller gives RunFrame, so tests run a virtual clock.

#include <functional>
#include <vector>

#include "engine/Clock.h"
#include "engine/KeyboardFocus.h"
#include "engine/Math.h"
#include "engine/PointerDispatch.h"
#include "engine/Ref.h"
#include "engine/RoutineRunner.h"
#include "engine/Scene.h"

class TextInput;
class TextMeasure;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Scene& GetScene() { return scene; }
    Clock& Time() { return clock; }
    const Clock& Time() const { return clock; }
    RoutineRunner& Routines() { return routines; }
    PointerDispatch& Pointer() { return pointer; }
    KeyboardFocus& Keyboard() { return keyboard; }
    const KeyboardFocus& Keyboard() const { return keyboard; }

    void RunFrame(double unscaledDelta);
    // Runs frames of `frameSeconds` until `seconds` of unscaled time have passed.
    void Advance(double seconds, double frameSeconds = 1.0 / 60);

    // Called at step 2 of every frame; the shell hands HTTP completions over here.
    void AddCompletionPump(std::function<void()> pump);

    void QueuePointerDown(Vec2 position);
    void QueuePointerMove(Vec2 position);
    void QueuePointerUp(Vec2 position);
    void QueueScroll(Vec2 position, Vec2 delta);
    void QueueBackKey();
    void QueueKey(NavigationKey key);
    // An assistive technology's requests: activate the object as Enter does, or move the
    // keyboard focus to it. Dropped if the object is gone by the next frame.
    void QueueActivate(SceneObject& target);
    void QueueFocus(SceneObject& target);
    // ...or set the value of a slider.
    void QueueSetValue(SceneObject& target, float value);
    bool HasQueuedInput() const { return !input.empty(); }
    // Whether the back key went down in the current frame.
    bool BackKeyDown() const { return backKeyDown; }

    TextInput* FocusedInput() const;
    void SetFocusedInput(TextInput* input);

    // Applies the layout elements (groups, and what grows with text) when something
    // changed since the last pass.
    void UpdateLayout();

    // Text is drawn this many times its built size (the reader's text size); layout
    // measures it through the text measure, when there is one.
    float FontScale() const { return fontScale; }
    void SetFontScale(float value);
    TextMeasure* GetTextMeasure() const;
    void SetTextMeasure(TextMeasure* measure);
    // The text measure made when layout first asks for it (null: none), so a shell can
    // leave the fonts loading while the scene starts.
    void SetTextMeasureSource(std::function<TextMeasure*()> source);

private:
    enum class InputKind { down, move, up, scroll, back, key, activate, focus, setValue };
    struct InputEvent {
        InputKind kind;
        Vec2 position;
        Vec2 delta;
        NavigationKey key = NavigationKey::tab;
        Ref<SceneObject> target{};
        float value = 0;
    };
    void DispatchInput();

    Clock clock;
    RoutineRunner routines;
    Scene scene;
    PointerDispatch pointer;
    KeyboardFocus keyboard{*this};
    std::vector<std::function<void()>> pumps;
    std::vector<InputEvent> input;
    Ref<TextInput> focused;
    std::uint64_t layoutChangeCount = 0;
    float fontScale = 1;
    mutable TextMeasure* textMeasure = nullptr;
    mutable std::function<TextMeasure*()> textMeasureSource;
    bool backKeyDown = false;
};
