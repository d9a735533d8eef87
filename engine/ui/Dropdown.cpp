/*
 * Keeps a list of options with the index of the selected one, and builds the open list from
 * scratch each time it is shown. Show creates a blocker object holding a scrolling panel with one
 * row per option; a row's tap goes through SetValue and then Hide, which destroys the blocker and
 * the list with it. Whether the list is open is read from the list reference alone.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/Semantics.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"

namespace {
// Calls back on a tap; the open list's rows and its blocker use it.
class TapAction : public Component, public IPointerClickHandler {
public:
    explicit TapAction(std::function<void()> action) : action(std::move(action)) {}
    void OnPointerClick(PointerEventData&) override {
        if (action) action();
    }

private:
    std::function<void()> action;
};
}

void Dropdown::ClearOptions() {
    options.clear();
    value = 0;
    Changed();
}

void Dropdown::AddOptions(const std::vector<DropdownOption>& more) {
    options.insert(options.end(), more.begin(), more.end());
    value = Clamp(value);
    Changed();
}

// With no options the upper bound would be -1, below the lower one, which std::clamp does not
// allow. With three options, 7 becomes 2 and -1 becomes 0.
int Dropdown::Clamp(int index) const {
    if (options.empty()) return 0;
    return std::clamp(index, 0, static_cast<int>(options.size()) - 1);
}

// The clamped index is compared, so with three options and the last selected, SetValue(9) does
// nothing. The value is stored before the event, so handlers already read the new one.
void Dropdown::SetValue(int index) {
    int clamped = Clamp(index);
    if (clamped == value) return;
    value = clamped;
    Changed();
    onValueChanged.Invoke(value);
}

void Dropdown::SetValueWithoutNotify(int index) {
    value = Clamp(index);
    Changed();
}

// Points into the options vector: adding or clearing options can invalidate it.
const DropdownOption* Dropdown::SelectedOption() const {
    if (options.empty()) return nullptr;
    return &options[static_cast<std::size_t>(value)];
}

void Dropdown::OnPointerClick(PointerEventData&) {
    if (IsExpanded())
        Hide();
    else
        Show();
}

void Dropdown::Show() {
    if (IsExpanded() || options.empty()) return;
    Scene& scene = GetScene();
    Vec2 screen = scene.ScreenSize();

    // The blocker is not a child of the dropdown, so it does not go away with it: Hide has to
    // destroy it. Its callbacks hold a plain pointer to this dropdown and must not outlive it.
    SceneObject& shade = scene.CreateObject("DropdownBlocker");
    shade.Rect().Stretch();
    auto& shadeImage = shade.AddComponent<Image>();
    shadeImage.SetColor({0, 0, 0, 0.25f});
    shade.AddComponent<TapAction>([this] { Hide(); });
    // While open, the list is the top panel: keyboard focus stays among its options.
    Semantics& listSemantics = shade.AddComponent<Semantics>();
    listSemantics.role = SemanticRole::panel;
    if (const Semantics* own = GetComponent<Semantics>()) listSemantics.label = own->Label();
    listSemantics.dismiss = [this] { Hide(); };
    blocker.Reset(&shade);

    Rect anchor = Object().Rect().WorldRect();
    int rows = std::min<int>(visibleRows, static_cast<int>(options.size()));
    float height = rows * itemHeight;
    float top = anchor.y + anchor.height;
    // Opens above the field when there is no room below. On a screen 800 high, a field at 700 that
    // is 40 high with six rows of 40 would end at 980, so the list starts at 460. It never starts
    // above 0.
    if (top + height > screen.y) top = std::max(0.f, anchor.y - height);

    SceneObject& panel = shade.CreateChild("DropdownList");
    panel.Rect().SetFrame(anchor.x, top, anchor.width, height);
    auto& panelImage = panel.AddComponent<Image>();
    panelImage.SetColor({1, 1, 1, 1});
    panelImage.SetShape(ImageShape::roundedRectangle, 8);
    panel.SetClipsChildren(true);
    auto& scroll = panel.AddComponent<ScrollView>();
    scroll.horizontal = false;
    scroll.vertical = true;

    SceneObject& content = panel.CreateChild("Content");
    // The content is as tall as all the rows: ten options of 40 make 400 inside a panel of 240,
    // and the rest scrolls.
    content.Rect().StretchWidth(0, options.size() * itemHeight);
    auto& layout = content.AddComponent<LayoutGroup>();
    layout.direction = LayoutDirection::vertical;
    layout.fitContent = true;
    layout.controlChildWidth = true;
    scroll.content.Reset(&content);

    for (std::size_t i = 0; i < options.size(); ++i) {
        SceneObject& row = content.CreateChild("DropdownItem");
        row.Rect().SetFrame(0, 0, anchor.width, itemHeight);
        auto& rowImage = row.AddComponent<Image>();
        rowImage.SetColor(static_cast<int>(i) == value ? Color{0.9f, 0.94f, 1, 1} : Color{1, 1, 1, 1});
        int index = static_cast<int>(i);
        // The change handlers run before the list closes. A tap on the option already selected
        // fires no event and only closes the list.
        row.AddComponent<TapAction>([this, index] {
            SetValue(index);
            Hide();
        });
        Semantics& rowSemantics = row.AddComponent<Semantics>();
        rowSemantics.role = SemanticRole::listItem;
        rowSemantics.label = options[i].Spoken();
        rowSemantics.state.selected = index == value;
        if (!options[i].sprite.empty()) {
            SceneObject& flag = row.CreateChild("ItemImage");
            flag.Rect().SetAnchors({1, 0.5f}, {1, 0.5f});
            flag.Rect().SetPivot({1, 0.5f});
            flag.Rect().SetAnchoredPosition({-8, 0});
            flag.Rect().SetSizeDelta({28, 20});
            auto& img = flag.AddComponent<Image>();
            img.SetSprite(options[i].sprite);
            img.SetRaycastTarget(false);
        }
        SceneObject& label = row.CreateChild("ItemLabel");
        // The 44 clears the picture: its 8 margin, its width of 28 and another 8 between.
        label.Rect().Stretch(8, 0, options[i].sprite.empty() ? 8 : 44, 0);
        auto& text = label.AddComponent<Text>();
        text.SetText(options[i].text);
        text.SetRightToLeft(true);
        text.SetColor({0.13f, 0.13f, 0.13f, 1});
    }
    list.Reset(&panel);
    Changed();
}

// Also runs when nothing is open. Both references are cleared at once, so IsExpanded turns false
// without waiting for the objects to be removed.
void Dropdown::Hide() {
    if (SceneObject* b = blocker.Get()) GetScene().Destroy(*b);
    blocker.Reset<SceneObject>(nullptr);
    list.Reset<SceneObject>(nullptr);
    Changed();
}

// Disabling the dropdown does not reach the separate blocker, which would otherwise stay on
// screen.
void Dropdown::OnDisable() { Hide(); }

void Dropdown::OnDestroy() { Hide(); }
