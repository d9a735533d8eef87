#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;

void BuildCourseScreen(SceneObject& screens, AppSceneObjects& o) {
    SceneObject& screen = MakeScreen(screens, "CourseScreen", false);
    o.courseScreen = &screen;
    o.lessonsList = &MakeVerticalList(screen, "Lessons");
}
