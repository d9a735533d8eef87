#include "engine/Engine.h"

#include "engine/SceneObject.h"
#include "engine/SemanticTree.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/TextInput.h"

Engine::Engine() : scene(this), pointer(scene) {}

Engine::~Engine() {
    // The scene is torn down after the members declared below it; a focused field
    // blurs itself then and must find no focus left to clear.
    focused.Reset<TextInput>(nullptr);
}

void Engine::AddCompletionPump(std::function<void()> pump) { pumps.push_back(std::move(pump)); }

void Engine::QueuePointerDown(Vec2 position) { input.push_back({InputKind::down, position, {}}); }
void Engine::QueuePointerMove(Vec2 position) { input.push_back({InputKind::move, position, {}}); }
void Engine::QueuePointerUp(Vec2 position) { input.push_back({InputKind::up, position, {}}); }
void Engine::QueueScroll(Vec2 position, Vec2 delta) { input.push_back({InputKind::scroll, position, delta}); }
void Engine::QueueBackKey() { input.push_back({InputKind::back, {}, {}}); }
void Engine::QueueKey(NavigationKey key) { input.push_back({InputKind::key, {}, {}, key}); }
void Engine::QueueActivate(SceneObject& target) { input.push_back({InputKind::activate, {}, {}, {}, &target}); }
void Engine::QueueFocus(SceneObject& target) { input.push_back({InputKind::focus, {}, {}, {}, &target}); }
void Engine::QueueSetValue(SceneObject& target, float value) {
    input.push_back({InputKind::setValue, {}, {}, {}, &target, value});
}

TextInput* Engine::FocusedInput() const { return focused.Get(); }
void Engine::SetFocusedInput(TextInput* value) { focused.Reset(value); }

void Engine::DispatchInput() {
    backKeyDown = false;
    if (input.empty()) return;
    auto events = std::move(input);
    input.clear();
    UpdateLayout();
    for (auto& e : events) {
        switch (e.kind) {
        case InputKind::down: pointer.PointerDown(e.position); break;
        case InputKind::move: pointer.PointerMove(e.position); break;
        case InputKind::up: pointer.PointerUp(e.position); break;
        case InputKind::scroll: pointer.Scroll(e.position, e.delta); break;
        case InputKind::back: backKeyDown = true; break;
        case InputKind::key:
            // Escape closes the top panel; with none open it is the back key.
            if (e.key == NavigationKey::escape) {
                if (!keyboard.DismissTopPanel()) backKeyDown = true;
                break;
            }
            keyboard.Handle(e.key);
            break;
        case InputKind::activate:
            if (SceneObject* o = e.target.Get(); o && o->ActiveInHierarchy() && !o->IsPendingDestroy()) keyboard.Activate(*o);
            break;
        case InputKind::focus:
            if (SceneObject* o = e.target.Get();
                o && o->ActiveInHierarchy() && !o->IsPendingDestroy() && !BehindTopDialog(scene, *o))
                keyboard.SetFocused(o);
            break;
        case InputKind::setValue:
            if (SceneObject* o = e.target.Get(); o && o->ActiveInHierarchy() && !o->IsPendingDestroy())
                keyboard.SetValue(*o, e.value);
            break;
        }
    }
}

void Engine::RunFrame(double unscaledDelta) {
    clock.Tick(unscaledDelta);
    // Routines count frames from 1 inside a frame and see the last finished frame
    // between frames, so a next-frame wait started between frames resumes in the next one.
    routines.clock = {clock.Time(), clock.UnscaledTime(), clock.FrameCount() + 1};
    DispatchInput();
    for (auto& pump : pumps) pump();
    scene.RunStarts();
    scene.RunUpdates();
    routines.ResumeFrameWaits();
    routines.ResumeEndOfFrameWaits();
    scene.FlushDestroyed();
    UpdateLayout();
    keyboard.Follow();
    clock.EndFrame();
    routines.clock.frame = clock.FrameCount();
}

void Engine::Advance(double seconds, double frameSeconds) {
    if (frameSeconds <= 0) frameSeconds = 1.0 / 60;
    double done = 0;
    // The tolerance keeps rounding in the running sum from adding a sliver of a frame at the end.
    while (done + 1e-9 < seconds) {
        // The last step is cut to fit: 0.1 seconds in frames of 0.04 runs 0.04, 0.04 and 0.02.
        double step = std::min(frameSeconds, seconds - done);
        RunFrame(step);
        done += step;
    }
}

void Engine::SetFontScale(float value) {
    if (value == fontScale) return;
    fontScale = value;
    scene.MarkChanged();
}

TextMeasure* Engine::GetTextMeasure() const {
    if (textMeasureSource) {
        auto source = std::move(textMeasureSource);
        textMeasureSource = nullptr;
        textMeasure = source();
    }
    return textMeasure;
}

void Engine::SetTextMeasure(TextMeasure* value) {
    textMeasureSource = nullptr;
    textMeasure = value;
    scene.MarkChanged();
}

void Engine::SetTextMeasureSource(std::function<TextMeasure*()> source) {
    textMeasure = nullptr;
    textMeasureSource = std::move(source);
    scene.MarkChanged();
}

void Engine::UpdateLayout() {
    if (layoutChangeCount == scene.ChangeCount()) return;
    // Deepest groups first, so a fitted list has its size before its parent places it.
    // Applying only places and sizes: it never changes which elements are live, so
    // one search of the scene serves both passes.
    const std::vector<LayoutElement*> groups = scene.FindObjectsOfType<LayoutElement>();
    for (int pass = 0; pass < 2; ++pass)
        for (auto it = groups.rbegin(); it != groups.rend(); ++it) (*it)->Apply();
    layoutChangeCount = scene.ChangeCount();
}
