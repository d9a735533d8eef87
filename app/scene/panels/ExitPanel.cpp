/*
 * Asks whether to leave the app, with a cancel and a confirm button side by side. Cancel just
 * closes the panel, while confirm hands over to UIManager.
 */
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildExitPanel(SceneObject& canvas, AppSceneObjects& o) {
    const float cardWidth = T::screenWidth - T::grid * 10;
    Panel panel = MakePanel(canvas, "ExitPanel", {T::grid * 5, T::grid * 26, cardWidth, 160});
    o.exitPanel = panel.root;
    SceneObject& card = *panel.card;
    Text& question = AddChildLabel(card, "ExitQuestion", Texts::exitQuestion, T::bodyText, T::textPrimary);
    question.Object().Rect().StretchWidth(T::grid * 3, 48, T::grid * 2, T::grid * 2);
    question.SetWrap(true, 2);
    // Three grid steps at each side and two between the buttons. For instance, with a grid of 8
    // and a card of 280, each button is 108 wide: confirm runs from 24 to 132 and cancel starts at
    // 148, which leaves the gap of 16.
    const float buttonWidth = (cardWidth - T::grid * 3 * 2 - T::grid * 2) / 2;
    // Mirrored for right to left: cancel at the start (right), confirm at the end.
    SceneObject& cancel =
        MakeButton(card, "ExitCancelButton",
                   {cardWidth - T::grid * 3 - buttonWidth, T::grid * 11, buttonWidth, T::touchTarget},
                   Texts::exitCancelLabel, T::secondarySurface, T::textPrimary);
    SceneObject& confirm = MakeButton(card, "ExitConfirmButton", {T::grid * 3, T::grid * 11, buttonWidth, T::touchTarget},
                                      Texts::exitConfirmLabel, T::accent, T::onAccent);
    ClosePanelOnTap(cancel, *panel.root);
    OnTap(confirm, [] { UIManager::Instance().CloseButton(); });
    o.exitConfirmButton = &confirm;
    o.exitCancelButton = &cancel;
}
