/*
 * Builds the card that offers the two outside chats and a close button. The chat taps go to
 * UIManager, which is fetched when the tap comes, so the handlers hold nothing from this scene;
 * closing needs only the panel's own root.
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
    // The two chats and a close target: its dim closes it too, but no keyboard or screen
    // reader finds a dim.
    const float cardHeight = 272;
    Panel panel = MakePanel(canvas, "ChatPanel", {T::grid * 5, T::grid * 21, T::screenWidth - T::grid * 10, cardHeight});
    o.chatPanel = panel.root;
    SceneObject& card = *panel.card;
    MakePanelTitle(card, "ChatPanelTitle", Texts::chatPanelTitle);
    // The card is the screen less ten grid steps, and the inset x comes off both sides, so the
    // buttons are sixteen steps narrower than the screen. A change to the card's width above must
    // be repeated here.
    const float x = T::grid * 3, width = T::screenWidth - T::grid * 10 - 2 * x;
    SceneObject& whatsApp = MakeButton(card, "WhatsAppChatButton", {x, T::grid * 9, width, T::touchTarget},
                                       Texts::whatsAppChatLabel, T::secondarySurface, T::textPrimary, "icon_whatsapp");
    OnTap(whatsApp, [] { UIManager::Instance().OpenWhatsAppChat(); });
    SceneObject& messenger =
        MakeButton(card, "MessengerChatButton", {x, T::grid * 17, width, T::touchTarget}, Texts::messengerChatLabel,
                   T::secondarySurface, T::textPrimary, "icon_messenger");
    OnTap(messenger, [] { UIManager::Instance().OpenMessangerChat(); });
    // Measured up from the bottom edge, unlike the chat buttons, which are measured from the top:
    // a smaller cardHeight brings it closer to the Messenger button.
    SceneObject& close = MakeButton(card, "ChatPanelCloseButton",
                                    {x, cardHeight - panelPadding - T::touchTarget, width, T::touchTarget}, Texts::closeLabel,
                                    T::secondarySurface, T::textPrimary);
    ClosePanelOnTap(close, *panel.root);
    o.whatsAppChatButton = &whatsApp;
    o.messengerChatButton = &messenger;
}
