/*
 * Builds a screen holding one titled vertical list, and stores both so that the list can be filled
 * later.
 */
#include "app/scene/AppSceneObjects.h"
#include "app/core/Texts.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;

void BuildCoursesScreen(SceneObject& screens, AppSceneObjects& o) {
    SceneObject& screen = MakeScreen(screens, "CoursesScreen", false);
    o.coursesScreen = &screen;
    o.coursesList = &MakeVerticalList(screen, "Courses", Texts::coursesTitle);
}
