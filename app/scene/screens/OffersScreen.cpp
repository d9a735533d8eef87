#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;

void BuildOffersScreen(SceneObject& screens, AppSceneObjects& o) {
    o.offersScreen = &MakeScreen(screens, "OffersScreen", false);
}
