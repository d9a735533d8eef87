#pragma once
// Writes a picture of the scene as it stands now. The renderer's CairoScreenshotter is
// the real one; a build without the renderer has none and skips screenshots with a message.

#include <string>

class Scene;

class Screenshotter {
public:
    virtual ~Screenshotter() = default;
    // Draws the scene and writes it to `path` (PNG). False when it could not be written;
    // the implementation logs why.
    virtual bool Save(Scene& scene, const std::string& path) = 0;
};
