#pragma once
// Gives another object's stretched frame one set of margins while this object is shown
// and another while it is hidden: the open search form pushes the courses list down
// below itself, and the header's search button keeps the centred title clear of it.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

class MarginsWhileShown final : public Component {
public:
    struct Margins {
        float left = 0, top = 0, right = 0, bottom = 0;
    };

    Ref<SceneObject> target;
    Margins shown;
    Margins hidden;
    // The top margin while shown follows this object's height (a form that grew with
    // larger text).
    bool topFollowsHeight = false;

    void OnEnable() override { Apply(shown); }
    void Update() override {
        if (!topFollowsHeight) return;
        const float height = Object().Rect().Height();
        if (height == shown.top) return;
        shown.top = height;
        Apply(shown);
    }
    void OnDisable() override { Apply(hidden); }

private:
    void Apply(const Margins& m) {
        if (SceneObject* t = target.Get()) t->Rect().Stretch(m.left, m.top, m.right, m.bottom);
    }
};
