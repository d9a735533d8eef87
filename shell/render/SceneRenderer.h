#pragma once
// Draws the engine's scene graph into a Cairo image surface: every active object in
// tree order (parents before children, later siblings on top, as the hit test sees
// them), clipping the children of objects that clip, then the toast overlay.
//
// Drawing is on demand: RenderIfChanged draws only when the scene's change count, the
// focused input, the toast or the surface size moved since the last frame it drew.
// Scene coordinates are logical units; the surface is `scale` pixels per unit.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Math.h"
#include "shell/render/TextPainter.h"
#include "shell/render/TextureCache.h"
#include "shell/render/ToastOverlay.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class Scene;
class SceneObject;
class Image;
class TextureImage;
class VideoImage;
class Text;
class TextInput;
class Dropdown;
class DesktopSystem;

class SceneRenderer {
public:
    // fontFamily: from ArabicFonts::Find (see Create).
    SceneRenderer(int pixelWidth, int pixelHeight, float scale, const std::string& fontFamily);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // A renderer with the installed Arabic font, or none and the reason in `error`.
    static std::unique_ptr<SceneRenderer> Create(int pixelWidth, int pixelHeight, float scale, std::string* error);

    // The toast comes from the desktop system; clock as for ToastOverlay.
    void SetToastSource(const DesktopSystem* system, std::function<double()> clock = {});
    void Resize(int pixelWidth, int pixelHeight, float scale);

    // Draws when something visible changed since the last frame drawn; returns whether it drew.
    bool RenderIfChanged(Scene& scene);
    bool NeedsRedraw(Scene& scene);
    // Draws the whole frame now.
    void Render(Scene& scene);
    // Fills the surface with the background only (the cheapest frame).
    void Clear();
    // Seconds until an overlay animation needs the next frame; none when still.
    std::optional<double> NextAnimationDelay();

    cairo_surface_t* Surface() const { return surface; }
    int PixelWidth() const { return pixelWidth; }
    int PixelHeight() const { return pixelHeight; }
    float Scale() const { return scale; }
    std::uint64_t FramesDrawn() const { return framesDrawn; }
    bool SavePng(const std::string& path) const;

    Color background = Color::FromBytes(0xF4, 0xF5, 0xF7);
    // The toast's pill and text.
    Color toastBackground = Color::FromBytes(0x32, 0x32, 0x36, 0xF0);
    Color toastText = Color::FromBytes(0xFF, 0xFF, 0xFF);
    // Lifts the toast above the bottom navigation.
    float toastBottomMargin = 88;

private:
    struct DrawnState {
        const Scene* scene = nullptr;
        std::uint64_t changeCount = 0;
        const void* focused = nullptr;
        const void* keyboardFocus = nullptr;
        std::optional<ToastLook> toast;
        int width = 0, height = 0;
        float scale = 0;
        bool valid = false;
        bool operator==(const DrawnState&) const = default;
    };

    void CreateSurface();
    DrawnState CurrentState(Scene& scene);
    void DrawObject(SceneObject& object, Rect clip);
    void DrawImage(const Image& image, Rect box);
    void DrawTexture(const TextureImage& image, Rect box);
    void DrawVideo(VideoImage& video, Rect box);
    void DrawText(const Text& text, Rect box);
    void DrawInput(const TextInput& input, Rect box);
    void DrawDropdown(const Dropdown& dropdown, Rect box);
    void DrawToast(const ToastLook& toast, Vec2 screen);
    void DrawFocusRing(const SceneObject& object);
    TextStyle StyleOf(const Text& text) const;
    Rect ToPixels(Rect box) const;

    int pixelWidth;
    int pixelHeight;
    float scale;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    TextPainter text;
    TextureCache textures;
    ToastOverlay toast;
    DrawnState drawn;
    const void* focusedInput = nullptr;
    std::uint64_t framesDrawn = 0;
    float fontScale = 1;  // the engine's, for the frame being drawn
};
