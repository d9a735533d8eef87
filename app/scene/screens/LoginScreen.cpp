/*
 * Builds the login screen: a logo, a welcome line, a hint and one button each for Facebook and
 * Google. Nothing is signed in from here; the buttons and their tap handlers are recorded in the
 * scene objects so that other code can attach the login actions.
 */
#include "app/core/Texts.h"
#include "app/scene/AccessibleLabels.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildLoginScreen(SceneObject& screens, AppSceneObjects& o) {
    SceneObject& screen = MakeScreen(screens, "LoginScreen", true);
    o.loginScreen = &screen;
    SceneObject& body = MakeScreenBody(screen, "Login");
    SceneObject& logo = body.CreateChild("LoginLogo");
    // Centred by hand: half of the width left over beside the 96 wide logo goes to its left.
    logo.Rect().SetFrame((T::screenWidth - 96) / 2, T::grid * 6, 96, 96);
    AddImage(logo, "icon_college", T::accent, false);
    Describe(logo, SemanticRole::image, AccessibleLabels::logo);
    SceneObject& welcome = body.CreateChild("LoginWelcome");
    // The arguments are top, height, left inset and right inset, so the line follows the parent's
    // width.
    welcome.Rect().StretchWidth(T::grid * 20, 32, T::grid * 3, T::grid * 3);
    AddLabel(welcome, Texts::loginWelcome, T::titleText, T::textPrimary, true, TextAlign::center).SetBold(true);
    SceneObject& hint = body.CreateChild("LoginHint");
    hint.Rect().StretchWidth(T::grid * 24, 24, T::grid * 3, T::grid * 3);
    AddLabel(hint, Texts::loginHint, T::bodyText, T::textSecondary, true, TextAlign::center);

    // Both buttons share this margin of five grid units a side, which keeps their edges aligned.
    const float x = T::grid * 5, width = T::screenWidth - 2 * x;
    SceneObject& facebook = MakeButton(body, "FacebookLoginButton", {x, T::grid * 32, width, T::touchTarget},
                                       Texts::facebookLoginLabel, T::accent, T::onAccent, "icon_facebook");
    SceneObject& google = MakeButton(body, "GoogleLoginButton", {x, T::grid * 40, width, T::touchTarget},
                                     Texts::googleLoginLabel, T::secondarySurface, T::textPrimary, "icon_google");
    o.facebookLoginButton = &facebook;
    // The handler is fetched from the finished button, which carries it as a component.
    o.facebookLoginTap = facebook.GetComponent<TapHandler>();
    o.googleLoginButton = &google;
    o.googleLoginTap = google.GetComponent<TapHandler>();
}
