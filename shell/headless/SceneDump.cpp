/*
 * Turns a live scene into ordered JSON, so keys come out in the order they are set here. WriteFile
 * calls Describe, which walks the root objects through DescribeObject and adds the tree of roles
 * and labels from BuildSemanticTree. DescribeObject recurses through the children and uses
 * dynamic_cast to find what each component can show. Nothing is cached between calls and the scene
 * is taken as const, so rectangles are whatever the last layout left; a caller wanting current
 * ones updates the layout first.
 */
#include "shell/headless/SceneDump.h"

#include <cmath>
#include <cxxabi.h>
#include <fstream>
#include <memory>
#include <typeinfo>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/SemanticTree.h"
#include "engine/Semantics.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextureImage.h"

namespace {

// Keeps three decimals, which hides float noise and makes two dumps comparable: 0.1f widened to
// double is about 0.100000001, and 100.000001 rounds to 100, giving 0.1.
double Round(double v) { return std::round(v * 1000) / 1000; }

nlohmann::ordered_json ColorJson(Color c) { return {Round(c.r), Round(c.g), Round(c.b), Round(c.a)}; }

nlohmann::ordered_json RectJson(const Rect& r) { return {Round(r.x), Round(r.y), Round(r.width), Round(r.height)}; }

// Gets the dynamic type's readable name from the C++ ABI demangler, falling back to the mangled
// name if that fails. A name containing '<' keeps its namespaces, because the last "::" could lie
// inside a template argument and cutting there would leave a broken tail.
std::string ComponentName(const Component& c) {
    const char* mangled = typeid(c).name();
    int status = 0;
    // The demangler allocates its result with malloc, so the pointer has to release it with
    // std::free, not delete.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // Without namespaces: "ClickCounter", not "(anonymous namespace)::ClickCounter".
    if (name.find('<') == std::string::npos)
        if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

const char* AlignName(TextAlign a) {
    switch (a) {
    case TextAlign::start: return "start";
    case TextAlign::center: return "center";
    case TextAlign::end: return "end";
    }
    // Reached only for a value outside the enumerators listed above.
    return "?";
}

void DescribeText(const Text& text, nlohmann::ordered_json& out) {
    nlohmann::ordered_json t;
    t["text"] = text.GetText();
    t["rightToLeft"] = text.IsRightToLeft();
    t["color"] = ColorJson(text.GetColor());
    t["fontSize"] = Round(text.FontSize());
    t["bold"] = text.Bold();
    t["align"] = AlignName(text.Align());
    out["text"] = t;
}

// Lists the names of the flags that are set, in this fixed order; a node with none gets an empty
// array, so the key is present either way.
nlohmann::ordered_json StateJson(const SemanticState& state) {
    nlohmann::ordered_json s = nlohmann::ordered_json::array();
    if (state.selected) s.push_back("selected");
    if (state.disabled) s.push_back("disabled");
    if (state.checked) s.push_back("checked");
    if (state.expanded) s.push_back("expanded");
    if (state.busy) s.push_back("busy");
    if (state.modal) s.push_back("modal");
    return s;
}

nlohmann::ordered_json SemanticJson(const SemanticNode& node) {
    nlohmann::ordered_json n;
    n["name"] = node.name;
    n["role"] = SemanticRoleName(node.role);
    n["label"] = node.label;
    n["state"] = StateJson(node.state);
    // Left out when the node has no value, which keeps that case distinct from a value of 0.
    if (node.value) n["value"] = Round(*node.value);
    n["rect"] = RectJson(node.rect);
    if (!node.children.empty()) {
        nlohmann::ordered_json children = nlohmann::ordered_json::array();
        for (const SemanticNode& child : node.children) children.push_back(SemanticJson(child));
        n["children"] = children;
    }
    return n;
}

}  // namespace

nlohmann::ordered_json SceneDump::DescribeSemantics(const Scene& scene) {
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (const SemanticNode& node : BuildSemanticTree(scene)) nodes.push_back(SemanticJson(node));
    return nodes;
}

// Describes one object and, by recursion, everything below it. Optional facts such as the tag and
// "clips" are written only when they apply. Component details go under one key per kind, so with
// two components of the same kind the later one's details remain, while "components" still names
// both.
nlohmann::ordered_json SceneDump::DescribeObject(const SceneObject& object) {
    nlohmann::ordered_json o;
    o["name"] = object.Name();
    if (!object.Tag().empty()) o["tag"] = object.Tag();
    o["active"] = object.ActiveSelf();
    o["visible"] = object.ActiveInHierarchy();
    o["rect"] = RectJson(object.Rect().WorldRect());
    if (object.ClipsChildren()) o["clips"] = true;

    nlohmann::ordered_json components = nlohmann::ordered_json::array();
    for (const auto& c : object.Components()) {
        components.push_back(ComponentName(*c));
        if (!c->IsEnabled()) components.back() = ComponentName(*c) + " (disabled)";
        // A TextInput is also a Text, so it must be tested first; after the Text branch it would
        // be taken for plain text and lose its "input" entry.
        if (auto* input = dynamic_cast<const TextInput*>(c.get())) {
            DescribeText(*input, o);
            o["input"] = {{"placeholder", input->Placeholder()}, {"focused", input->IsFocused()}};
        } else if (auto* text = dynamic_cast<const Text*>(c.get())) {
            DescribeText(*text, o);
        } else if (auto* image = dynamic_cast<const Image*>(c.get())) {
            nlohmann::ordered_json i;
            i["sprite"] = image->Sprite();
            i["color"] = ColorJson(image->GetColor());
            if (image->IsFilled()) i["fill"] = Round(image->FillAmount());
            i["raycast"] = image->RaycastTarget();
            o["image"] = i;
        } else if (auto* texture = dynamic_cast<const TextureImage*>(c.get())) {
            nlohmann::ordered_json t;
            t["color"] = ColorJson(texture->GetColor());
            // An image still without a texture gets null here, while a loaded one gets its width
            // and height in pixels.
            if (const auto& tex = texture->GetTexture())
                t["texture"] = {tex->width, tex->height};
            else
                t["texture"] = nullptr;
            o["textureImage"] = t;
        } else if (auto* dropdown = dynamic_cast<const Dropdown*>(c.get())) {
            nlohmann::ordered_json d;
            nlohmann::ordered_json options = nlohmann::ordered_json::array();
            for (const auto& option : dropdown->Options()) options.push_back(option.text);
            d["options"] = options;
            d["value"] = dropdown->Value();
            // The index in "value" may match no option; "selected" is then null instead of a text.
            if (const DropdownOption* selected = dropdown->SelectedOption())
                d["selected"] = selected->text;
            else
                d["selected"] = nullptr;
            d["expanded"] = dropdown->IsExpanded();
            o["dropdown"] = d;
        } else if (auto* semantics = dynamic_cast<const Semantics*>(c.get())) {
            nlohmann::ordered_json s;
            s["role"] = SemanticRoleName(semantics->role);
            s["label"] = semantics->Label();
            s["state"] = StateJson(semantics->State());
            if (auto value = semantics->Value()) s["value"] = Round(*value);
            if (semantics->live) s["live"] = true;
            o["semantics"] = s;
        } else if (auto* scroll = dynamic_cast<const ScrollView*>(c.get())) {
            Vec2 offset = scroll->Offset();
            o["scroll"] = {{"horizontal", scroll->horizontal}, {"vertical", scroll->vertical},
                           {"offset", {Round(offset.x), Round(offset.y)}}};
        }
    }
    o["components"] = components;

    nlohmann::ordered_json children = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < object.ChildCount(); ++i) {
        const SceneObject& child = object.Child(i);
        // An object waiting to be destroyed still hangs in the tree until then; skipping it leaves
        // out its whole subtree too.
        if (!child.IsPendingDestroy()) children.push_back(DescribeObject(child));
    }
    o["children"] = children;
    return o;
}

nlohmann::ordered_json SceneDump::Describe(const Scene& scene) {
    nlohmann::ordered_json out;
    Vec2 size = scene.ScreenSize();
    out["screen"] = {Round(size.x), Round(size.y)};
    nlohmann::ordered_json roots = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < scene.RootCount(); ++i) {
        const SceneObject& root = scene.Root(i);
        if (!root.IsPendingDestroy()) roots.push_back(DescribeObject(root));
    }
    out["objects"] = roots;
    out["semantics"] = DescribeSemantics(scene);
    // The key is missing when the scene has no engine or nothing holds the focus, so readers must
    // not count on it.
    if (const Engine* engine = scene.GetEngine())
        if (const SceneObject* focused = engine->Keyboard().Focused()) out["keyboardFocus"] = focused->Name();
    return out;
}

bool SceneDump::WriteFile(const Scene& scene, const std::string& path, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    // Labels may hold bytes that are not valid UTF-8. The library's default handler throws on
    // those; with replace they become the replacement character and the dump is still written. The
    // indent is one space, and other non-ASCII text stays readable instead of being escaped.
    out << Describe(scene).dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    // Pushes the buffered text out before the stream is tested, so that a write error such as a
    // full disk is reported here and not lost in the destructor.
    out.flush();
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}
