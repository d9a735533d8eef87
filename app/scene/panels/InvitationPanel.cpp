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
    // With larger text the link takes several lines and the buttons grow: the card then
    // uses more of the screen's width and less padding, and the close button shares a row
    // with sharing, so the whole card opens between the header and the bar.
    const bool larger = ForLargerText(canvas);
    const float margin = larger ? T::grid : T::grid * 3;
    const float cardWidth = T::screenWidth - 2 * margin;
    const float padding = larger ? T::grid * 2 : panelPadding;
    const float inner = larger ? T::grid : T::grid * 2;
    const float width = cardWidth - 2 * inner;
    const float half = (width - T::grid) / 2;
    const float linkTop = larger ? padding + 32 + T::grid : T::grid * 8;
    const float linkHeight = T::grid * 9;
    const float cardHeight = larger ? linkTop + linkHeight + T::grid + T::touchTarget * 2 + T::grid + padding : T::grid * 36;
    Panel panel = MakePanel(canvas, "InvitationPanel", {margin, T::grid * 16, cardWidth, cardHeight});
    o.invitationPanel = panel.root;
    panel.root->AddComponent<ClosesWithScreen>().screen = o.profileScreen;
    SceneObject& card = *panel.card;
    Text& title = MakePanelTitle(card, "InvitationPanelTitle", Texts::invitationPanelTitle);
    if (larger) title.Object().Rect().StretchWidth(padding, 32, inner, inner);

    // The link reads left to right; the waiting text is Arabic, so the label follows its text.
    SceneObject& linkBox = card.CreateChild("InvitationLinkBox");
    linkBox.Rect().StretchWidth(linkTop, linkHeight, inner, inner);
    AddPanelImage(linkBox, T::secondarySurface, false);
    SceneObject& linkObject = linkBox.CreateChild("InvitationText");
    linkObject.Rect().Stretch(T::grid, T::grid, T::grid, T::grid);
    Text& link = AddLabel(linkObject, "", T::captionText, T::textPrimary, false, TextAlign::center);
    link.SetWrap(true, 4);
    link.SetBreakAnywhere(larger);
    GrowWithText(linkBox, linkObject, T::grid * 2);
    o.invitationText = &link;

    const float x = inner;
    const float lastRow = cardHeight - padding - T::touchTarget;
    const float firstRow = lastRow - T::touchTarget - T::grid;
    // Mirrored for right to left: copy at the start (right), share beside it; with larger
    // text copy has a row of its own and share starts the row below, beside close.
    const Rect copyFrame = larger ? Rect{x, firstRow, width, T::touchTarget} : Rect{x + half + T::grid, firstRow, half, T::touchTarget};
    const Rect shareFrame = larger ? Rect{x + half + T::grid, lastRow, half, T::touchTarget} : Rect{x, firstRow, half, T::touchTarget};
    const Rect closeFrame = larger ? Rect{x, lastRow, half, T::touchTarget} : Rect{x, lastRow, width, T::touchTarget};
    SceneObject& copy = MakeButton(card, "CopyLinkButton", copyFrame, Texts::copyLinkLabel, T::secondarySurface, T::textPrimary);
    SceneObject& share = MakeButton(card, "ShareLinkButton", shareFrame, Texts::shareLinkLabel, T::accent, T::onAccent);
    SceneObject& close =
        MakeButton(card, "InvitationCloseButton", closeFrame, Texts::closeLabel, T::secondarySurface, T::textPrimary);
    ClosePanelOnTap(close, *panel.root);
    o.copyLinkTap = copy.GetComponent<TapHandler>();
    o.shareLinkTap = share.GetComponent<TapHandler>();
}
