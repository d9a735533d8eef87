/*
 * Builds the offers screen: a card with the points balance above two buttons, one for the
 * offerwall and one for ads. The balance text, the buttons and their tap handlers are recorded in
 * the scene objects; the figure is updated and the taps are handled elsewhere. Positions are fixed
 * multiples of the grid, so moving one element does not shift the others.
 */
#include "app/core/Texts.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildOffersScreen(SceneObject& screens, AppSceneObjects& o) {
    SceneObject& screen = MakeScreen(screens, "OffersScreen", false);
    o.offersScreen = &screen;
    SceneObject& body = MakeScreenBody(screen, "Offers");

    // The balance in a card: a coin, the caption and the figure the points screen fills.
    const float x = T::grid * 3, width = T::screenWidth - 2 * x;
    SceneObject& card = body.CreateChild("OffersBalanceCard");
    card.Rect().SetFrame(x, T::grid * 4, width, T::grid * 20);
    AddPanelImage(card, T::surface, false);
    FlowAsColumn(card);
    SceneObject& coin = card.CreateChild("OffersCoin");
    // Coordinates are relative to the card, so centring uses the card's width and not the
    // screen's.
    coin.Rect().SetFrame((width - 48) / 2, T::grid * 2, 48, 48);
    AddImage(coin, "icon_coins", T::accent, false);
    SceneObject& caption = card.CreateChild("OffersCaption");
    caption.Rect().StretchWidth(T::grid * 9, 24, T::grid * 2, T::grid * 2);
    AddLabel(caption, Texts::pointsBalanceCaption, T::bodyText, T::textSecondary, true, TextAlign::center);
    SceneObject& points = card.CreateChild("OffersPoints");
    points.Rect().StretchWidth(T::grid * 13, 40, T::grid * 2, T::grid * 2);
    // Shows zero until the first balance arrives, so the card is never blank.
    Text& figure = AddLabel(points, "0", 32, T::textPrimary, false, TextAlign::center);
    figure.SetBold(true);
    o.offersPoints = &figure;

    // The card spans grid rows 4 to 24, which leaves four units above this button. The next one
    // starts eight units further down, so a touch target taller than that would make them overlap.
    SceneObject& offerwall = MakeButton(body, "OfferwallButton", {x, T::grid * 28, width, T::touchTarget},
                                        Texts::offerwallLabel, T::accent, T::onAccent, "icon_offers");
    SceneObject& ads = MakeButton(body, "AdOfferwallButton", {x, T::grid * 36, width, T::touchTarget},
                                  Texts::adOfferwallLabel, T::secondarySurface, T::textPrimary, "icon_video");
    o.offerwallButton = &offerwall;
    o.offerwallTap = offerwall.GetComponent<TapHandler>();
    o.adOfferwallButton = &ads;
    o.adOfferwallTap = ads.GetComponent<TapHandler>();
}
