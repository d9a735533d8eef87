#pragma once
// Small stand-in screens built from engine parts: a login screen and a filled home
// screen in the app's look. The renderer's tests, benchmarks and preview use them where
// the app's own scene is not wanted (they need no managers, server or settings).

#include <memory>

#include "engine/ui/Texture.h"

class Scene;
class SceneObject;

class PreviewScene {
public:
    // Header, bottom navigation and the three home sections with course cards.
    static void BuildHome(Scene& scene, int coursesPerSection = 6);
    // The sign-in screen with the Facebook and Google buttons.
    static void BuildLogin(Scene& scene);
    // Fills the app scene's three home lists (FeaturedList, TopSellingList, RecentList)
    // with `perList` course items from its item pool, with names and pictures, and shows
    // their sections: the home screen as it looks once loaded, without a server.
    // False when the scene lacks the pool or a list.
    static bool FillAppHomeLists(Scene& scene, int perList = 4);
    // A picture of size w × h with a diagonal gradient from a hue (course pictures).
    static std::shared_ptr<Texture> MakePicture(int width, int height, int hue);
};
