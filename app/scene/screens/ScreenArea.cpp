/*
 * Adds a "Screens" child to the canvas, stretched with the header and navigation bar heights as
 * margins.
 */
#include "app/scene/SceneParts.h"

#include "app/scene/AppTheme.h"
#include "engine/SceneObject.h"

SceneObject& BuildScreenArea(SceneObject& canvas) {
    SceneObject& screens = canvas.CreateChild("Screens");
    screens.Rect().Stretch(0, AppTheme::headerHeight, 0, AppTheme::navigationBarHeight);
    return screens;
}
