/*
 * Mirrors the scene's semantic tree into long-lived ATK objects and emits events for the
 * differences. A refresh stamps a new number, walks the semantic nodes to reuse or create an
 * AccessibleNode for each, links parents and children, moves the focus, and then retires the nodes
 * that did not get the new stamp. That order matters: the removal and focus events still use old
 * nodes, so these are freed last. Requests from the ATK side go the other way: they are checked
 * against the node's stored state and queued on the engine, and a flag tells the frame loop that
 * input is waiting.
 */
#include "shell/accessibility/AccessibleTree.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/TextInput.h"
#include "shell/accessibility/AccessibleRoles.h"

namespace {

bool Has(const std::vector<AccessibleNode*>& nodes, const AccessibleNode* node) {
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

bool Has(const std::vector<AtkStateType>& states, AtkStateType state) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// An empty `a` acts as the seed, so a union can start from {}. For {0,0,40,20} and {40,0,60,20}
// the result is {0,0,100,20}.
Rect Union(const Rect& a, const Rect& b) {
    if (a.width <= 0 || a.height <= 0) return b;
    float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    float right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// A fresh object is unknown to any screen reader yet: its first name and role are set
// without the change events a known object's changes send.
void SetFirstName(AtkObject* object, const std::string& name) {
    // The AtkObject owns its name and releases it with g_free, so the replacement has to come from
    // g_strdup. g_free accepts the null name of a new object.
    g_free(object->name);
    object->name = g_strdup(name.c_str());
}

}

AccessibleTree::AccessibleTree(Engine& engine, std::string appName, std::function<Geometry()> geometry)
    : engine(engine), geometry(std::move(geometry)) {
    // The three fixed nodes need their ATK objects before SetChildren links them, because linking
    // sets the ATK parent.
    MakeFixed(application, AccessibleKind::application, AccessibleShape::plain, ATK_ROLE_APPLICATION, appName);
    MakeFixed(window, AccessibleKind::window, AccessibleShape::window, ATK_ROLE_FRAME, appName);
    MakeFixed(announcer, AccessibleKind::announcer, AccessibleShape::plain, ATK_ROLE_NOTIFICATION, "");
    window.states = {ATK_STATE_SHOWING, ATK_STATE_VISIBLE, ATK_STATE_ENABLED, ATK_STATE_SENSITIVE};
    SetChildren(application, {&window});
    SetChildren(window, {&announcer});
}

AccessibleTree::~AccessibleTree() {
    // Others may hold references that keep an ATK object alive past this unref, so it is detached
    // from its node and this tree first. Unlike Retire, this sends no defunct event.
    auto release = [](AccessibleNode& node) {
        DetachAccessibleObject(node.atk);
        g_object_unref(node.atk);
        node.atk = nullptr;
    };
    for (auto* map : {&semantic, &tabLists})
        for (auto& [key, node] : *map) release(*node);
    for (auto& node : retiring) release(*node);
    release(announcer);
    release(window);
    release(application);
}

void AccessibleTree::MakeFixed(AccessibleNode& node, AccessibleKind kind, AccessibleShape shape, AtkRole role,
                               const std::string& name) {
    node.kind = kind;
    node.shape = shape;
    node.atk = NewAccessibleObject(node, *this);
    node.atk->role = role;
    SetFirstName(node.atk, name);
}

// The map is keyed by address and can be stale between refreshes. Comparing the node's own handle
// with the object rejects an entry left by a freed object whose address was reused.
AtkObject* AccessibleTree::Find(const SceneObject& object) const {
    auto it = semantic.find(&object);
    return it != semantic.end() && it->second->object.Get() == &object ? it->second->atk : nullptr;
}

void AccessibleTree::EnsureBuilt() {
    if (!built) Refresh();
}

bool AccessibleTree::Update() {
    if (!built || engine.GetScene().ChangeCount() == lastChange) return false;
    Refresh();
    return true;
}

// Places the whole tree anew, matching nodes to scene objects by address. On the first build
// `window.born` equals the number `refreshes` is about to take, which silences SetChildren for the
// window; later it is 0, which never matches.
void AccessibleTree::Refresh() {
    // The first build answers a screen reader's first look: it reads the children from
    // the answer, so no change is signalled.
    window.born = built ? 0 : refreshes + 1;
    built = true;
    ++refreshes;
    // Recorded before the scene is read, so a change counted afterwards makes the next Update
    // refresh again.
    lastChange = engine.GetScene().ChangeCount();
    std::vector<SemanticNode> tree = BuildSemanticTree(engine.GetScene());
    std::vector<AccessibleNode*> top = Place(tree);
    top.push_back(&announcer);
    SetChildren(window, std::move(top));
    // Runs after Place, which stamps the nodes still present, and before the sweep, because the
    // previously focused node must still be alive to be examined.
    FollowFocus();
    for (auto* map : {&semantic, &tabLists}) {
        for (auto it = map->begin(); it != map->end();) {
            // A node Place did not reach keeps an older stamp; it is moved out of the map here and
            // freed below.
            if (it->second->seen == refreshes) {
                ++it;
                continue;
            }
            retiring.push_back(std::move(it->second));
            it = map->erase(it);
        }
    }
    // Joins the nodes swept here with those Obtain and ObtainTabList replaced. Their defunct
    // events go out only once the maps and child lists are up to date.
    std::vector<Owned> gone = std::move(retiring);
    retiring.clear();
    for (Owned& node : gone) Retire(std::move(node));
}

// Builds one level of the tree, depth first, and returns its nodes in order with tabs folded into
// their lists. Siblings button, tab A, tab B, text, with both tabs under one scene parent, come
// back as button, tab list, text; the list holds A and B and sits where A was.
std::vector<AccessibleNode*> AccessibleTree::Place(const std::vector<SemanticNode>& nodes) {
    std::vector<AccessibleNode*> out;
    std::vector<std::pair<AccessibleNode*, std::vector<AccessibleNode*>>> lists;
    for (const SemanticNode& source : nodes) {
        AccessibleNode& node = Obtain(source);
        SetChildren(node, Place(source.children));
        if (source.role != SemanticRole::tab) {
            out.push_back(&node);
            continue;
        }
        // Tabs sit in a tab list: the scene object that holds them.
        SceneObject* object = source.object.Get();
        AccessibleNode& list = ObtainTabList(object ? object->Parent() : nullptr);
        auto it = std::find_if(lists.begin(), lists.end(), [&list](const auto& entry) { return entry.first == &list; });
        if (it == lists.end()) {
            out.push_back(&list);
            // Cleared at the first tab met, so the bounds shrink when tabs disappear instead of
            // growing from the last refresh.
            list.rect = {};
            lists.push_back({&list, {}});
            it = std::prev(lists.end());
        }
        list.rect = Union(list.rect, node.rect);
        it->second.push_back(&node);
    }
    // Lists are filled only after the loop, since SetChildren compares complete child lists and a
    // partial one would signal false removals.
    for (auto& [list, tabs] : lists) {
        std::vector<AccessibleNode*> selected;
        for (AccessibleNode* tab : tabs)
            if (Has(tab->states, ATK_STATE_SELECTED)) selected.push_back(tab);
        // A list created in this refresh has no earlier selection to compare, so it sends no
        // selection event.
        bool known = list->born != refreshes;
        SetChildren(*list, std::move(tabs));
        if (known && selected != list->selected) g_signal_emit_by_name(list->atk, "selection-changed");
        list->selected = std::move(selected);
    }
    return out;
}

AccessibleNode& AccessibleTree::Obtain(const SemanticNode& source) {
    const SceneObject* key = source.object.Get();
    const TextInput* field = key ? key->GetComponent<TextInput>() : nullptr;
    // The first match wins: a focusable object with a value is valued, not actionable. The shape
    // is settled when the ATK object is created, so a different shape later means a new object.
    AccessibleShape shape = source.value                   ? AccessibleShape::valued
                            : field                        ? AccessibleShape::textual
                            : IsFocusableRole(source.role) ? AccessibleShape::actionable
                                                           : AccessibleShape::plain;
    auto it = semantic.find(key);
    // A new scene object at a freed one's address, or one that now needs other interfaces.
    if (it != semantic.end() && (it->second->object.Get() != key || it->second->shape != shape)) {
        // The old node is parked, not destroyed, because its former parent's child list still
        // points to it until SetChildren has signalled the removal.
        retiring.push_back(std::move(it->second));
        semantic.erase(it);
        it = semantic.end();
    }
    bool fresh = it == semantic.end();
    if (fresh) {
        // Allocated on the heap so its address survives the move into the map and later rehashing;
        // the ATK object and the child lists refer to it by address.
        auto node = std::make_unique<AccessibleNode>();
        node->kind = AccessibleKind::semantic;
        node->shape = shape;
        node->object = source.object;
        node->atk = NewAccessibleObject(*node, *this);
        node->atk->role = AtkRoleFor(source.role);
        node->role = source.role;
        SetFirstName(node->atk, source.label);
        node->value = source.value;
        node->range = source.range;
        if (field) node->text = field->GetText();
        node->states = AtkStatesFor(source.role, source.state);
        // Marks the node as new in this refresh, which keeps SetChildren from signalling its first
        // children.
        node->born = refreshes;
        it = semantic.emplace(key, std::move(node)).first;
    }
    AccessibleNode& node = *it->second;
    node.seen = refreshes;
    node.rect = source.rect;
    const Semantics* semantics = key ? key->GetComponent<Semantics>() : nullptr;
    node.live = semantics && semantics->live;
    // A fresh node already holds the current values; only a known one is compared and reported.
    if (!fresh) {
        Report(node, source);
        if (field) ReportText(node, field->GetText());
    }
    return node;
}

// Tab lists have a map of their own because the scene object holding the tabs can also have a
// semantic node under the same key.
AccessibleNode& AccessibleTree::ObtainTabList(SceneObject* group) {
    auto it = tabLists.find(group);
    if (it != tabLists.end() && it->second->object.Get() != group) {
        retiring.push_back(std::move(it->second));
        tabLists.erase(it);
        it = tabLists.end();
    }
    if (it == tabLists.end()) {
        auto node = std::make_unique<AccessibleNode>();
        node->kind = AccessibleKind::tabList;
        node->shape = AccessibleShape::selectable;
        node->object.Reset(group);
        node->atk = NewAccessibleObject(*node, *this);
        node->atk->role = ATK_ROLE_PAGE_TAB_LIST;
        // Named by the object that holds the tabs (its semantics carry no role of their own).
        if (const Semantics* s = group ? group->GetComponent<Semantics>() : nullptr) SetFirstName(node->atk, s->Label());
        node->states = AtkStatesFor(SemanticRole::none, {});
        node->born = refreshes;
        it = tabLists.emplace(group, std::move(node)).first;
    }
    it->second->seen = refreshes;
    return *it->second;
}

// Compares each property with what was last stored and signals only differences. g_strcmp0 copes
// with a null name.
void AccessibleTree::Report(AccessibleNode& node, const SemanticNode& source) {
    AtkRole role = AtkRoleFor(source.role);
    if (node.atk->role != role) atk_object_set_role(node.atk, role);
    node.role = source.role;
    if (g_strcmp0(node.atk->name, source.label.c_str()) != 0) atk_object_set_name(node.atk, source.label.c_str());
    node.range = source.range;
    if (node.value != source.value) {
        // Stored before the notification, so a listener that reads the value back gets the new
        // one.
        node.value = source.value;
        g_object_notify(G_OBJECT(node.atk), "accessible-value");
    }
    SetStates(node, AtkStatesFor(source.role, source.state));
}

// What changed in a field's text: the characters removed and inserted between the common
// start and end, as a screen reader speaks typing and deleting.
void AccessibleTree::ReportText(AccessibleNode& node, const std::string& text) {
    if (text == node.text) return;
    std::string before = std::move(node.text);
    node.text = text;
    // Counts bytes in common, then steps back to a character start. Changing "é" (C3 A9) to "è"
    // (C3 A8) matches one byte, but A8 is a continuation byte, so head returns to 0 and the whole
    // character is replaced.
    std::size_t head = 0;
    while (head < before.size() && head < text.size() && before[head] == text[head]) ++head;
    while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xC0) == 0x80) --head;  // a whole character
    // The common end may not overlap the common start. For "aa" to "aaa", head is 2 and no bytes
    // of the old text are left, so tail stays 0 and one "a" is inserted at 2.
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < text.size() - head &&
           before[before.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    while (tail > 0 && (static_cast<unsigned char>(text[text.size() - tail]) & 0xC0) == 0x80) --tail;
    // ATK text offsets and lengths count characters, while head and tail are bytes.
    auto characters = [](const std::string& s, std::size_t from, std::size_t to) {
        return static_cast<gint>(g_utf8_strlen(s.c_str() + from, static_cast<gssize>(to - from)));
    };
    const gint position = characters(text, 0, head);
    const std::string removed = before.substr(head, before.size() - tail - head);
    const std::string inserted = text.substr(head, text.size() - tail - head);
    // Removal goes first, so both events can use the same position: "cat" to "cut" removes "a" at
    // 1, then inserts "u" at 1.
    if (!removed.empty())
        g_signal_emit_by_name(node.atk, "text-remove", position, characters(removed, 0, removed.size()), removed.c_str());
    if (!inserted.empty())
        g_signal_emit_by_name(node.atk, "text-insert", position, characters(inserted, 0, inserted.size()), inserted.c_str());
}

// Sends the lost states before the gained ones, after storing the new set so that listeners read
// current states. A mere change of order sends nothing.
void AccessibleTree::SetStates(AccessibleNode& node, std::vector<AtkStateType> states) {
    if (states == node.states) return;
    std::vector<AtkStateType> before = std::move(node.states);
    node.states = std::move(states);
    for (AtkStateType s : before)
        if (!Has(node.states, s)) atk_object_notify_state_change(node.atk, s, FALSE);
    for (AtkStateType s : node.states)
        if (!Has(before, s)) atk_object_notify_state_change(node.atk, s, TRUE);
}

void AccessibleTree::SetChildren(AccessibleNode& parent, std::vector<AccessibleNode*> children) {
    // Parents are set before the early returns below, so a fresh parent's children are linked even
    // though no event is sent.
    for (AccessibleNode* child : children) {
        if (child->parent == &parent) continue;
        child->parent = &parent;
        atk_object_set_parent(child->atk, parent.atk);
    }
    if (children == parent.children) return;
    std::vector<AccessibleNode*> before = std::move(parent.children);
    parent.children = std::move(children);
    // Nobody knows a fresh object yet, nor its children.
    if (parent.born == refreshes && refreshes > 0) return;
    // Going from the end keeps the remaining indexes valid: [A, B, C] to [B] removes C at 2, then
    // A at 0. Additions run forward with their indexes in the new list. A pure reordering sends
    // neither.
    for (std::size_t i = before.size(); i-- > 0;)
        if (!Has(parent.children, before[i]))
            g_signal_emit_by_name(parent.atk, "children-changed::remove", static_cast<guint>(i), before[i]->atk);
    for (std::size_t i = 0; i < parent.children.size(); ++i)
        if (!Has(before, parent.children[i]))
            g_signal_emit_by_name(parent.atk, "children-changed::add", static_cast<guint>(i), parent.children[i]->atk);
}

// Takes ownership, so the node is freed on return. The focus pointer and the ATK object's link to
// the node are dropped before the defunct event, as listeners may keep the object longer.
void AccessibleTree::Retire(Owned node) {
    if (focused == node.get()) focused = nullptr;
    AtkObject* object = node->atk;
    DetachAccessibleObject(object);
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(object);
}

// The keyboard's target takes precedence; a focused text input counts only when there is none.
SceneObject* AccessibleTree::FocusedObject() const {
    if (SceneObject* target = engine.Keyboard().Focused()) return target;
    if (TextInput* input = engine.FocusedInput()) return &input->Object();
    return nullptr;
}

void AccessibleTree::FollowFocus() {
    AccessibleNode* now = nullptr;
    if (SceneObject* object = FocusedObject()) {
        auto it = semantic.find(object);
        // Only a node placed in this refresh can take the focus. A focused scene object without
        // one leaves the tree with no focus.
        if (it != semantic.end() && it->second->seen == refreshes) now = it->second.get();
    }
    if (now == focused) return;
    // The pointer moves before the events, so IsFocused already gives the new answer to a
    // listener. An old target that is about to be retired gets no focus event, only the defunct
    // one.
    AccessibleNode* before = focused;
    focused = now;
    // The old target loses the focus before the new one gains it.
    if (before && before->seen == refreshes) atk_object_notify_state_change(before->atk, ATK_STATE_FOCUSED, FALSE);
    if (now) atk_object_notify_state_change(now->atk, ATK_STATE_FOCUSED, TRUE);
}

void AccessibleTree::Announce(const std::string& text) {
    if (text.empty()) return;
    // Showing again is what makes a screen reader speak a notification, the same text too.
    if (announcing) SetStates(announcer, {});
    // Renamed while hidden, so the showing event that follows finds the new text. Repeated text
    // skips the rename and relies on hiding and showing alone.
    if (g_strcmp0(announcer.atk->name, text.c_str()) != 0) atk_object_set_name(announcer.atk, text.c_str());
    SetStates(announcer, {ATK_STATE_SHOWING, ATK_STATE_VISIBLE});
    announcing = true;
}

bool AccessibleTree::SetActive(bool value) {
    if (active == value) return false;
    active = value;
    // Edits a copy, because SetStates needs the old set in the node to work out what changed.
    std::vector<AtkStateType> states = window.states;
    if (value)
        states.push_back(ATK_STATE_ACTIVE);
    else
        states.erase(std::remove(states.begin(), states.end(), ATK_STATE_ACTIVE), states.end());
    SetStates(window, std::move(states));
    g_signal_emit_by_name(window.atk, value ? "activate" : "deactivate");
    return true;
}

// Reading clears the flag, so several requests since the last call give a single true.
bool AccessibleTree::TakeQueuedInput() {
    bool queued = queuedInput;
    queuedInput = false;
    return queued;
}

// Node rectangles are in logical units relative to the window; the result is in pixels, relative
// to the screen, window or parent as asked. Without a geometry callback the scale is 1 and the
// origin zero.
AtkRectangle AccessibleTree::Extents(const AccessibleNode& node, AtkCoordType coordinates) const {
    Geometry g = geometry ? geometry() : Geometry{};
    Rect r;
    switch (node.kind) {
    case AccessibleKind::application:
    case AccessibleKind::window: {
        Vec2 size = engine.GetScene().ScreenSize();
        r = {0, 0, size.x, size.y};
        break;
    }
    case AccessibleKind::announcer: break;
    case AccessibleKind::tabList:
    case AccessibleKind::semantic: r = node.rect; break;
    }
    // Position and size are rounded separately: at scale 1.5, x 10 becomes 15 and width 25 becomes
    // 38.
    auto px = [&g](float v) { return static_cast<gint>(std::lround(v * g.scale)); };
    AtkRectangle out{px(r.x), px(r.y), px(r.width), px(r.height)};
    if (coordinates == ATK_XY_SCREEN) {
        // The origin is already in pixels, so it is added after scaling.
        out.x += static_cast<gint>(std::lround(g.origin.x));
        out.y += static_cast<gint>(std::lround(g.origin.y));
    } else if (coordinates == ATK_XY_PARENT && node.parent && node.parent->kind != AccessibleKind::application) {
        // Both rectangles are taken in window pixels and subtracted: a child at 120 in a parent at
        // 100 gives 20. Asking in window coordinates also ends the recursion after one step.
        AtkRectangle parent = Extents(*node.parent, ATK_XY_WINDOW);
        out.x -= parent.x;
        out.y -= parent.y;
    }
    return out;
}

// True means the activation was queued, not that it has run. Fixed nodes, tab lists and nodes
// whose scene object is gone return false.
bool AccessibleTree::Activate(AccessibleNode& node) {
    SceneObject* object = node.kind == AccessibleKind::semantic ? node.object.Get() : nullptr;
    // Enter never reaches a disabled target: the focus passes it by.
    if (!object || !Has(node.states, ATK_STATE_ENABLED)) return false;
    engine.QueueActivate(*object);
    queuedInput = true;
    return true;
}

bool AccessibleTree::SetValue(AccessibleNode& node, double value) {
    SceneObject* object = node.kind == AccessibleKind::semantic ? node.object.Get() : nullptr;
    // A value can be set only where the node has a range; NaN and infinities are refused before
    // the conversion to float.
    if (!object || !node.range || !Has(node.states, ATK_STATE_ENABLED) || !std::isfinite(value)) return false;
    engine.QueueSetValue(*object, static_cast<float>(value));
    queuedInput = true;
    return true;
}

bool AccessibleTree::Focus(AccessibleNode& node) {
    SceneObject* object = node.kind == AccessibleKind::semantic ? node.object.Get() : nullptr;
    // Uses the role and states stored at the last refresh.
    if (!object || !IsFocusableRole(node.role) || !Has(node.states, ATK_STATE_FOCUSABLE)) return false;
    engine.QueueFocus(*object);
    queuedInput = true;
    return true;
}
