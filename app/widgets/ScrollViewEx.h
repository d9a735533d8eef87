#pragma once
// A scroll view for nesting: at the start of each drag it decides from the first
// movement and its own axes whether the drag is its own or belongs to the views around
// it; a drag it gives away goes, step by step, to every handling component of every
// ancestor until the drag ends.

#include <vector>

#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/ScrollView.h"

class ScrollViewEx : public ScrollView {
public:
    // The current drag belongs to the ancestors.
    bool routeToParent = false;

    void OnInitializePotentialDrag(PointerEventData& event) override;
    void OnBeginDrag(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;
    void OnEndDrag(PointerEventData& event) override;

private:
    template <typename Handler, typename Action>
    void DoForParents(Action action);
};

template <typename Handler, typename Action>
void ScrollViewEx::DoForParents(Action action) {
    for (SceneObject* o = Object().Parent(); o; o = o->Parent()) {
        // Held weakly: a handler may remove components while the step is handed round.
        std::vector<Ref<Component>> handlers;
        for (auto& c : o->Components())
            if (c->IsActiveAndEnabled() && dynamic_cast<Handler*>(c.get())) handlers.emplace_back(c.get());
        for (auto& ref : handlers)
            if (Component* c = ref.Get(); c && c->IsActiveAndEnabled()) action(*dynamic_cast<Handler*>(c));
    }
}
