/*
 * Draws one frame with a renderer made for this call alone, then writes it out and drops the
 * renderer.
 */
#include "shell/render/PngScreenshot.h"

#include "engine/Scene.h"
#include "platform/system/Log.h"
#include "shell/render/SceneRenderer.h"

bool RenderSceneToPng(Scene& scene, int pixelWidth, int pixelHeight, const std::string& path,
                      const DesktopSystem* system, std::function<double()> clock) {
    if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > 16384 || pixelHeight > 16384) {
        LogError("Screenshot size " + std::to_string(pixelWidth) + "x" + std::to_string(pixelHeight) + " is not usable");
        return false;
    }
    std::string error;
    Vec2 screen = scene.ScreenSize();
    // Only the width sets the scale: 720 pixels for a screen 360 units wide give 2, whatever the
    // height.
    float scale = screen.x > 0 ? pixelWidth / screen.x : 1;
    auto renderer = SceneRenderer::Create(pixelWidth, pixelHeight, scale, &error);
    if (!renderer) {
        LogError(error);
        return false;
    }
    // Has to come before Render(), which reads the toast's look at its start.
    if (system) renderer->SetToastSource(system, std::move(clock));
    renderer->Render(scene);
    return renderer->SavePng(path);
}
