/*
 * Builds a lesson row: a button at the left and the title in the rest of the width. The price and
 * the play icon both belong on the button, and the icon starts hidden. The button's spoken label
 * is put together from the row's texts whenever it is asked for, so it follows a row that is
 * filled again.
 */
#include "app/scene/PooledItemFrame.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/widgets/Button.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildLessonItem(SceneObject& item) {
    item.Rect().SetFrame(0, 0, contentWidth, 64);
    AddPanelImage(item, T::surface, true);
    SceneObject& title = item.CreateChild("LessonTitle");
    // The left margin is the button's: two grid steps before it, its width of 72 and one step of
    // gap.
    title.Rect().Stretch(T::grid * 3 + 72, 0, T::grid * 2, 0);
    AddLabel(title, "", T::bodyText, T::textPrimary, true).SetWrap(true, 2);
    GrowWithText(item, title, T::grid * 2);
    SceneObject& button =
        MakeKitButton(item, "LessonButton", {T::grid * 2, T::grid, 72, T::touchTarget}, "", T::accent, T::onAccent).Object();
    // The price shows over the button instead of a caption.
    button.FindChild("Label")->SetActive(false);
    SceneObject& icon = button.CreateChild("LessonButtonIcon");
    icon.Rect().SetFrame(24, 12, 24, 24);
    AddImage(icon, "icon_play", T::onAccent, false);
    icon.SetActive(false);
    // Over the button; labels catch no taps, so the button still takes them.
    SceneObject& price = item.CreateChild("LessonPrice");
    // The price is the button's sibling and repeats its frame, so moving one means moving the
    // other.
    price.Rect().SetFrame(T::grid * 2, T::grid, 72, T::touchTarget);
    AddLabel(price, "", T::bodyText, T::onAccent, false, TextAlign::center).SetBold(true);
    // The button reads as its lesson and what it costs.
    Semantics& buttonSemantics = Describe(button, SemanticRole::button);
    Ref<SceneObject> itemRef(&item);
    buttonSemantics.labelSource = [itemRef]() -> std::string {
        SceneObject* o = itemRef.Get();
        if (!o) return {};
        auto textOf = [o](const char* name) {
            SceneObject* child = o->FindDescendant(name);
            const Text* t = child ? child->GetComponent<Text>() : nullptr;
            return t ? t->GetText() : std::string();
        };
        std::string label = textOf("LessonTitle");
        // A title "Intro" with a price "20" reads as both with an Arabic comma between; without a
        // price the title stands alone.
        if (std::string price = textOf("LessonPrice"); !price.empty()) label += "، " + price;
        return label;
    };
    item.AddComponent<PooledItemFrame>().Capture();
}
