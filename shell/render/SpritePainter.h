#pragma once
// The app's sprites, drawn as vector paths of our own: navigation and action icons,
// sign-in marks, country flags ("flag_XX") and a few named shapes. Icons are drawn on
// a 24-unit grid fitted into the image's box and take the image's tint. A name we do
// not know draws a neutral rounded square, so a missing icon is visible, not silent.

#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/Image.h"

typedef struct _cairo cairo_t;

enum class SpriteKind { icon, flag, shape, unknown };

class SpritePainter {
public:
    // Lower case, '-' and ' ' as '_', without "icon_"/"ic_" prefixes and "_icon" suffixes.
    static std::string Normalize(const std::string& name);
    static SpriteKind KindOf(const std::string& name);
    // Draws the sprite into `box` (user units) in `color`; `shape` and `radius` are the
    // image's own, used by the named shapes. Returns false for an unknown name (after
    // drawing the neutral square).
    static bool Draw(cairo_t* cr, const std::string& name, Rect box, Color color, ImageShape shape, float radius);
    // Adds the outline of a named shape (card, pill, ...) to the path; false for other names.
    static bool ShapeOutline(cairo_t* cr, const std::string& name, Rect box, ImageShape shape, float radius);
    // Every icon name understood (canonical names, then aliases).
    static std::vector<std::string> IconNames();
    static std::vector<std::string> ShapeNames();
};
