/*
 * Adds outlines to the current Cairo path and turns colours into Cairo sources; filling, stroking
 * or clipping the path is left to the caller. The curved outlines open a new sub-path first, so
 * several can be gathered and drawn at once without a joining line.
 */
#include "shell/render/ShapePath.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

void ShapePath::RoundedRect(cairo_t* cr, Rect b, float radius) {
    // Half the shorter side is the largest radius that fits: a 40 × 20 box asked for 15 gets 10.
    float r = std::clamp(radius, 0.f, std::min(b.width, b.height) / 2);
    if (r <= 0.01f) {
        cairo_rectangle(cr, b.x, b.y, b.width, b.height);
        return;
    }
    constexpr double pi = M_PI;
    cairo_new_sub_path(cr);
    cairo_arc(cr, b.x + b.width - r, b.y + r, r, -pi / 2, 0);
    cairo_arc(cr, b.x + b.width - r, b.y + b.height - r, r, 0, pi / 2);
    cairo_arc(cr, b.x + r, b.y + b.height - r, r, pi / 2, pi);
    cairo_arc(cr, b.x + r, b.y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void ShapePath::ForShape(cairo_t* cr, Rect box, ImageShape shape, float radius) {
    switch (shape) {
    case ImageShape::rectangle: cairo_rectangle(cr, box.x, box.y, box.width, box.height); break;
    case ImageShape::roundedRectangle: RoundedRect(cr, box, radius > 0 ? radius : 8); break;
    case ImageShape::circle: {
        // An ellipse when the box is not square.
        cairo_save(cr);
        cairo_translate(cr, box.x + box.width / 2, box.y + box.height / 2);
        // The floor keeps a zero-sized box from giving a zero scale, which puts the Cairo context
        // into an error state.
        cairo_scale(cr, std::max(box.width, 0.001f) / 2, std::max(box.height, 0.001f) / 2);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_close_path(cr);
        // Restoring keeps the path but drops the scale, so a later stroke has an even width.
        cairo_restore(cr);
        break;
    }
    }
}

void ShapePath::Circle(cairo_t* cr, float cx, float cy, float r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_close_path(cr);
}

void ShapePath::Star(cairo_t* cr, float cx, float cy, float outer, float inner, int points) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // Five points give ten corners 36° apart, alternating between the outer and the inner
        // radius.
        double angle = -M_PI / 2 + i * M_PI / points;
        double r = (i % 2 == 0) ? outer : inner;
        double x = cx + r * std::cos(angle), y = cy + r * std::sin(angle);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

void ShapePath::SetColor(cairo_t* cr, Color c, float alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha); }

Color ShapePath::Hex(unsigned rgb, float alpha) {
    return Color::FromBytes((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, static_cast<int>(alpha * 255));
}
