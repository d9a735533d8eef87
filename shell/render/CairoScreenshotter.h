#pragma once
// Screenshots for headless runs: the scene drawn as the window would show it, toast
// included, written as PNG at the default scale (720 × 1280 for the portrait screen).

#include <functional>
#include <memory>

#include "shell/headless/Screenshotter.h"

class DesktopSystem;
class SceneRenderer;

class CairoScreenshotter final : public Screenshotter {
public:
    // system: whose toast to draw; none: the desktop system found in the scene's
    // AppServices, stamped with the engine's unscaled clock (as the shell sets it up).
    explicit CairoScreenshotter(float scale = 2, const DesktopSystem* system = nullptr, std::function<double()> clock = {});
    ~CairoScreenshotter() override;

    bool Save(Scene& scene, const std::string& path) override;

private:
    float scale;
    const DesktopSystem* system;
    std::function<double()> clock;
    std::unique_ptr<SceneRenderer> renderer;
};
