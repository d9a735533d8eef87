#pragma once
// Writes a picture of the scene as it stands now. The renderer provides the real one;
// headless runs without a renderer have none and skip screenshots with a message.

#include <memory>
#include <string>

class Scene;

class Screenshotter {
public:
    virtual ~Screenshotter() = default;
    // Draws the scene and writes it to `path` (PNG). False when it could not be written;
    // the implementation logs why.
    virtual bool Save(Scene& scene, const std::string& path) = 0;
};

// The renderer's screenshotter, or none in a build without the renderer. Defined by the
// renderer; a weak fallback in the shell answers none when it is absent.
std::unique_ptr<Screenshotter> MakeScreenshotter();
