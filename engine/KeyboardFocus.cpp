/*
 * Moves a single keyboard focus among the shown controls and activates the focused one. A move
 * gathers the targets afresh, from the topmost panel or from the whole scene when no panel is
 * shown, sorts them into rows and looks for the current one among them. Nothing is cached between
 * keys, so controls that appear, move or vanish are taken into account. The choice then goes
 * through SetFocused, which scrolls it into view and keeps text editing in step with the focus.
 */
#include "engine/KeyboardFocus.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Semantics.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextInput.h"

namespace {

// The rectangle is a snapshot in world space, good for one key press only: scrolling or layout
// makes it stale.
struct Target {
    SceneObject* object;
    Rect rect;
};

// Semantics that are switched off count as none, so the object is neither a target nor a panel.
const Semantics* SemanticsOf(const SceneObject& object) {
    const Semantics* s = object.GetComponent<Semantics>();
    return s && s->IsEnabled() ? s : nullptr;
}

// The visible part of an object: its rectangle less what clipping ancestors cut away.
Rect VisibleRect(const SceneObject& object) {
    Rect r = object.Rect().WorldRect();
    for (const SceneObject* p = object.Parent(); p; p = p->Parent())
        if (p->ClipsChildren()) r = r.Intersect(p->Rect().WorldRect());
    return r;
}

void CollectTargets(SceneObject& object, std::vector<Target>& out) {
    // A hidden or dying object takes its whole subtree out. A control that is merely disabled is
    // left out itself, but its children are still searched.
    if (!object.ActiveInHierarchy() || object.IsPendingDestroy()) return;
    if (const Semantics* s = SemanticsOf(object); s && IsFocusableRole(s->role) && !s->State().disabled)
        out.push_back({&object, object.Rect().WorldRect()});
    for (std::size_t i = 0; i < object.ChildCount(); ++i) CollectTargets(object.Child(i), out);
}

// The last shown panel in tree order is the one drawn on top.
void FindTopPanel(SceneObject& object, SceneObject*& top) {
    if (!object.ActiveInHierarchy() || object.IsPendingDestroy()) return;
    // Parents are visited before children, so a panel nested in another replaces it as the top
    // one.
    if (const Semantics* s = SemanticsOf(object); s && s->role == SemanticRole::panel) top = &object;
    for (std::size_t i = 0; i < object.ChildCount(); ++i) FindTopPanel(object.Child(i), top);
}

// Two rectangles share a row when the vertical centre of either lies within the other. With a at y
// 0, height 40 and b at y 10, height 100, b's centre 60 is outside a, but a's centre 20 is inside
// b, so they match.
bool SameRow(const Rect& a, const Rect& b) {
    float ca = a.y + a.height / 2, cb = b.y + b.height / 2;
    return (ca >= b.y && ca < b.y + b.height) || (cb >= a.y && cb < a.y + a.height);
}

// Rows from the top; within a row, right to left.
void SortInReadingOrder(std::vector<Target>& targets) {
    std::stable_sort(targets.begin(), targets.end(),
                     [](const Target& a, const Target& b) { return a.rect.y < b.rect.y; });
    std::vector<Target> sorted;
    std::vector<bool> taken(targets.size(), false);
    // The topmost target not yet placed starts a row, and the rest are compared with it rather
    // than with one another. Chained overlaps therefore cannot merge a staircase of targets into
    // one row.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (taken[i]) continue;
        std::vector<Target> row;
        for (std::size_t j = i; j < targets.size(); ++j)
            if (!taken[j] && SameRow(targets[i].rect, targets[j].rect)) {
                row.push_back(targets[j]);
                taken[j] = true;
            }
        // Ordered by right edge: a target at x 60, width 40 ends at 100 and comes before one at x
        // 0, width 50.
        std::stable_sort(row.begin(), row.end(), [](const Target& a, const Target& b) {
            return a.rect.x + a.rect.width > b.rect.x + b.rect.width;
        });
        sorted.insert(sorted.end(), row.begin(), row.end());
    }
    targets = std::move(sorted);
}

std::vector<Target> ReadingOrderTargets(Scene& scene) {
    SceneObject* top = nullptr;
    for (std::size_t i = 0; i < scene.RootCount(); ++i) FindTopPanel(scene.Root(i), top);
    std::vector<Target> targets;
    // While a panel is shown, nothing outside it can be reached by the navigation keys.
    if (top) {
        CollectTargets(*top, targets);
    } else {
        for (std::size_t i = 0; i < scene.RootCount(); ++i) CollectTargets(scene.Root(i), targets);
    }
    SortInReadingOrder(targets);
    return targets;
}

}

SceneObject* KeyboardFocus::Focused() const {
    SceneObject* o = focused.Get();
    // The reference is kept while its object is hidden, so the focus is back once the object is
    // shown again.
    return o && o->ActiveInHierarchy() && !o->IsPendingDestroy() ? o : nullptr;
}

void KeyboardFocus::SetFocused(SceneObject* object) {
    if (object == focused.Get()) return;
    focused.Reset(object);
    if (!object) return;
    BringIntoView(*object);
    // Typing goes where the focus is; leaving a field ends its editing.
    if (TextInput* input = object->GetComponent<TextInput>())
        input->Focus();
    else if (TextInput* editing = engine.FocusedInput())
        editing->Blur();
    engine.GetScene().MarkChanged();
}

std::vector<SceneObject*> KeyboardFocus::Targets() const {
    std::vector<SceneObject*> out;
    for (const Target& t : ReadingOrderTargets(engine.GetScene())) out.push_back(t.object);
    return out;
}

void KeyboardFocus::Handle(NavigationKey key) {
    switch (key) {
    case NavigationKey::tab: Move(1); break;
    case NavigationKey::shiftTab: Move(-1); break;
    // Right to left: the next target along a row is the one to the left.
    case NavigationKey::left: MoveAlongRow(1); break;
    case NavigationKey::right: MoveAlongRow(-1); break;
    case NavigationKey::down: MoveToRow(1); break;
    case NavigationKey::up: MoveToRow(-1); break;
    case NavigationKey::enter:
    case NavigationKey::space:
        if (SceneObject* target = Focused()) Activate(*target);
        break;
    }
}

void KeyboardFocus::Move(int step) {
    std::vector<Target> targets = ReadingOrderTargets(engine.GetScene());
    if (targets.empty()) {
        SetFocused(nullptr);
        return;
    }
    SceneObject* current = Focused();
    auto it = std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.object == current; });
    const int n = static_cast<int>(targets.size());
    int index;
    // With no current target, Tab enters at the first and Shift+Tab at the last. Otherwise the
    // index wraps; the added n is needed because % keeps the sign: of 5 targets, from index 0 with
    // step -1, -1 % 5 is -1, and adding 5 gives 4.
    if (it == targets.end())
        index = step > 0 ? 0 : n - 1;
    else
        index = ((static_cast<int>(it - targets.begin()) + step) % n + n) % n;
    SetFocused(targets[index].object);
}

void KeyboardFocus::MoveAlongRow(int step) {
    std::vector<Target> targets = ReadingOrderTargets(engine.GetScene());
    SceneObject* current = Focused();
    auto it = std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.object == current; });
    if (it == targets.end()) {
        Move(step);
        return;
    }
    auto next = it + step;
    // Stops at the ends of a row: the neighbour in reading order may already belong to another
    // row.
    if (next >= targets.begin() && next < targets.end() && SameRow(it->rect, next->rect)) SetFocused(next->object);
}

void KeyboardFocus::MoveToRow(int step) {
    std::vector<Target> targets = ReadingOrderTargets(engine.GetScene());
    SceneObject* current = Focused();
    auto it = std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.object == current; });
    if (it == targets.end()) {
        Move(step);
        return;
    }
    const Rect from = it->rect;
    // The nearest target, by horizontal centre, in the first row beyond this one.
    const Target* best = nullptr;
    const Rect* row = nullptr;
    for (auto i = it + step; i >= targets.begin() && i < targets.end(); i += step) {
        // Passes over the rest of the starting row, which lies between the current target and the
        // next row.
        if (SameRow(from, i->rect)) continue;
        // The first target outside the starting row fixes the row to search; leaving that row ends
        // the search.
        if (row && !SameRow(*row, i->rect)) break;
        if (!row) row = &i->rect;
        // From a centre at 100, a target centred at 130 (30 away) beats one at 40 (60 away). On a
        // tie the one met first stays.
        float d = std::fabs(i->rect.Center().x - from.Center().x);
        if (!best || d < std::fabs(best->rect.Center().x - from.Center().x)) best = &*i;
    }
    if (best) SetFocused(best->object);
}

void KeyboardFocus::Activate(SceneObject& target) {
    // A text field needs no tap: activating it starts editing directly.
    if (TextInput* input = target.GetComponent<TextInput>()) {
        input->Focus();
        return;
    }
    BringIntoView(target);
    // Scrolling may have moved the target, so the tap point must be worked out from fresh
    // rectangles.
    engine.UpdateLayout();
    // Exactly what a tap in the middle of its visible part does.
    Rect visible = VisibleRect(target);
    // If clipping leaves nothing visible, the centre of the full rectangle is used instead.
    Vec2 point = visible.width > 0 && visible.height > 0 ? visible.Center() : target.Rect().WorldRect().Center();
    engine.Pointer().PointerDown(point);
    engine.Pointer().PointerUp(point);
}

void KeyboardFocus::BringIntoView(SceneObject& target) {
    // Goes from the innermost scroll view outwards, as a view that is itself inside another may
    // need bringing into view too.
    for (SceneObject* p = target.Parent(); p; p = p->Parent()) {
        ScrollView* view = p->GetComponent<ScrollView>();
        if (!view) continue;
        // Repeated for each view, since scrolling an inner one moves the target that the outer one
        // measures.
        engine.UpdateLayout();
        Rect area = p->Rect().WorldRect();
        Rect r = target.Rect().WorldRect();
        Vec2 shift;
        if (view->horizontal) {
            if (r.x < area.x) shift.x = area.x - r.x;
            else if (r.x + r.width > area.x + area.width) shift.x = area.x + area.width - (r.x + r.width);
        }
        if (view->vertical) {
            // The shift is how far the target must move to fit: in an area from 100 to 300, a
            // target from 280 to 330 gives 300 - 330 = -30. One already inside gives 0 and no
            // scrolling.
            if (r.y < area.y) shift.y = area.y - r.y;
            else if (r.y + r.height > area.y + area.height) shift.y = area.y + area.height - (r.y + r.height);
        }
        if (shift.x != 0 || shift.y != 0) view->ScrollBy(shift);
    }
}
