/*
 * Builds the invitation card: a title, a box for the link and three buttons. Closing is wired
 * here, while copy and share are published as TapHandlers for the code that knows the link. The
 * link label starts empty and is filled through AppSceneObjects. The panel is also tied to the
 * profile screen, so it does not outlast it.
 */
#include "app/core/Texts.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/ClosesWithScreen.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildInvitationPanel(SceneObject& canvas, AppSceneObjects& o) {
    const float cardWidth = T::screenWidth - T::grid * 6;
    const float cardHeight = T::grid * 36;
    Panel panel = MakePanel(canvas, "InvitationPanel", {T::grid * 3, T::grid * 16, cardWidth, cardHeight});
    o.invitationPanel = panel.root;
    // The screen is read once, here, so the profile screen has to be built before this panel.
    panel.root->AddComponent<ClosesWithScreen>().screen = o.profileScreen;
    SceneObject& card = *panel.card;
    MakePanelTitle(card, "InvitationPanelTitle", Texts::invitationPanelTitle);

    // The link reads left to right; the waiting text is Arabic, so the label follows its text.
    SceneObject& linkBox = card.CreateChild("InvitationLinkBox");
    linkBox.Rect().StretchWidth(T::grid * 8, T::grid * 9, T::grid * 2, T::grid * 2);
    AddPanelImage(linkBox, T::secondarySurface, false);
    SceneObject& linkObject = linkBox.CreateChild("InvitationText");
    linkObject.Rect().Stretch(T::grid, T::grid, T::grid, T::grid);
    Text& link = AddLabel(linkObject, "", T::captionText, T::textPrimary, false, TextAlign::center);
    link.SetWrap(true, 4);
    GrowWithText(linkBox, linkObject, T::grid * 2);
    o.invitationText = &link;

    const float x = T::grid * 2, width = cardWidth - 2 * x;
    // Copy and share split the width with one grid step between them, so together they line up
    // with the close button below.
    const float half = (width - T::grid) / 2;
    // Two rows counted up from the bottom padding: close takes the lower one, and one grid step
    // separates it from the upper.
    const float buttonsY = cardHeight - panelPadding - T::touchTarget * 2 - T::grid;
    // Mirrored for right to left: copy at the start (right), share beside it.
    SceneObject& copy = MakeButton(card, "CopyLinkButton", {x + half + T::grid, buttonsY, half, T::touchTarget},
                                   Texts::copyLinkLabel, T::secondarySurface, T::textPrimary);
    SceneObject& share = MakeButton(card, "ShareLinkButton", {x, buttonsY, half, T::touchTarget}, Texts::shareLinkLabel,
                                    T::accent, T::onAccent);
    SceneObject& close = MakeButton(card, "InvitationCloseButton",
                                    {x, cardHeight - panelPadding - T::touchTarget, width, T::touchTarget}, Texts::closeLabel,
                                    T::secondarySurface, T::textPrimary);
    ClosePanelOnTap(close, *panel.root);
    o.copyLinkTap = copy.GetComponent<TapHandler>();
    o.shareLinkTap = share.GetComponent<TapHandler>();
}
