// Writes the renderer's stand-in screens as PNG files, to look at them:
//   render_preview DIR
#include <cstdio>
#include <string>

#include "engine/Engine.h"
#include "shell/render/PngScreenshot.h"
#include "shell/render/PreviewScene.h"

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    {
        Engine engine;
        PreviewScene::BuildLogin(engine.GetScene());
        engine.RunFrame(1.0 / 60);
        if (!RenderSceneToPng(engine.GetScene(), 720, 1280, dir + "/preview_login.png")) return 1;
    }
    {
        Engine engine;
        PreviewScene::BuildHome(engine.GetScene());
        engine.RunFrame(1.0 / 60);
        if (!RenderSceneToPng(engine.GetScene(), 720, 1280, dir + "/preview_home.png")) return 1;
    }
    std::printf("wrote %s/preview_login.png and %s/preview_home.png\n", dir.c_str(), dir.c_str());
    return 0;
}
