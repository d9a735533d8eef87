#pragma once
// Screenshots drawn by the renderer: the scene at two pixels per logical unit (720 ×
// 1280 in portrait), with the toast shown at the moment, written as PNG.

#include <functional>

#include "shell/headless/Screenshotter.h"

class DesktopSystem;

class PngScreenshotter final : public Screenshotter {
public:
    // system may be null (no toast drawn); clock is the one the system stamps toasts with.
    PngScreenshotter(const DesktopSystem* system, std::function<double()> clock, float scale = 2)
        : system(system), clock(std::move(clock)), scale(scale) {}

    bool Save(Scene& scene, const std::string& path) override;

private:
    const DesktopSystem* system;
    std::function<double()> clock;
    float scale;
};
