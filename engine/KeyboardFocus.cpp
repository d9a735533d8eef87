#include "engine/KeyboardFocus.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/SemanticTree.h"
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

// A target, or a scroll view's targets as one block in the place of its viewport.
struct Entry {
    SceneObject* object = nullptr;
    Rect rect;   // where it lies with every scroll view at rest, which orders it
    Rect world;  // where it is now
    std::vector<Entry> inside;
};

Rect Shifted(Rect r, Vec2 by) { return {r.x - by.x, r.y - by.y, r.width, r.height}; }

void CollectTargets(SceneObject& object, std::vector<Entry>& out, Vec2 scrolled) {
    if (!object.ActiveInHierarchy() || object.IsPendingDestroy()) return;
    const Rect world = object.Rect().WorldRect();
    if (const Semantics* s = SemanticsOf(object); s && IsFocusableRole(s->role) && !s->State().disabled)
        out.push_back({&object, Shifted(world, scrolled), world, {}});
    const ScrollView* view = object.GetComponent<ScrollView>();
    if (view && view->IsEnabled()) {
        Entry block{nullptr, Shifted(world, scrolled), world, {}};
        const Vec2 offset = view->Offset();
        for (std::size_t i = 0; i < object.ChildCount(); ++i)
            CollectTargets(object.Child(i), block.inside, {scrolled.x + offset.x, scrolled.y + offset.y});
        if (!block.inside.empty()) out.push_back(std::move(block));
        return;
    }
    for (std::size_t i = 0; i < object.ChildCount(); ++i) CollectTargets(object.Child(i), out, scrolled);
}

// The last shown panel or dialog in tree order is the one drawn on top.
void FindTopPanel(SceneObject& object, SceneObject*& top) {
    if (!object.ActiveInHierarchy() || object.IsPendingDestroy()) return;
    if (const Semantics* s = SemanticsOf(object); s && (s->role == SemanticRole::panel || s->role == SemanticRole::dialog))
        top = &object;
    for (std::size_t i = 0; i < object.ChildCount(); ++i) FindTopPanel(object.Child(i), top);
}

SceneObject* TopPanel(Scene& scene) {
    SceneObject* top = nullptr;
    for (std::size_t i = 0; i < scene.RootCount(); ++i) FindTopPanel(scene.Root(i), top);
    return top;
}

bool IsTarget(const SceneObject& object) {
    const Semantics* s = SemanticsOf(object);
    return s && IsFocusableRole(s->role) && !s->State().disabled;
}

// Two rectangles share a row when the vertical centre of either lies within the other. With a at y
// 0, height 40 and b at y 10, height 100, b's centre 60 is outside a, but a's centre 20 is inside
// b, so they match.
bool SameRow(const Rect& a, const Rect& b) {
    float ca = a.y + a.height / 2, cb = b.y + b.height / 2;
    return (ca >= b.y && ca < b.y + b.height) || (cb >= a.y && cb < a.y + a.height);
}

// Rows from the top; within a row, right to left; a block's targets in its place.
void SortInReadingOrder(std::vector<Entry>& entries, std::vector<Target>& out) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.rect.y < b.rect.y; });
    std::vector<bool> taken(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (taken[i]) continue;
        std::vector<Entry*> row;
        for (std::size_t j = i; j < entries.size(); ++j)
            if (!taken[j] && SameRow(entries[i].rect, entries[j].rect)) {
                row.push_back(&entries[j]);
                taken[j] = true;
            }
        std::stable_sort(row.begin(), row.end(), [](const Entry* a, const Entry* b) {
            return a->rect.x + a->rect.width > b->rect.x + b->rect.width;
        });
        for (Entry* e : row) {
            if (e->object)
                out.push_back({e->object, e->world});
            else
                SortInReadingOrder(e->inside, out);
        }
    }
}

std::vector<Target> ReadingOrderTargets(Scene& scene) {
    SceneObject* top = TopPanel(scene);
    std::vector<Entry> entries;
    if (top) {
        CollectTargets(*top, entries, {});
    } else {
        for (std::size_t i = 0; i < scene.RootCount(); ++i) CollectTargets(scene.Root(i), entries, {});
    }
    std::vector<Target> targets;
    SortInReadingOrder(entries, targets);
    return targets;
}

// The object that stands for a dialog when its focus moves in: its first heading, or itself.
SceneObject* DialogFocus(SceneObject& dialog) {
    std::function<SceneObject*(SceneObject&)> find = [&find](SceneObject& o) -> SceneObject* {
        if (!o.ActiveInHierarchy()) return nullptr;
        if (const Semantics* s = SemanticsOf(o); s && s->role == SemanticRole::heading) return &o;
        for (std::size_t i = 0; i < o.ChildCount(); ++i)
            if (SceneObject* found = find(o.Child(i))) return found;
        return nullptr;
    };
    SceneObject* heading = find(dialog);
    return heading ? heading : &dialog;
}

bool Shown(const SceneObject* o) { return o && o->ActiveInHierarchy() && !o->IsPendingDestroy(); }

void ShownDialogs(SceneObject& object, std::vector<SceneObject*>& out) {
    if (!object.ActiveInHierarchy() || object.IsPendingDestroy()) return;
    if (const Semantics* s = SemanticsOf(object); s && s->role == SemanticRole::dialog) out.push_back(&object);
    for (std::size_t i = 0; i < object.ChildCount(); ++i) ShownDialogs(object.Child(i), out);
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
    // Right to left: the next target along a row is the one to the left. A slider holding
    // the focus takes the two for its value instead; Tab leaves it.
    case NavigationKey::left:
        if (!StepValue(true)) MoveAlongRow(1);
        break;
    case NavigationKey::right:
        if (!StepValue(false)) MoveAlongRow(-1);
        break;
    case NavigationKey::down: MoveToRow(1); break;
    case NavigationKey::up: MoveToRow(-1); break;
    case NavigationKey::enter:
    case NavigationKey::space:
        // A heading holding the focus after a screen change does nothing.
        if (SceneObject* target = Focused(); target && IsTarget(*target)) Activate(*target);
        break;
    case NavigationKey::escape: DismissTopPanel(); break;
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

bool KeyboardFocus::StepValue(bool towardLeft) {
    SceneObject* target = Focused();
    const Semantics* s = target ? SemanticsOf(*target) : nullptr;
    if (!s || !s->setValue || !s->range || s->State().disabled) return false;
    const std::optional<float> now = s->Value();
    if (!now) return false;
    const bool up = towardLeft == s->maximumAtLeft;
    SetValue(*target, *now + (up ? s->range->step : -s->range->step));
    return true;
}

bool KeyboardFocus::SetValue(SceneObject& target, float value) {
    const Semantics* s = SemanticsOf(target);
    if (!s || !s->setValue || !s->range || s->State().disabled || BehindTopDialog(engine.GetScene(), target)) return false;
    if (!std::isfinite(value)) return false;
    const SemanticRange range = *s->range;
    s->setValue(std::clamp(value, range.minimum, std::max(range.minimum, range.maximum)));
    engine.GetScene().MarkChanged();
    return true;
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
    if (BehindTopDialog(engine.GetScene(), target)) return;
    if (TextInput* input = target.GetComponent<TextInput>()) {
        input->Focus();
        return;
    }
    BringIntoView(target);
    engine.UpdateLayout();
    // Exactly what a tap in the middle of its visible part does.
    Rect visible = VisibleRect(target);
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

bool KeyboardFocus::DismissTopPanel() {
    SceneObject* top = TopPanel(engine.GetScene());
    if (!top) return false;
    // A dialog that cannot be dismissed keeps Escape from reaching what lies behind it.
    if (const Semantics* s = SemanticsOf(*top); s && s->dismiss) s->dismiss();
    return true;
}

void KeyboardFocus::ScreenChanged(SceneObject& heading) { pendingHeading.Reset(&heading); }

void KeyboardFocus::Announce(const std::string& text) {
    if (!text.empty()) announcements.push_back(text);
}

std::vector<std::string> KeyboardFocus::TakeAnnouncements() {
    std::vector<std::string> taken;
    taken.swap(announcements);
    return taken;
}

void KeyboardFocus::Follow() {
    Scene& scene = engine.GetScene();
    // Dialogs open and close only when the scene changes.
    if (!pendingHeading && scene.ChangeCount() == followedChange) return;
    std::vector<SceneObject*> shown;
    for (std::size_t i = 0; i < scene.RootCount(); ++i) ShownDialogs(scene.Root(i), shown);
    auto isShown = [&shown](const SceneObject* o) { return std::find(shown.begin(), shown.end(), o) != shown.end(); };

    // Closed dialogs give the focus back, the top one last.
    while (!dialogs.empty() && !isShown(dialogs.back().first.Get())) {
        SceneObject* closed = dialogs.back().first.Get();
        SceneObject* back = dialogs.back().second.Get();
        dialogs.pop_back();
        SceneObject* now = Focused();
        const bool focusWasInside = !now || (closed && (now == closed || now->IsDescendantOf(*closed)));
        if (focusWasInside) SetFocused(Shown(back) ? back : nullptr);
    }
    dialogs.erase(std::remove_if(dialogs.begin(), dialogs.end(), [&](const auto& d) { return !isShown(d.first.Get()); }),
                  dialogs.end());

    if (SceneObject* heading = pendingHeading.Get()) {
        pendingHeading.Reset<SceneObject>(nullptr);
        if (Shown(heading)) {
            // A screen reader speaks the focus as it moves; behind a dialog the focus
            // waits for the dialog to close, so the new screen is announced instead.
            if (dialogs.empty()) {
                SetFocused(heading);
            } else {
                dialogs.front().second.Reset(heading);
                if (const Semantics* s = SemanticsOf(*heading)) Announce(s->Label());
            }
        }
    }

    for (SceneObject* dialog : shown) {
        auto known = std::find_if(dialogs.begin(), dialogs.end(), [dialog](const auto& d) { return d.first.Get() == dialog; });
        if (known != dialogs.end()) continue;
        dialogs.emplace_back(Ref<SceneObject>(dialog), Ref<SceneObject>(Focused()));
        // The focus lands on its title (or on the dialog, named by its first text): a
        // screen reader speaks the dialog and its title as it does.
        SetFocused(DialogFocus(*dialog));
    }
    followedChange = scene.ChangeCount();
}
