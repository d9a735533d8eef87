#include "app/core/Texts.h"
#include "app/course/LessonItemController.h"
#include "app/scene/AccessibleLabels.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/widgets/Button.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildLessonItem(SceneObject& item) {
    item.Rect().SetFrame(0, 0, contentWidth, 64);
    AddPanelImage(item, T::surface, true);
    SceneObject& title = item.CreateChild("LessonTitle");
    title.Rect().Stretch(T::grid * 3 + 72, 0, T::grid * 2, 0);
    Text& titleText = AddLabel(title, "", T::bodyText, T::textPrimary, true);
    titleText.SetWrap(true, 2);
    GrowWithText(item, title, T::grid * 2);
    Button& kitButton = MakeKitButton(item, "LessonButton", {T::grid * 2, T::grid, 72, T::touchTarget}, "", T::accent,
                                      T::onAccent, SpokenLabel::setByCaller);
    // The price shows over the button instead of a caption.
    SceneObject& button = kitButton.Object();
    SceneObject& icon = button.CreateChild("LessonButtonIcon");
    icon.Rect().SetFrame(24, 12, 24, 24);
    Image& iconImage = AddImage(icon, "icon_play", T::onAccent, false);
    icon.SetActive(false);
    // Over the button; labels catch no taps, so the button still takes them.
    SceneObject& price = item.CreateChild("LessonPrice");
    price.Rect().SetFrame(T::grid * 2, T::grid, 72, T::touchTarget);
    Text& priceText = AddLabel(price, "", T::bodyText, T::onAccent, false, TextAlign::center);
    priceText.SetBold(true);
    // The button says what a tap does before the tap: watch the lesson, buy it for its
    // price, or nothing yet while an earlier lesson is not bought.
    Semantics& buttonSemantics = button.AddComponent<Semantics>();
    buttonSemantics.role = SemanticRole::button;
    // The parts are known as they are made: the controller and the spoken label hold
    // them, so making an item looks nothing up.
    auto& controller = item.AddComponent<LessonItemController>();
    controller.lessonTitle = &titleText;
    controller.lessonPrice = &priceText;
    controller.lessonButton = &kitButton;
    controller.buttonIcon = &iconImage;
    Ref<LessonItemController> controllerRef(&controller);
    buttonSemantics.labelSource = [controllerRef]() -> std::string {
        const LessonItemController* c = controllerRef.Get();
        const Text* titleOf = c ? c->lessonTitle.Get() : nullptr;
        const Text* priceOf = c ? c->lessonPrice.Get() : nullptr;
        const std::string title = titleOf ? titleOf->GetText() : std::string();
        std::string price = priceOf ? priceOf->GetText() : std::string();
        if (!price.empty()) price = "، " + price + " " + Texts::pointsUnit;
        using State = LessonItemController::LessonState;
        switch (c ? c->lessonState : State::buy) {
        case State::watch: return std::string(AccessibleLabels::watchLesson) + ": " + title;
        case State::locked: return title + price + "، " + AccessibleLabels::locked;
        case State::buy: break;
        }
        return std::string(AccessibleLabels::buy) + ": " + title + price;
    };
}
