#include "app/core/Texts.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildProfileScreen(SceneObject& screens, AppSceneObjects& o) {
    SceneObject& screen = MakeScreen(screens, "ProfileScreen", false);
    o.profileScreen = &screen;
    const float x = T::grid * 5;
    SceneObject& logout =
        MakeButton(screen, "LogoutButton",
                   {x, screenAreaHeight - T::grid * 3 - T::touchTarget, T::screenWidth - 2 * x, T::touchTarget},
                   Texts::logoutLabel, T::secondarySurface, T::textPrimary, "icon_logout");
    o.logoutButton = &logout;
    o.logoutTap = logout.GetComponent<TapHandler>();
}
