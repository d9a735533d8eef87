/*
 * Turns the scene's logical size into whole pixels and leaves drawing and writing to
 * RenderSceneToPng; compiled only with COLLEGE_WITH_RENDERER defined.
 */
#include "shell/headless/PngScreenshotter.h"

#ifdef COLLEGE_WITH_RENDERER
#include <cmath>

#include "engine/Scene.h"
#include "shell/render/PngScreenshot.h"

bool PngScreenshotter::Save(Scene& scene, const std::string& path) {
    Vec2 size = scene.ScreenSize();
    int width = static_cast<int>(std::lround(size.x * scale));
    int height = static_cast<int>(std::lround(size.y * scale));
    return RenderSceneToPng(scene, width, height, path, system, clock);
}
#endif
