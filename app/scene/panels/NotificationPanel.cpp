/*
 * Builds the card that shows a notification's title and text above a close button. Both texts
 * start empty and are filled through AppSceneObjects; closing is wired here.
 */
#include "app/core/Texts.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildNotificationPanel(SceneObject& canvas, AppSceneObjects& o) {
    const float cardWidth = T::screenWidth - T::grid * 6;
    const float cardHeight = T::grid * 32;
    Panel panel = MakePanel(canvas, "NotificationPanel", {T::grid * 3, T::grid * 20, cardWidth, cardHeight});
    o.notificationPanel = panel.root;
    // MakePanel has to give the root its Semantics, as the pointer is used unchecked.
    panel.root->GetComponent<Semantics>()->live = true;
    SceneObject& card = *panel.card;
    Text& title = MakePanelTitle(card, "NotificationTitle", "", TextAlign::start);
    Text& body = AddChildLabel(card, "NotificationBody", "", T::bodyText, T::textSecondary, TextAlign::start);
    body.Object().Rect().StretchWidth(T::grid * 8, 104, T::grid * 2, T::grid * 2);
    body.SetWrap(true, 5);
    // A short text starts right under the title instead of floating in the middle of the 104 kept
    // for five lines.
    body.SetVerticalAlign(TextVerticalAlign::top);
    o.notificationTitle = &title;
    o.notificationBody = &body;
    // The width leaves two grid steps at each side, in line with the body text.
    SceneObject& close = MakeButton(card, "NotificationCloseButton",
                                    {T::grid * 2, cardHeight - panelPadding - T::touchTarget, cardWidth - T::grid * 4,
                                     T::touchTarget},
                                    Texts::closeLabel, T::accent, T::onAccent);
    ClosePanelOnTap(close, *panel.root);
    o.notificationCloseButton = &close;
}
