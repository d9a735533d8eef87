/*
 * Builds a reusable alert: a card with a message and one button, both without text. Code that
 * shows the alert sets the message and caption through AppSceneObjects; no tap action is attached
 * here.
 */
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/widgets/Button.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildAlertPanel(SceneObject& canvas, AppSceneObjects& o) {
    const float cardWidth = T::screenWidth - T::grid * 6;
    const float cardHeight = T::grid * 23;
    Panel panel = MakePanel(canvas, "AlertPanel", {T::grid * 3, T::grid * 24, cardWidth, cardHeight});
    o.alertPanel = panel.root;
    panel.root->GetComponent<Semantics>()->live = true;
    SceneObject& card = *panel.card;
    Text& text = AddChildLabel(card, "AlertPanelText", "", T::bodyText, T::textPrimary);
    text.Object().Rect().StretchWidth(T::grid * 3, 72, T::grid * 2, T::grid * 2);
    text.SetWrap(true, 3);
    o.alertPanelText = &text;
    // Placed up from the card's bottom edge, so it follows a change of cardHeight.
    Button& button = MakeKitButton(card, "AlertPanelButton",
                                   {T::grid * 2, cardHeight - panelPadding - T::touchTarget, cardWidth - T::grid * 4,
                                    T::touchTarget},
                                   "", T::accent, T::onAccent);
    Text* caption = button.Object().FindChild("Label")->GetComponent<Text>();
    // Renamed only after the lookup above, which needs the name "Label". Code that searches for
    // the caption afterwards must use the new name.
    caption->Object().SetName("AlertPanelButtonText");
    o.alertPanelButton = &button.Object();
    o.alertPanelButtonWidget = &button;
    o.alertPanelButtonText = caption;
}
