// The GObject side of the bridge: AtkObject subclasses that read an AccessibleNode. Four
// types, by the interfaces they carry: plain (component), actionable (component and the
// "click" action), valued (those and a value) and the window (component and AtkWindow).

#include <algorithm>

#include "shell/accessibility/AccessibleNode.h"

namespace {

struct CollegeAccessible {
    AtkObject parent;
    AccessibleNode* node;
    AccessibleHost* host;
};
struct CollegeAccessibleClass {
    AtkObjectClass parent_class;
};

}

extern "C" {
GType college_accessible_get_type();
GType college_action_accessible_get_type();
GType college_value_accessible_get_type();
GType college_window_accessible_get_type();
}

namespace {

CollegeAccessible* Self(gpointer object) { return reinterpret_cast<CollegeAccessible*>(object); }

AccessibleNode* Node(gpointer object) {
    CollegeAccessible* self = Self(object);
    return self ? self->node : nullptr;
}

// AtkObject

gint GetNChildren(AtkObject* object) {
    CollegeAccessible* self = Self(object);
    if (!self->node) return 0;
    if (self->node->kind == AccessibleKind::window) self->host->EnsureBuilt();
    return static_cast<gint>(self->node->children.size());
}

AtkObject* RefChild(AtkObject* object, gint index) {
    CollegeAccessible* self = Self(object);
    if (!self->node || index < 0) return nullptr;
    if (self->node->kind == AccessibleKind::window) self->host->EnsureBuilt();
    if (static_cast<std::size_t>(index) >= self->node->children.size()) return nullptr;
    return ATK_OBJECT(g_object_ref(self->node->children[static_cast<std::size_t>(index)]->atk));
}

gint GetIndexInParent(AtkObject* object) {
    AccessibleNode* node = Node(object);
    if (!node || !node->parent) return -1;
    const auto& siblings = node->parent->children;
    auto it = std::find(siblings.begin(), siblings.end(), node);
    return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

AtkStateSet* RefStateSet(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    CollegeAccessible* self = Self(object);
    if (!self->node) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (AtkStateType s : self->node->states) atk_state_set_add_state(set, s);
    if (self->host->IsFocused(*self->node)) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    return set;
}

AtkAttributeSet* GetAttributes(AtkObject* object) {
    AccessibleNode* node = Node(object);
    AtkAttributeSet* set = nullptr;
    auto add = [&set](const char* name, const char* value) {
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

const gchar* GetObjectLocale(AtkObject*) { return "ar"; }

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
    AtkRectangle r{-1, -1, -1, -1};
    if (self->node) r = self->host->Extents(*self->node, coordinates);
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (width) *width = r.width;
    if (height) *height = r.height;
}

gboolean GrabFocus(AtkComponent* component) {
    CollegeAccessible* self = Self(component);
    return self->node && self->host->Focus(*self->node);
}

AtkLayer GetLayer(AtkComponent* component) {
    AccessibleNode* node = Node(component);
    return node && node->kind == AccessibleKind::window ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

bool Contains(const AtkRectangle& r, gint x, gint y) {
    return r.width > 0 && r.height > 0 && x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// The deepest shown object under the point; later children are drawn over earlier ones.
AtkObject* RefAccessibleAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coordinates) {
    CollegeAccessible* self = Self(component);
    if (!self->node) return nullptr;
    if (self->node->kind == AccessibleKind::window) self->host->EnsureBuilt();
    const AccessibleNode* at = nullptr;
    const std::vector<AccessibleNode*>* level = &self->node->children;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (auto it = level->rbegin(); it != level->rend(); ++it) {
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

gboolean DoAction(AtkAction* action, gint index) {
    CollegeAccessible* self = Self(action);
    return index == 0 && self->node && self->host->Activate(*self->node);
}
gint GetNActions(AtkAction*) { return 1; }
const gchar* GetActionName(AtkAction*, gint index) { return index == 0 ? clickAction : nullptr; }
const gchar* GetActionDescription(AtkAction*, gint index) { return index == 0 ? "" : nullptr; }

void ActionInit(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = DoAction;
    action->get_n_actions = GetNActions;
    action->get_name = GetActionName;
    action->get_description = GetActionDescription;
}

// AtkValue: a seek bar's or rating bar's value. No range is given: the scene states none.

void GetValueAndText(AtkValue* value, gdouble* current, gchar** text) {
    AccessibleNode* node = Node(value);
    if (current) *current = node && node->value ? *node->value : 0;
    if (text) *text = nullptr;
}
void GetCurrentValue(AtkValue* value, GValue* out) {
    AccessibleNode* node = Node(value);
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, node && node->value ? *node->value : 0);
}
AtkRange* GetRange(AtkValue*) { return nullptr; }

void ValueInit(gpointer iface, gpointer) {
    auto* value = static_cast<AtkValueIface*>(iface);
    value->get_value_and_text = GetValueAndText;
    value->get_current_value = GetCurrentValue;
    value->get_range = GetRange;
}

void NoInit(gpointer, gpointer) {}
void InstanceInit(GTypeInstance*, gpointer) {}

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
    static GType type = RegisterType(ATK_TYPE_OBJECT, "CollegeAccessible", sizeof(CollegeAccessibleClass), ClassInit,
                                     {{ATK_TYPE_COMPONENT, ComponentInit}});
    return type;
}
GType college_action_accessible_get_type() {
    static GType type = RegisterType(college_accessible_get_type(), "CollegeActionAccessible",
                                     sizeof(CollegeAccessibleClass), nullptr, {{ATK_TYPE_ACTION, ActionInit}});
    return type;
}
GType college_value_accessible_get_type() {
    static GType type = RegisterType(college_action_accessible_get_type(), "CollegeValueAccessible",
                                     sizeof(CollegeAccessibleClass), nullptr, {{ATK_TYPE_VALUE, ValueInit}});
    return type;
}
GType college_window_accessible_get_type() {
    static GType type = RegisterType(college_accessible_get_type(), "CollegeWindowAccessible",
                                     sizeof(CollegeAccessibleClass), nullptr, {{ATK_TYPE_WINDOW, NoInit}});
    return type;
}
}

AtkObject* NewAccessibleObject(AccessibleNode& node, AccessibleHost& host) {
    GType type = college_accessible_get_type();
    switch (node.shape) {
    case AccessibleShape::plain: break;
    case AccessibleShape::actionable: type = college_action_accessible_get_type(); break;
    case AccessibleShape::valued: type = college_value_accessible_get_type(); break;
    case AccessibleShape::window: type = college_window_accessible_get_type(); break;
    }
    auto* object = static_cast<CollegeAccessible*>(g_object_new(type, nullptr));
    object->node = &node;
    object->host = &host;
    atk_object_initialize(ATK_OBJECT(object), nullptr);
    return ATK_OBJECT(object);
}

void DetachAccessibleObject(AtkObject* object) {
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, college_accessible_get_type())) return;
    Self(object)->node = nullptr;
    Self(object)->host = nullptr;
}

AccessibleNode* NodeOfAccessibleObject(AtkObject* object) {
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, college_accessible_get_type())) return nullptr;
    return Self(object)->node;
}
