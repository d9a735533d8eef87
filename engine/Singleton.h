#pragma once
// One manager of each kind per scene. The lookup returns the known instance, else an
// active one found in the scene, else a new object named after the kind. A duplicate
// removes its own object at the end of the frame; its own come-alive steps still run.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/TypeName.h"

template <typename T>
class Singleton : public Component {
public:
    static T& Instance() {
        if (T* known = LiveInstance()) return *known;
        Scene* scene = Scene::Current();
        if (T* found = scene->FindObjectOfType<T>()) {
            instance.Reset(found);
            return *found;
        }
        SceneObject& object = scene->CreateObject(TypeName<T>());
        T& created = object.AddComponent<T>();
        instance.Reset(&created);
        scene->AwakeNow(created);
        return created;
    }

    // The known instance, or none; never searches or creates.
    static T* LiveInstance() {
        T* known = instance.Get();
        return known && !known->Object().IsPendingDestroy() ? known : nullptr;
    }

    void Awake() override {
        T* self = static_cast<T*>(this);
        T* known = LiveInstance();
        if (!known || known == self)
            instance.Reset(self);
        else
            GetScene().Destroy(Object());
    }

private:
    static inline Ref<T> instance;
};
