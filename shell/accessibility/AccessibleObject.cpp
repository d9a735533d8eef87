// The GObject side of the bridge: AtkObject subclasses that read an AccessibleNode. Six
// types, by the interfaces they carry: plain (component), actionable (component and the
// "click" action), valued (those and a value), textual (a text field: those and its text),
// selectable (a tab list: component and the selection of its tabs) and the window
// (component and AtkWindow).

#include <algorithm>
#include <string>
#include <vector>

#include "shell/accessibility/AccessibleNode.h"

namespace {

// The AtkObject must stay the first member: GObject treats a pointer to the instance as a pointer
// to its parent type. The node and host are borrowed, set together at creation and cleared
// together on detach, so the functions below test only the node before they use either.
struct CollegeAccessible {
    AtkObject parent;
    AccessibleNode* node;
    AccessibleHost* host;
};
// Adds no slots of its own, so all six types can share this one class size.
struct CollegeAccessibleClass {
    AtkObjectClass parent_class;
};

}

extern "C" {
GType college_accessible_get_type();
GType college_action_accessible_get_type();
GType college_value_accessible_get_type();
GType college_text_accessible_get_type();
GType college_selection_accessible_get_type();
GType college_window_accessible_get_type();
}

namespace {

// An unchecked cast, valid for all six types because they share one instance layout. It also takes
// interface pointers such as AtkAction, since in GObject those are the object's own address.
CollegeAccessible* Self(gpointer object) { return reinterpret_cast<CollegeAccessible*>(object); }

// Gives null for a detached object, and callers turn that into an empty or neutral answer.
AccessibleNode* Node(gpointer object) {
    CollegeAccessible* self = Self(object);
    return self ? self->node : nullptr;
}

// AtkObject

gint GetNChildren(AtkObject* object) {
    CollegeAccessible* self = Self(object);
    if (!self->node) return 0;
    // The window's children may not exist until someone looks for them, so they must be built
    // before the list is read.
    if (self->node->kind == AccessibleKind::window) self->host->EnsureBuilt();
    return static_cast<gint>(self->node->children.size());
}

// The caller gets a reference of its own and must release it. A detached object or an index out of
// range gives null.
AtkObject* RefChild(AtkObject* object, gint index) {
    CollegeAccessible* self = Self(object);
    if (!self->node || index < 0) return nullptr;
    if (self->node->kind == AccessibleKind::window) self->host->EnsureBuilt();
    if (static_cast<std::size_t>(index) >= self->node->children.size()) return nullptr;
    return ATK_OBJECT(g_object_ref(self->node->children[static_cast<std::size_t>(index)]->atk));
}

// Searches the parent's list on each call, so the answer follows the current order: the third
// child gives 2. The root, a detached object and a node missing from that list give -1.
gint GetIndexInParent(AtkObject* object) {
    AccessibleNode* node = Node(object);
    if (!node || !node->parent) return -1;
    const auto& siblings = node->parent->children;
    auto it = std::find(siblings.begin(), siblings.end(), node);
    return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

// Returns a new set that the caller owns. A detached object reports defunct and nothing else.
AtkStateSet* RefStateSet(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    CollegeAccessible* self = Self(object);
    if (!self->node) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (AtkStateType s : self->node->states) atk_state_set_add_state(set, s);
    // The node's stored states leave focus out, so it is asked of the host at the moment of the
    // call.
    if (self->host->IsFocused(*self->node)) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    return set;
}

// Marks live nodes and the announcer as polite live regions, which a screen reader speaks without
// interrupting itself. Others get null, which is the empty attribute set.
AtkAttributeSet* GetAttributes(AtkObject* object) {
    AccessibleNode* node = Node(object);
    AtkAttributeSet* set = nullptr;
    auto add = [&set](const char* name, const char* value) {
        // The caller frees the list with its strings, so each entry and both texts are allocated
        // through GLib, never pointed at literals.
        auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
        attribute->name = g_strdup(name);
        attribute->value = g_strdup(value);
        set = g_slist_prepend(set, attribute);
    };
    if (node && (node->live || node->kind == AccessibleKind::announcer)) {
        add("live", "polite");
        add("container-live", "polite");
    }
    return set;
}

// The language code for Arabic, given for every object, detached ones included.
const gchar* GetObjectLocale(AtkObject*) { return "ar"; }

// Runs for the base type only. Derived types start with a copy of its class, so they inherit these
// overrides and need no class function of their own. Slots not set here keep ATK's defaults.
void ClassInit(gpointer klass, gpointer) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = GetNChildren;
    atk->ref_child = RefChild;
    atk->get_index_in_parent = GetIndexInParent;
    atk->ref_state_set = RefStateSet;
    atk->get_attributes = GetAttributes;
    atk->get_object_locale = GetObjectLocale;
}

// AtkComponent

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coordinates) {
    CollegeAccessible* self = Self(component);
    // The answer for a detached object: -1 in all four places.
    AtkRectangle r{-1, -1, -1, -1};
    if (self->node) r = self->host->Extents(*self->node, coordinates);
    // ATK callers may pass null for a part they do not want.
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (width) *width = r.width;
    if (height) *height = r.height;
}

gboolean GrabFocus(AtkComponent* component) {
    CollegeAccessible* self = Self(component);
    return self->node && self->host->Focus(*self->node);
}

// Detached objects fall into the widget layer.
AtkLayer GetLayer(AtkComponent* component) {
    AccessibleNode* node = Node(component);
    return node && node->kind == AccessibleKind::window ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

// The right and bottom edges are outside: x 10 with width 5 covers 10 to 14, and 15 belongs to the
// neighbour. A rectangle without width or height contains nothing.
bool Contains(const AtkRectangle& r, gint x, gint y) {
    return r.width > 0 && r.height > 0 && x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// The deepest shown object under the point; later children are drawn over earlier ones.
AtkObject* RefAccessibleAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coordinates) {
    CollegeAccessible* self = Self(component);
    if (!self->node) return nullptr;
    if (self->node->kind == AccessibleKind::window) self->host->EnsureBuilt();
    // Goes down one level per turn and remembers the last hit. Null comes back when no child holds
    // the point, even if the object asked does.
    const AccessibleNode* at = nullptr;
    const std::vector<AccessibleNode*>* level = &self->node->children;
    for (bool deeper = true; deeper;) {
        deeper = false;
        // Goes backwards so that the child drawn on top is met first. The first hit is final: its
        // children are searched next, its siblings are not, and a child lying outside its parent's
        // rectangle is not found there.
        for (auto it = level->rbegin(); it != level->rend(); ++it) {
            // The announcer only carries spoken text, so it must not hide what lies under the
            // point.
            if ((*it)->kind == AccessibleKind::announcer) continue;
            if (!Contains(self->host->Extents(**it, coordinates), x, y)) continue;
            at = *it;
            level = &at->children;
            deeper = true;
            break;
        }
    }
    return at ? ATK_OBJECT(g_object_ref(at->atk)) : nullptr;
}

void ComponentInit(gpointer iface, gpointer) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = GetExtents;
    component->grab_focus = GrabFocus;
    component->get_layer = GetLayer;
    component->ref_accessible_at_point = RefAccessibleAtPoint;
}

// AtkAction: "click" does what Enter does on the focused target.

constexpr const char* clickAction = "click";

// Index 0 is the only action. A detached object answers false without reaching the host.
gboolean DoAction(AtkAction* action, gint index) {
    CollegeAccessible* self = Self(action);
    return index == 0 && self->node && self->host->Activate(*self->node);
}
gint GetNActions(AtkAction*) { return 1; }
const gchar* GetActionName(AtkAction*, gint index) { return index == 0 ? clickAction : nullptr; }
// An empty description for the one action, null for an index that does not exist.
const gchar* GetActionDescription(AtkAction*, gint index) { return index == 0 ? "" : nullptr; }

void ActionInit(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = DoAction;
    action->get_n_actions = GetNActions;
    action->get_name = GetActionName;
    action->get_description = GetActionDescription;
}

// AtkValue: a seek bar's or rating bar's value; a range, a step and setting it only for
// one the user can set.

void GetValueAndText(AtkValue* value, gdouble* current, gchar** text) {
    // A node without a value reads as 0. The text stays null, so the reader has only the number to
    // speak.
    AccessibleNode* node = Node(value);
    if (current) *current = node && node->value ? *node->value : 0;
    if (text) *text = nullptr;
}
void GetCurrentValue(AtkValue* value, GValue* out) {
    AccessibleNode* node = Node(value);
    // g_value_init needs an unset GValue, so the caller must pass one filled with zeros.
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, node && node->value ? *node->value : 0);
}
// The caller owns and frees the range. Null means the value cannot be set by the user.
AtkRange* GetRange(AtkValue* value) {
    AccessibleNode* node = Node(value);
    return node && node->range ? atk_range_new(node->range->minimum, node->range->maximum, nullptr) : nullptr;
}
gdouble GetIncrement(AtkValue* value) {
    AccessibleNode* node = Node(value);
    return node && node->range ? node->range->step : 0;
}
// The interface has no return value here, so the host's answer is dropped. SetCurrentValue below
// passes it on.
void SetValue(AtkValue* value, gdouble wanted) {
    CollegeAccessible* self = Self(value);
    if (self->node) self->host->SetValue(*self->node, wanted);
}
// The older calls, which some bridges still make.
void GetMinimum(AtkValue* value, GValue* out) {
    AccessibleNode* node = Node(value);
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, node && node->range ? node->range->minimum : 0);
}
void GetMaximum(AtkValue* value, GValue* out) {
    AccessibleNode* node = Node(value);
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, node && node->range ? node->range->maximum : 0);
}
void GetMinimumIncrement(AtkValue* value, GValue* out) {
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, GetIncrement(value));
}
// Takes only a GValue that holds a double. Another number type is refused, not converted.
gboolean SetCurrentValue(AtkValue* value, const GValue* wanted) {
    CollegeAccessible* self = Self(value);
    if (!self->node || !G_VALUE_HOLDS_DOUBLE(wanted)) return FALSE;
    return self->host->SetValue(*self->node, g_value_get_double(wanted));
}

void ValueInit(gpointer iface, gpointer) {
    auto* value = static_cast<AtkValueIface*>(iface);
    value->get_value_and_text = GetValueAndText;
    value->get_current_value = GetCurrentValue;
    value->get_range = GetRange;
    value->get_increment = GetIncrement;
    value->set_value = SetValue;
    // The slots below are deprecated in ATK, and the macros keep the compiler quiet about them.
    // They read the same node fields as the newer ones, so both ways of asking agree.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    value->get_minimum_value = GetMinimum;
    value->get_maximum_value = GetMaximum;
    value->get_minimum_increment = GetMinimumIncrement;
    value->set_current_value = SetCurrentValue;
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// AtkText: a text field's one line. Offsets count characters; the caret is at the end,
// where typing goes.

std::u32string Characters(AtkText* text) {
    // Turns the UTF-8 text into one element per character, so offsets can index it directly: "aé"
    // is three bytes but two elements. A detached object gives an empty string.
    AccessibleNode* node = Node(text);
    if (!node) return {};
    glong n = 0;
    gunichar* chars = g_utf8_to_ucs4_fast(node->text.c_str(), -1, &n);
    std::u32string out(reinterpret_cast<char32_t*>(chars), static_cast<std::size_t>(n));
    // GLib allocated the array, so it must be freed with g_free once copied.
    g_free(chars);
    return out;
}

// Copies the characters from start up to, not including, end into a new UTF-8 string that the
// caller frees. A negative or too large end means the end of the text, and start is then held
// between 0 and end. For "hello", 1 to -1 gives "ello", and 4 to 2 gives an empty string.
gchar* Slice(const std::u32string& chars, gint start, gint end) {
    const gint n = static_cast<gint>(chars.size());
    if (end < 0 || end > n) end = n;
    start = std::clamp(start, 0, end);
    return g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(chars.data()) + start, end - start, nullptr, nullptr, nullptr);
}

gchar* GetText(AtkText* text, gint start, gint end) { return Slice(Characters(text), start, end); }
gint GetCharacterCount(AtkText* text) { return static_cast<gint>(Characters(text).size()); }
gint GetCaretOffset(AtkText* text) { return GetCharacterCount(text); }
// Gives 0 for an offset outside the text, the end position included.
gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
    std::u32string chars = Characters(text);
    return offset >= 0 && static_cast<std::size_t>(offset) < chars.size() ? chars[static_cast<std::size_t>(offset)] : 0;
}

// The character, the word (a run of non-spaces) or the whole line at the offset.
gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
    std::u32string chars = Characters(text);
    const gint n = static_cast<gint>(chars.size());
    // The whole line is the default, so it also answers for granularities not named below, such as
    // a sentence.
    gint from = 0, to = n;
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        // At the end of the text both offsets become n and the slice is empty.
        from = std::clamp(offset, 0, n);
        to = std::min(from + 1, n);
    } else if (granularity == ATK_TEXT_GRANULARITY_WORD) {
        // Goes back to the start of the word, then forward over the word and the spaces behind it.
        // In "ab cd", offset 1 gives 0 to 3, "ab ". Offset 2, the space, gives the same, since the
        // character before it belongs to the word. Offset 4 gives 3 to 5, "cd".
        auto space = [&chars](gint i) { return g_unichar_isspace(chars[static_cast<std::size_t>(i)]); };
        from = std::clamp(offset, 0, n);
        while (from > 0 && !space(from - 1)) --from;
        to = from;
        while (to < n && !space(to)) ++to;
        while (to < n && space(to)) ++to;
    }
    if (start) *start = from;
    if (end) *end = to;
    return Slice(chars, from, to);
}

// Maps the older boundary kinds onto the granularities above. Word start and word end get the same
// answer, and kinds other than character and word give the whole line.
gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    AtkTextGranularity granularity = ATK_TEXT_GRANULARITY_LINE;
    if (boundary == ATK_TEXT_BOUNDARY_CHAR) granularity = ATK_TEXT_GRANULARITY_CHAR;
    if (boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END)
        granularity = ATK_TEXT_GRANULARITY_WORD;
    return GetStringAtOffset(text, offset, granularity, start, end);
}

void TextInit(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = GetText;
    text->get_character_count = GetCharacterCount;
    text->get_caret_offset = GetCaretOffset;
    text->get_character_at_offset = GetCharacterAtOffset;
    text->get_string_at_offset = GetStringAtOffset;
    text->get_text_at_offset = GetTextAtOffset;
}

// AtkSelection: the selected tab of a tab list. Selecting a tab clicks it, as a tap does.

std::vector<AccessibleNode*> SelectedChildren(AtkSelection* selection) {
    // Collected anew on each call from the states last reported, in the order of the children. The
    // pointers are borrowed from the tree.
    std::vector<AccessibleNode*> out;
    if (AccessibleNode* node = Node(selection))
        for (AccessibleNode* child : node->children)
            if (std::find(child->states.begin(), child->states.end(), ATK_STATE_SELECTED) != child->states.end())
                out.push_back(child);
    return out;
}
gint GetSelectionCount(AtkSelection* selection) { return static_cast<gint>(SelectedChildren(selection).size()); }
// The index counts selected tabs, not all tabs: with only the third of four tabs selected, index 0
// returns that third tab. The caller releases the reference.
AtkObject* RefSelection(AtkSelection* selection, gint index) {
    std::vector<AccessibleNode*> selected = SelectedChildren(selection);
    if (index < 0 || static_cast<std::size_t>(index) >= selected.size()) return nullptr;
    return ATK_OBJECT(g_object_ref(selected[static_cast<std::size_t>(index)]->atk));
}
// Here the index counts all children, unlike in RefSelection.
gboolean IsChildSelected(AtkSelection* selection, gint index) {
    AccessibleNode* node = Node(selection);
    if (!node || index < 0 || static_cast<std::size_t>(index) >= node->children.size()) return FALSE;
    std::vector<AccessibleNode*> selected = SelectedChildren(selection);
    return std::find(selected.begin(), selected.end(), node->children[static_cast<std::size_t>(index)]) != selected.end();
}
// The index counts all children. The stored states are not touched here, so the selection reads as
// before until the tree refreshes the nodes.
gboolean AddSelection(AtkSelection* selection, gint index) {
    CollegeAccessible* self = Self(selection);
    if (!self->node || index < 0 || static_cast<std::size_t>(index) >= self->node->children.size()) return FALSE;
    return self->host->Activate(*self->node->children[static_cast<std::size_t>(index)]);
}

void SelectionInit(gpointer iface, gpointer) {
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->get_selection_count = GetSelectionCount;
    selection->ref_selection = RefSelection;
    selection->is_child_selected = IsChildSelected;
    selection->add_selection = AddSelection;
}

// AtkWindow only adds signals and has no functions to fill in, but the type must still declare the
// interface.
void NoInit(gpointer, gpointer) {}
// Nothing to do, as GObject hands out instances filled with zeros: node and host are null until
// NewAccessibleObject sets them.
void InstanceInit(GTypeInstance*, gpointer) {}

// Registers one type and adds its interfaces at once, before an object of it can exist. GLib
// copies both info structures, so they may live on the stack. The instance size is the same for
// all types, which is what makes the cast in Self valid.
GType RegisterType(GType parent, const char* name, std::size_t classSize, GClassInitFunc classInit,
                   std::initializer_list<std::pair<GType, GInterfaceInitFunc>> interfaces) {
    GTypeInfo info{};
    info.class_size = static_cast<guint16>(classSize);
    info.class_init = classInit;
    info.instance_size = sizeof(CollegeAccessible);
    info.instance_init = InstanceInit;
    GType type = g_type_register_static(parent, name, &info, GTypeFlags(0));
    for (const auto& [interface, init] : interfaces) {
        GInterfaceInfo given{init, nullptr, nullptr};
        g_type_add_interface_static(type, interface, &given);
    }
    return type;
}

}

extern "C" {

GType college_accessible_get_type() {
    // The static makes the registration happen once, on first use. GLib refuses a second type with
    // the same name.
    static GType type = RegisterType(ATK_TYPE_OBJECT, "CollegeAccessible", sizeof(CollegeAccessibleClass), ClassInit,
                                     {{ATK_TYPE_COMPONENT, ComponentInit}});
    return type;
}
GType college_action_accessible_get_type() {
    // Asking for the parent type registers it first if needed. The component interface and the
    // overrides from ClassInit are inherited.
    static GType type = RegisterType(college_accessible_get_type(), "CollegeActionAccessible",
                                     sizeof(CollegeAccessibleClass), nullptr, {{ATK_TYPE_ACTION, ActionInit}});
    return type;
}
GType college_value_accessible_get_type() {
    // Derived from the action type, so a valued object can be clicked too.
    static GType type = RegisterType(college_action_accessible_get_type(), "CollegeValueAccessible",
                                     sizeof(CollegeAccessibleClass), nullptr, {{ATK_TYPE_VALUE, ValueInit}});
    return type;
}
GType college_text_accessible_get_type() {
    // Also derived from the action type, which gives a text field its click.
    static GType type = RegisterType(college_action_accessible_get_type(), "CollegeTextAccessible",
                                     sizeof(CollegeAccessibleClass), nullptr, {{ATK_TYPE_TEXT, TextInit}});
    return type;
}
GType college_selection_accessible_get_type() {
    // Derived from the plain type: the tab list itself has no click, and its tabs are activated
    // through AddSelection.
    static GType type = RegisterType(college_accessible_get_type(), "CollegeSelectionAccessible",
                                     sizeof(CollegeAccessibleClass), nullptr, {{ATK_TYPE_SELECTION, SelectionInit}});
    return type;
}
GType college_window_accessible_get_type() {
    static GType type = RegisterType(college_accessible_get_type(), "CollegeWindowAccessible",
                                     sizeof(CollegeAccessibleClass), nullptr, {{ATK_TYPE_WINDOW, NoInit}});
    return type;
}
}

// The shape is read only here and decides the type for the object's whole life. The caller owns
// the returned reference and has to store it in the node, which this function does not do.
AtkObject* NewAccessibleObject(AccessibleNode& node, AccessibleHost& host) {
    GType type = college_accessible_get_type();
    switch (node.shape) {
    case AccessibleShape::plain: break;
    case AccessibleShape::actionable: type = college_action_accessible_get_type(); break;
    case AccessibleShape::valued: type = college_value_accessible_get_type(); break;
    case AccessibleShape::textual: type = college_text_accessible_get_type(); break;
    case AccessibleShape::selectable: type = college_selection_accessible_get_type(); break;
    case AccessibleShape::window: type = college_window_accessible_get_type(); break;
    }
    auto* object = static_cast<CollegeAccessible*>(g_object_new(type, nullptr));
    // Both pointers are set before ATK initializes the object, so whatever is called from there
    // finds the node in place.
    object->node = &node;
    object->host = &host;
    atk_object_initialize(ATK_OBJECT(object), nullptr);
    return ATK_OBJECT(object);
}

// Call this before the node or host is destroyed. A screen reader may hold references long after
// the tree has dropped its own, and the object would then read freed memory.
void DetachAccessibleObject(AtkObject* object) {
    // The check against the base type accepts all six types. Null and objects of other types are
    // left alone.
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, college_accessible_get_type())) return;
    Self(object)->node = nullptr;
    Self(object)->host = nullptr;
}

// The type check comes before the cast because a foreign object has no node field to read. A
// detached object gives null as well.
AccessibleNode* NodeOfAccessibleObject(AtkObject* object) {
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, college_accessible_get_type())) return nullptr;
    return Self(object)->node;
}
