/*
 * Draws a scene with cairo into an image surface in memory that can be saved as PNG. A frame lays
 * out the scene, clears the surface, walks the object tree in order so that later objects cover
 * earlier ones, and ends with the focus ring and the toast. Shapes are drawn in scene units under
 * a scaled matrix, while text and pictures are placed in device pixels. After each frame the state
 * it was drawn from is kept, and NeedsRedraw() compares the current state with it to skip frames
 * that would look the same.
 */
#include "shell/render/SceneRenderer.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Semantics.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextureImage.h"
#include "engine/ui/VideoImage.h"
#include "platform/system/Log.h"
#include "shell/render/ArabicFonts.h"
#include "shell/render/ShapePath.h"
#include "shell/render/SpritePainter.h"

namespace {
// Boxes that merely touch do not overlap: one that ends at x = 100 shares no pixel with one that
// starts there.
bool Overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && a.x + a.width > b.x && a.y < b.y + b.height && a.y + a.height > b.y;
}

// The shape an object clips its children to: its own image's shape when it has one.
void ClipPath(cairo_t* cr, const SceneObject& object, Rect box) {
    if (auto* image = object.GetComponent<Image>(); image && image->IsEnabled()) {
        if (image->Sprite().empty()) {
            ShapePath::ForShape(cr, box, image->Shape(), image->CornerRadius());
            return;
        }
        // A sprite without an outline of its own returns false and falls through to the plain
        // rectangle.
        if (SpritePainter::ShapeOutline(cr, image->Sprite(), box, image->Shape(), image->CornerRadius())) return;
    }
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
}

const Color captionText = Color::FromBytes(0x20, 0x21, 0x24);
const Color quietIcon = Color::FromBytes(0x5F, 0x63, 0x68);
const Color focusRingOuter = Color::FromBytes(0x0B, 0x1F, 0x3A);
const Color focusRingInner = Color::FromBytes(0xFF, 0xFF, 0xFF);
const Color fieldOutline = Color::FromBytes(0x76, 0x76, 0x76);
const Color placeholderPicture = Color::FromBytes(0xE4, 0xE6, 0xEB);
}

SceneRenderer::SceneRenderer(int pixelWidth, int pixelHeight, float scale, const std::string& fontFamily)
    : pixelWidth(std::max(1, pixelWidth)), pixelHeight(std::max(1, pixelHeight)), scale(scale > 0 ? scale : 1),
      text(fontFamily) {
    CreateSurface();
}

SceneRenderer::~SceneRenderer() {
    // The context goes first, as it draws on the surface.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The font is looked up before anything is built; without one the result is null and the reason
// goes to `error`, when the caller gave a place for it.
std::unique_ptr<SceneRenderer> SceneRenderer::Create(int pixelWidth, int pixelHeight, float scale, std::string* error) {
    ArabicFontChoice font = ArabicFonts::Find();
    if (font.family.empty()) {
        if (error) *error = font.error;
        return nullptr;
    }
    return std::make_unique<SceneRenderer>(pixelWidth, pixelHeight, scale, font.family);
}

// Also serves the constructor, when there is no context or surface yet to release.
void SceneRenderer::CreateSurface() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    cr = cairo_create(surface);
    // The new surface is empty, so the record of the last frame is dropped and the next check asks
    // for a redraw.
    drawn = {};
}

void SceneRenderer::SetToastSource(const DesktopSystem* system, std::function<double()> clock) {
    toast = ToastOverlay(system, std::move(clock));
    // The kept frame was drawn with the old toast source, so it no longer counts as current.
    drawn.valid = false;
}

// Sizes below 1 become 1, and a scale of zero or less keeps the current one. When nothing changes
// the surface stays, picture included; otherwise it is replaced and is blank until the next
// Render().
void SceneRenderer::Resize(int width, int height, float newScale) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (newScale <= 0) newScale = scale;
    if (width == pixelWidth && height == pixelHeight && newScale == scale) return;
    pixelWidth = width;
    pixelHeight = height;
    scale = newScale;
    CreateSurface();
}

// Gathers what decides how a frame looks. Anything new that changes the picture without raising
// the scene's change count has to be added here, or RenderIfChanged() will skip the frame.
SceneRenderer::DrawnState SceneRenderer::CurrentState(Scene& scene) {
    DrawnState state;
    state.scene = &scene;
    state.changeCount = scene.ChangeCount();
    state.focused = scene.GetEngine() ? static_cast<const void*>(scene.GetEngine()->FocusedInput()) : nullptr;
    state.keyboardFocus = scene.GetEngine() ? static_cast<const void*>(scene.GetEngine()->Keyboard().Focused()) : nullptr;
    state.toast = toast.Look();
    state.width = pixelWidth;
    state.height = pixelHeight;
    state.scale = scale;
    state.valid = true;
    return state;
}

bool SceneRenderer::NeedsRedraw(Scene& scene) {
    // Layout runs first, so what it changes is part of the state compared here and not noticed one
    // frame late.
    if (Engine* engine = scene.GetEngine()) engine->UpdateLayout();
    return !(CurrentState(scene) == drawn);
}

bool SceneRenderer::RenderIfChanged(Scene& scene) {
    if (!NeedsRedraw(scene)) return false;
    Render(scene);
    return true;
}

std::optional<double> SceneRenderer::NextAnimationDelay() { return toast.NextChangeIn(); }

void SceneRenderer::Clear() {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Replaces the old pixels outright; the default operator would blend a translucent background
    // over the previous frame.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    ShapePath::SetColor(cr, background);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_flush(surface);
}

void SceneRenderer::Render(Scene& scene) {
    Engine* engine = scene.GetEngine();
    if (engine) engine->UpdateLayout();
    // Taken after layout but before drawing. If drawing itself raises the change count, the stored
    // state is already out of date and the next check draws again.
    DrawnState state = CurrentState(scene);
    // Kept for DrawInput(), which draws a caret only in this input.
    focusedInput = state.focused;
    fontScale = engine ? engine->FontScale() : 1;

    Clear();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_scale(cr, scale, scale);
    // The visible area in scene units: 720 × 1280 pixels at scale 2 are 360 × 640.
    Rect screen{0, 0, pixelWidth / scale, pixelHeight / scale};
    for (std::size_t i = 0; i < scene.RootCount(); ++i) DrawObject(scene.Root(i), screen);
    if (engine)
        // Only a target shows the ring: a heading holding the focus after a screen change
        // is where a screen reader reads, not something to act on.
        if (const SceneObject* focusedObject = engine->Keyboard().Focused()) {
            const Semantics* s = focusedObject->GetComponent<Semantics>();
            if (s && IsFocusableRole(s->role)) DrawFocusRing(*focusedObject);
        }
    // Drawn last, so it lies over the whole scene and the focus ring.
    if (state.toast) DrawToast(*state.toast, screen.Size());
    cairo_restore(cr);
    cairo_surface_flush(surface);

    // The caches are told once per frame, after all drawing, that the frame is over.
    text.EndFrame();
    textures.EndFrame();
    drawn = state;
    ++framesDrawn;
}

Rect SceneRenderer::ToPixels(Rect box) const { return {box.x * scale, box.y * scale, box.width * scale, box.height * scale}; }

// Draws an object's components, then its children over them. An inactive object, or one about to
// be destroyed, hides its whole subtree. `clip` is the visible rectangle in scene units and serves
// only to skip work; the real clipping is done by cairo.
void SceneRenderer::DrawObject(SceneObject& object, Rect clip) {
    if (!object.ActiveInHierarchy() || object.IsPendingDestroy()) return;
    Rect box = object.Rect().WorldRect();
    // Outside the visible area only the object's own components are skipped. Its children are
    // still visited unless it clips them, as they may lie outside its box.
    if (Overlaps(box, clip)) {
        for (auto& component : object.Components()) {
            if (!component->IsEnabled()) continue;
            Component* c = component.get();
            // A TextInput is also a Text, so it has to be tested first; as a plain Text it would
            // lose its placeholder and caret.
            if (auto* input = dynamic_cast<TextInput*>(c))
                DrawInput(*input, box);
            else if (auto* label = dynamic_cast<Text*>(c))
                DrawText(*label, box);
            else if (auto* image = dynamic_cast<Image*>(c))
                DrawImage(*image, box);
            else if (auto* picture = dynamic_cast<TextureImage*>(c))
                DrawTexture(*picture, box);
            else if (auto* dropdown = dynamic_cast<Dropdown*>(c))
                DrawDropdown(*dropdown, box);
            else if (auto* video = dynamic_cast<VideoImage*>(c))
                DrawVideo(*video, box);
        }
    }
    if (object.ChildCount() == 0) return;
    if (!object.ClipsChildren()) {
        for (std::size_t i = 0; i < object.ChildCount(); ++i) DrawObject(object.Child(i), clip);
        return;
    }
    // Nothing of a clipping object's children can show once its box and the visible area have no
    // common part, so the subtree ends here.
    Rect inner = clip.Intersect(box);
    if (inner.width <= 0 || inner.height <= 0) return;
    cairo_save(cr);
    // cairo intersects this path with the clip already set, so nested clips only get narrower, and
    // the restore below brings the outer one back for the next sibling.
    ClipPath(cr, object, box);
    cairo_clip(cr);
    for (std::size_t i = 0; i < object.ChildCount(); ++i) DrawObject(object.Child(i), inner);
    cairo_restore(cr);
}

void SceneRenderer::DrawImage(const Image& image, Rect box) {
    Color color = image.GetColor();
    // An alpha of 0.002 is about half of one step in 8 bits, too little to see.
    if (color.a <= 0.002f || box.width <= 0 || box.height <= 0) return;
    bool clipped = false;
    if (image.IsFilled()) {
        float amount = image.FillAmount();
        // std::clamp lets NaN through, so it is turned into an empty fill first.
        amount = std::isnan(amount) ? 0 : std::clamp(amount, 0.f, 1.f);
        if (amount <= 0) return;
        // The fill is a clip over the whole shape and not a narrower shape, so rounded corners
        // keep their form. A box 200 wide filled to 0.25 from the end shows its last 50 units,
        // from x + 150.
        Rect part = box;
        if (image.GetFillMethod() == FillMethod::horizontal) {
            part.width = box.width * amount;
            if (image.FillFromEnd()) part.x = box.x + box.width - part.width;
        } else {
            part.height = box.height * amount;
            if (image.FillFromEnd()) part.y = box.y + box.height - part.height;
        }
        cairo_save(cr);
        cairo_rectangle(cr, part.x, part.y, part.width, part.height);
        cairo_clip(cr);
        clipped = true;
    }
    if (image.Sprite().empty()) {
        ShapePath::ForShape(cr, box, image.Shape(), image.CornerRadius());
        ShapePath::SetColor(cr, color);
        cairo_fill(cr);
    } else {
        SpritePainter::Draw(cr, image.Sprite(), box, color, image.Shape(), image.CornerRadius());
    }
    if (image.OutlineWidth() > 0 && image.OutlineColor().a > 0) {
        float w = image.OutlineWidth();
        // A stroke lies half on each side of its path, so the path moves in by half the width to
        // keep the outline within the box. The radius shrinks with it: 12 with an outline of 2
        // becomes 11.
        Rect inner{box.x + w / 2, box.y + w / 2, box.width - w, box.height - w};
        ShapePath::ForShape(cr, inner, image.Shape(), std::max(0.f, image.CornerRadius() - w / 2));
        ShapePath::SetColor(cr, image.OutlineColor());
        cairo_set_line_width(cr, w);
        cairo_stroke(cr);
    }
    if (clipped) cairo_restore(cr);
}

// Two rings, dark outside and white inside: one of them keeps 3:1 against whatever is
// under the focused target, light or dark.
void SceneRenderer::DrawFocusRing(const SceneObject& object) {
    Rect box = object.Rect().WorldRect();
    // The ring is drawn after the tree, when the objects' clips are gone, so the box is cut by
    // hand to every clipping ancestor. A target scrolled out of view ends up empty and gets no
    // ring.
    for (const SceneObject* p = object.Parent(); p; p = p->Parent())
        if (p->ClipsChildren()) box = box.Intersect(p->Rect().WorldRect());
    if (box.width <= 0 || box.height <= 0) return;
    const float ring = 2;
    cairo_save(cr);
    cairo_set_line_width(cr, ring);
    // Each stroke is 2 wide and centred 1 unit off the box's edge, so the dark ring covers the 2
    // units outside and the white one the 2 units inside. Their radii of 9 and 7 meet at 8 on the
    // edge.
    ShapePath::RoundedRect(cr, {box.x - ring / 2, box.y - ring / 2, box.width + ring, box.height + ring}, 8 + ring / 2);
    ShapePath::SetColor(cr, focusRingOuter);
    cairo_stroke(cr);
    ShapePath::RoundedRect(cr, {box.x + ring / 2, box.y + ring / 2, box.width - ring, box.height - ring},
                           std::max(0.f, 8 - ring / 2));
    ShapePath::SetColor(cr, focusRingInner);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void SceneRenderer::DrawTexture(const TextureImage& image, Rect box) {
    Color color = image.GetColor();
    if (color.a <= 0.002f || box.width <= 0 || box.height <= 0) return;
    // The edges are rounded, not the size, so neighbours that share an edge leave neither a gap
    // nor an overlap. At scale 1.5 a box from 1 to 2 covers pixels 2 to 3, and the next one starts
    // at 3.
    int x0 = static_cast<int>(std::lround(box.x * scale)), y0 = static_cast<int>(std::lround(box.y * scale));
    int x1 = static_cast<int>(std::lround((box.x + box.width) * scale));
    int y1 = static_cast<int>(std::lround((box.y + box.height) * scale));
    // The picture belongs to the cache and is not destroyed here; null leads to the placeholder
    // below.
    cairo_surface_t* picture = textures.Cover(image.GetTexture(), x1 - x0, y1 - y0);
    cairo_save(cr);
    ShapePath::ForShape(cr, box, image.Shape(), image.CornerRadius());
    if (picture) {
        cairo_clip(cr);
        // The clip set above stays where it is when the matrix is reset, and the picture is then
        // painted pixel for pixel.
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, picture, x0, y0);
        cairo_paint_with_alpha(cr, color.a);
    } else {
        // Not loaded yet (or unreadable): a quiet placeholder of the same shape.
        ShapePath::SetColor(cr, placeholderPicture, color.a);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// The player's picture as it is (no copy), scaled to fit the box with its aspect kept.
// The box's pixels go back to the player, which then draws its pictures at that size.
void SceneRenderer::DrawVideo(VideoImage& video, Rect box) {
    const Rect shown = ToPixels(box);
    // Comes before the checks on the frame, so the player learns the size even while it has no
    // picture yet.
    video.SetShownPixels(static_cast<int>(std::lround(shown.width)), static_cast<int>(std::lround(shown.height)));
    const VideoFrame* frame = video.Frame();
    if (!frame || !frame->pixels || frame->width <= 0 || frame->height <= 0) return;
    Rect fit = VideoImage::Fit(box, frame->width, frame->height);
    if (fit.width <= 0 || fit.height <= 0) return;
    // cairo draws straight from the frame's memory, so the surface must be gone before those
    // pixels are.
    cairo_surface_t* picture = cairo_image_surface_create_for_data(frame->pixels.get(), CAIRO_FORMAT_RGB24, frame->width,
                                                                   frame->height, static_cast<int>(frame->stride));
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, fit.x, fit.y, fit.width, fit.height);
    cairo_clip(cr);
    const Rect pixels = ToPixels(fit);
    const double sx = pixels.width / frame->width, sy = pixels.height / frame->height;
    // Within half a pixel of its own size (the player rounds the fitted size): copied as is.
    if (std::fabs(pixels.width - frame->width) <= 0.5 && std::fabs(pixels.height - frame->height) <= 0.5) {
        // Drawn at its own size: a straight copy, no filtering.
        cairo_identity_matrix(cr);
        // Whole pixel positions and the nearest filter copy each pixel unchanged, where a fraction
        // would blur the picture.
        cairo_set_source_surface(cr, picture, std::round(pixels.x), std::round(pixels.y));
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    } else {
        cairo_identity_matrix(cr);
        cairo_translate(cr, pixels.x, pixels.y);
        cairo_scale(cr, sx, sy);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        // Repeats the border pixels outward; otherwise the filter would mix in transparent ones
        // and leave a soft rim.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    }
    if (video.GetColor().a >= 0.998f)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, video.GetColor().a);
    cairo_restore(cr);
    // The restore above has let go of the source that used this surface, so this ends the last
    // hold on the frame's pixels.
    cairo_surface_destroy(picture);
}

// Gives a label's style in device pixels. Sizes below 1 count as 1, then the user's font scale and
// the pixel scale apply: 16 at 1.25 and scale 2 gives 40 pixels.
TextStyle SceneRenderer::StyleOf(const Text& label) const {
    return TextPainter::StyleOf(label, std::max(1.f, label.FontSize()) * fontScale * scale);
}

void SceneRenderer::DrawText(const Text& label, Rect box) {
    if (label.GetText().empty()) return;
    // Position and font size are both passed in pixels, matching how StyleOf() sizes the text.
    text.Draw(cr, label.GetText(), StyleOf(label), ToPixels(box), label.GetColor());
}

void SceneRenderer::DrawInput(const TextInput& input, Rect box) {
    TextStyle style = StyleOf(input);
    // Set before the text is drawn and the caret is placed, so both are laid out with the same
    // style.
    style.keepEnd = !style.wrap;
    Rect pixels = ToPixels(box);
    Color color = input.GetColor();
    if (input.GetText().empty()) {
        // Faded, yet readable: three quarters of the text colour keeps 4.5:1 on light
        // fields, under the loader's dim too.
        Color hint = color;
        hint.a *= 0.75f;
        text.Draw(cr, input.Placeholder(), style, pixels, hint);
    } else {
        text.Draw(cr, input.GetText(), style, pixels, color);
    }
    // Compared by address with the input that had the focus when this frame began.
    if (focusedInput != &input || color.a <= 0) return;
    Rect caret = text.CaretRect(input.GetText(), style, pixels);
    // 1.5 units wide, in whole pixels and never less than one: 3 pixels at scale 2, and 1 at scale
    // 0.5. Together with the rounded x this keeps the caret sharp.
    float width = std::max(1.f, std::round(1.5f * scale));
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::round(caret.x - width / 2), caret.y, width, caret.height);
    ShapePath::SetColor(cr, color);
    cairo_fill(cr);
    cairo_restore(cr);
}

void SceneRenderer::DrawDropdown(const Dropdown& dropdown, Rect box) {
    if (box.width <= 0 || box.height <= 0) return;
    Color color = dropdown.GetColor();
    ShapePath::RoundedRect(cr, box, std::min(8.f, box.height / 2));
    ShapePath::SetColor(cr, color);
    // Keeps the path, as the outline below strokes the same one.
    cairo_fill_preserve(cr);
    // The edge keeps 3:1 against the card and the field.
    ShapePath::SetColor(cr, fieldOutline);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    // Right to left: the option's picture at the right, its text beside it, the arrow at the left.
    float arrow = std::min(16.f, box.height - 8);
    SpritePainter::Draw(cr, "chevron_down", {box.x + 8, box.y + (box.height - arrow) / 2, arrow, arrow}, quietIcon,
                        ImageShape::rectangle, 0);
    const DropdownOption* option = dropdown.SelectedOption();
    if (!option) return;
    // Insets as the open list's rows have them (engine/ui/Dropdown.cpp), so the picked
    // option's flag and text stay in place when the list opens over the caption.
    float right = box.x + box.width - 8;
    if (!option->sprite.empty()) {
        // At most 20 units high and 1.4 times as wide, so 28 in a tall enough box. With the inset
        // and the gap after it the text then ends 44 units from the right edge.
        float h = std::min(20.f, box.height - 8), w = h * 1.4f;
        SpritePainter::Draw(cr, option->sprite, {right - w, box.y + (box.height - h) / 2, w, h}, Color{1, 1, 1, 1},
                            ImageShape::rectangle, 0);
        right -= w + 8;
    }
    // The text starts past the arrow: 8 + 16 + 6 = 30 units from the left. In a box 200 wide with
    // a picture that leaves 30 to 156, and a box too narrow for both shows no text.
    float left = box.x + 8 + arrow + 6;
    if (right <= left) return;
    TextStyle style;
    style.pixelSize = 16 * fontScale * scale;
    style.rightToLeft = true;
    text.Draw(cr, option->text, style, ToPixels({left, box.y, right - left, box.height}), captionText);
}

void SceneRenderer::DrawToast(const ToastLook& look, Vec2 screen) {
    TextStyle style;
    style.pixelSize = 14 * fontScale * scale;
    style.rightToLeft = true;
    style.align = TextAlign::center;
    // A long message, or larger text, wraps onto more lines: a toast is never cut.
    style.wrap = true;
    style.maxLines = 0;
    style.verticalAlign = TextVerticalAlign::top;
    // Keeps 32 units free at each side: a screen 360 wide at scale 2 gives lines of up to 592
    // pixels. The pill adds 18 units of padding per side, so at 332 units it still fits.
    float maxWidth = std::max(1.f, (screen.x - 64) * scale);
    // The text is drawn below with this same width, centred on the screen, so its lines break
    // exactly as measured here.
    Vec2 size = text.Measure(look.text, style, maxWidth);
    float padX = 18 * scale, padY = 10 * scale;
    float pillWidth = std::max(48 * scale, size.x + 2 * padX);
    float pillHeight = size.y + 2 * padY;
    float x = (screen.x * scale - pillWidth) / 2;
    // The bottom edge is fixed, so a toast with more lines grows upwards.
    float y = (screen.y - toastBottomMargin) * scale - pillHeight;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    ShapePath::RoundedRect(cr, {x, y, pillWidth, pillHeight}, pillHeight / 2);
    ShapePath::SetColor(cr, toastBackground, look.opacity);
    cairo_fill(cr);
    Color ink = toastText;
    // The text fades together with the pill behind it.
    ink.a *= look.opacity;
    // Room to spare below the lines, so rounding never drops the last one.
    text.Draw(cr, look.text, style, {(screen.x * scale - maxWidth) / 2, y + padY, maxWidth, size.y + style.pixelSize}, ink);
    cairo_restore(cr);
}

// Writes whatever the surface holds and draws nothing itself, so Render() has to come first. A
// failure is logged with cairo's reason and returned as false.
bool SceneRenderer::SavePng(const std::string& path) const {
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        LogError("Could not write the screenshot " + path + ": " + cairo_status_to_string(status));
        return false;
    }
    return true;
}
