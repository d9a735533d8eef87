#pragma once
// Path helpers shared by the painters: rounded rectangles, circles, stars.

#include "engine/Math.h"
#include "engine/ui/Image.h"

typedef struct _cairo cairo_t;

class ShapePath {
public:
    static void RoundedRect(cairo_t* cr, Rect box, float radius);
    // The outline of an image's shape inside its box.
    static void ForShape(cairo_t* cr, Rect box, ImageShape shape, float radius);
    static void Circle(cairo_t* cr, float cx, float cy, float r);
    // A star with `points` tips, the first one straight up.
    static void Star(cairo_t* cr, float cx, float cy, float outer, float inner, int points = 5);
    static void SetColor(cairo_t* cr, Color color, float alpha = 1);
    // 0xRRGGBB.
    static Color Hex(unsigned rgb, float alpha = 1);
};
