/*
 * Renders a scene to a PNG through one SceneRenderer, created at the first Save and resized at
 * each call, so a run without screenshots never creates it.
 */
#include "shell/render/CairoScreenshotter.h"

#include <cmath>

#include "app/core/AppServices.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "platform/system/DesktopSystem.h"
#include "platform/system/Log.h"
#include "shell/render/SceneRenderer.h"

CairoScreenshotter::CairoScreenshotter(float scale, const DesktopSystem* system, std::function<double()> clock)
    : scale(scale > 0 ? scale : 2), system(system), clock(std::move(clock)) {}

// Defined here because deleting the unique_ptr's SceneRenderer needs its complete type.
CairoScreenshotter::~CairoScreenshotter() = default;

bool CairoScreenshotter::Save(Scene& scene, const std::string& path) {
    Vec2 screen = scene.ScreenSize();
    int width = static_cast<int>(std::lround(screen.x * scale)), height = static_cast<int>(std::lround(screen.y * scale));
    if (!renderer) {
        std::string error;
        renderer = SceneRenderer::Create(width, height, scale, &error);
        if (!renderer) {
            LogError("No screenshot: " + error);
            // The renderer stays null, so the next Save tries to create it again.
            return false;
        }
    }
    renderer->Resize(width, height, scale);
    const DesktopSystem* toastSystem = system;
    std::function<double()> toastClock = clock;
    if (!toastSystem) {
        // The engine's clock below only fills an empty one; a clock given without a system is
        // kept.
        if (auto* services = scene.FindObjectOfType<AppServices>(true)) toastSystem = dynamic_cast<DesktopSystem*>(services->system);
        if (Engine* engine = scene.GetEngine(); engine && !toastClock)
            toastClock = [engine] { return engine->Time().UnscaledTime(); };
    }
    renderer->SetToastSource(toastSystem, toastClock);
    renderer->Render(scene);
    return renderer->SavePng(path);
}

