#pragma once
// A small engine scene for driving the widget kit through the pointer dispatch.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/AnimationPlayer.h"
#include "engine/Diagnostics.h"
#include "engine/Engine.h"
#include "engine/ui/Image.h"

inline void ExpectColorNear(Color actual, Color expected, const std::string& what) {
    constexpr float eps = 1e-5f;
    EXPECT_NEAR(actual.r, expected.r, eps) << what;
    EXPECT_NEAR(actual.g, expected.g, eps) << what;
    EXPECT_NEAR(actual.b, expected.b, eps) << what;
    EXPECT_NEAR(actual.a, expected.a, eps) << what;
}

// Clips that note "<object>:<clip>" in a shared list when they start, so the order of
// clips across controls and events can be checked.
inline void AddRecordingClips(AnimationPlayer& anim, std::initializer_list<const char*> names,
                              std::vector<std::string>& log) {
    for (const char* name : names) {
        std::string clip = name;
        anim.AddClip({clip, 0.1, [&log, clip](SceneObject& o, float progress) {
                          if (progress == 0) log.push_back(o.Name() + ":" + clip);
                      }});
    }
}

class WidgetScene {
public:
    static constexpr double frame = 1.0 / 60;

    Engine engine;
    Scene& scene = engine.GetScene();
    std::vector<std::string> log;

    WidgetScene() {
        SetEngineMessageSink([this](EngineMessageLevel, const std::string& text) { engineMessages.push_back(text); });
    }
    ~WidgetScene() { SetEngineMessageSink(nullptr); }

    // An object with a drawable that catches the pointer, at a fixed frame.
    SceneObject& Box(const std::string& name, Rect frameRect, SceneObject* parent = nullptr) {
        SceneObject& o = scene.CreateObject(name, parent);
        o.Rect().SetFrame(frameRect.x, frameRect.y, frameRect.width, frameRect.height);
        o.AddComponent<Image>();
        return o;
    }

    void Tap(Vec2 p) {
        engine.QueuePointerDown(p);
        engine.QueuePointerUp(p);
        engine.RunFrame(frame);
    }
    void Press(Vec2 p) {
        engine.QueuePointerDown(p);
        engine.RunFrame(frame);
    }
    void Move(Vec2 p) {
        engine.QueuePointerMove(p);
        engine.RunFrame(frame);
    }
    void Release(Vec2 p) {
        engine.QueuePointerUp(p);
        engine.RunFrame(frame);
    }
    void Frames(int count, double seconds = frame) {
        for (int i = 0; i < count; ++i) engine.RunFrame(seconds);
    }

    std::vector<std::string> engineMessages;
};
