// Writes the renderer's stand-in screens as PNG files, to look at them:
//   render_preview DIR
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "shell/render/SpritePainter.h"
#include "shell/render/PngScreenshot.h"
#include "shell/render/PreviewScene.h"

// Builds three scenes one after another, each in its own block with its own Engine, so no objects
// carry over from one picture to the next. In each block the scene is filled first, then one frame
// of 1/60 second is run, and only then is it painted to a 720 x 1280 PNG. The first picture that
// fails ends the program with 1, and the ones already written stay.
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
    {
        // Every icon, shape and a row of flags, to check the drawings.
        Engine engine;
        Scene& scene = engine.GetScene();
        SceneObject& back = scene.CreateObject("Back");
        back.Rect().Stretch();
        back.AddComponent<Image>().SetColor({1, 1, 1, 1});
        std::vector<std::string> names;
        // Keeps only names that Normalize returns unchanged, so a name it maps to another one gets
        // no second cell. Icons stop at 40; shapes and flags are added without a limit.
        for (auto& n : SpritePainter::IconNames())
            if (SpritePainter::Normalize(n) == n && names.size() < 40) names.push_back(n);
        for (auto& n : SpritePainter::ShapeNames()) names.push_back(n);
        for (const char* f : {"flag_eg", "flag_sa", "flag_ae", "flag_jo", "flag_ps", "flag_sd", "flag_iq", "flag_sy",
                              "flag_ye", "flag_lb", "flag_kw", "flag_qa", "flag_bh", "flag_om", "flag_ma", "flag_dz",
                              "flag_tn", "flag_ly", "flag_mr", "flag_so", "flag_dj", "flag_tr", "flag_us", "flag_gb",
                              "flag_zz", "no_such_sprite"})
            names.push_back(f);
        int i = 0;
        for (auto& n : names) {
            // Six columns, 58 apart, in rows 50 apart; i / 6 is an integer division and gives the
            // row. Item 13 is column 1, row 2: x = 66, y = 108.
            float x = 8 + (i % 6) * 58.f, y = 8 + (i / 6) * 50.f;
            SceneObject& o = scene.CreateObject(n, &back);
            // 13 on either side centres the 32 wide picture in its 58 wide cell.
            o.Rect().SetFrame(x + 13, y, 32, 32);
            auto& image = o.AddComponent<Image>();
            image.SetSprite(n);
            // rfind from position 0 can match only at the start, so this is a prefix test.
            image.SetColor(n.rfind("flag_", 0) == 0 || n == "google" ? Color{1, 1, 1, 1} : Color::FromBytes(0x1E, 0x6F, 0xD9));
            SceneObject& label = scene.CreateObject(n + "Label", &back);
            label.Rect().SetFrame(x, y + 33, 58, 14);
            auto& t = label.AddComponent<Text>();
            t.SetText(n);
            t.SetFontSize(8);
            t.SetAlign(TextAlign::center);
            t.SetColor({0, 0, 0, 1});
            ++i;
        }
        engine.RunFrame(1.0 / 60);
        if (!RenderSceneToPng(scene, 720, 1280, dir + "/preview_sprites.png")) return 1;
    }
    std::printf("wrote %s/preview_login.png and %s/preview_home.png\n", dir.c_str(), dir.c_str());
    return 0;
}
