#pragma once
// Country flags for sprite names "flag_XX" (XX: a two-letter country code), drawn as
// simple stripes and marks of our own. The country picker's designs (CountryFlags in
// app/account) are drawn first; codes it lacks use the drawings here, and codes without
// either get stripes in colours chosen from the code, so each still looks different.

#include <string>

#include "engine/Math.h"

typedef struct _cairo cairo_t;

class FlagPainter {
public:
    // Draws the flag as large as fits `box` at 3:2, centred. `code` in any case.
    static void Draw(cairo_t* cr, const std::string& code, Rect box, float alpha);
    // Whether the code has a drawing of its own (not the fallback stripes).
    static bool HasDrawing(const std::string& code);
};
