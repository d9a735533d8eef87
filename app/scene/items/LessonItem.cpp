#include "app/core/Texts.h"
#include "app/course/LessonItemController.h"
#include "app/scene/AccessibleLabels.h"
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
    price.Rect().SetFrame(T::grid * 2, T::grid, 72, T::touchTarget);
    AddLabel(price, "", T::bodyText, T::onAccent, false, TextAlign::center).SetBold(true);
    // The button says what a tap does before the tap: watch the lesson, buy it for its
    // price, or nothing yet while an earlier lesson is not bought.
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
        const std::string title = textOf("LessonTitle");
        std::string price = textOf("LessonPrice");
        if (!price.empty()) price = "، " + price + " " + Texts::pointsUnit;
        const auto* controller = o->GetComponent<LessonItemController>();
        using State = LessonItemController::LessonState;
        switch (controller ? controller->lessonState : State::buy) {
        case State::watch: return std::string(AccessibleLabels::watchLesson) + ": " + title;
        case State::locked: return title + price + "، " + AccessibleLabels::locked;
        case State::buy: break;
        }
        return std::string(AccessibleLabels::buy) + ": " + title + price;
    };
    item.AddComponent<PooledItemFrame>().Capture();
}
