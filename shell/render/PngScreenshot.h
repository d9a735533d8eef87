#pragma once
// One frame of a scene written as a PNG file (headless runs and tests).

#include <functional>
#include <string>

class Scene;
class DesktopSystem;

// Draws `scene` at pixelWidth × pixelHeight (the scale follows from the scene's logical
// width) and writes it to `path`. With a system, its current toast is drawn too; clock
// as for ToastOverlay. False, after a log line saying why, when no Arabic font is
// installed or the file cannot be written.
bool RenderSceneToPng(Scene& scene, int pixelWidth, int pixelHeight, const std::string& path,
                      const DesktopSystem* system = nullptr, std::function<double()> clock = {});
