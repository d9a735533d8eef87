#pragma once
// Closes the panel it sits on once its screen is no longer shown: the invitation panel
// belongs to the profile screen and must not stay open over the next one (the back key
// leaves the screen without closing it).

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

class ClosesWithScreen final : public Component {
public:
    Ref<SceneObject> screen;

    void Update() override {
        const SceneObject* s = screen.Get();
        if (!s || !s->ActiveInHierarchy()) Object().SetActive(false);
    }
};
