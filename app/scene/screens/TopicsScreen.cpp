/*
 * Builds a screen around a single titled vertical list, and stores pointers to both for filling
 * and showing them.
 */
#include "app/scene/AppSceneObjects.h"
#include "app/core/Texts.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;

void BuildTopicsScreen(SceneObject& screens, AppSceneObjects& o) {
    SceneObject& screen = MakeScreen(screens, "TopicsScreen", false);
    o.topicsScreen = &screen;
    o.topicsList = &MakeVerticalList(screen, "Topics", Texts::topicsTitle);
}
