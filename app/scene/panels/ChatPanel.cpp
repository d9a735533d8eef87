/*
 * Builds a small card that offers two ways to chat, WhatsApp and Messenger, one button above the
 * other. Each tap goes to UIManager, which does the opening; nothing here closes the panel.
 */
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildChatPanel(SceneObject& canvas, AppSceneObjects& o) {
    Panel panel = MakePanel(canvas, "ChatPanel", {T::grid * 5, T::grid * 24, T::screenWidth - T::grid * 10, 208});
    o.chatPanel = panel.root;
    SceneObject& card = *panel.card;
    MakePanelTitle(card, "ChatPanelTitle", Texts::chatPanelTitle);
    // Repeats the card's width from the MakePanel call, less three grid steps on each side. Change
    // the two together, or the buttons go off centre.
    const float x = T::grid * 3, width = T::screenWidth - T::grid * 10 - 2 * x;
    SceneObject& whatsApp = MakeButton(card, "WhatsAppChatButton", {x, T::grid * 9, width, T::touchTarget},
                                       Texts::whatsAppChatLabel, T::secondarySurface, T::textPrimary, "icon_whatsapp");
    OnTap(whatsApp, [] { UIManager::Instance().OpenWhatsAppChat(); });
    SceneObject& messenger =
        MakeButton(card, "MessengerChatButton", {x, T::grid * 17, width, T::touchTarget}, Texts::messengerChatLabel,
                   T::secondarySurface, T::textPrimary, "icon_messenger");
    OnTap(messenger, [] { UIManager::Instance().OpenMessangerChat(); });
    o.whatsAppChatButton = &whatsApp;
    o.messengerChatButton = &messenger;
}
