/*
 * Draws a country's flag into a box with cairo, on a canvas 20 units high that is scaled to fit
 * and centred. Draw looks for a picker design first, then for an entry in the built-in table, and
 * otherwise makes stripes from a hash of the code. Shapes are painted in order, later ones over
 * earlier ones, so the order of calls within a drawing matters. Table drawings count on a canvas
 * 30 units wide, while design shapes use fractions and fit any width.
 */
#include "shell/render/FlagPainter.h"

#include <algorithm>
#include <cairo.h>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "app/account/CountryFlags.h"
#include "shell/render/ShapePath.h"

namespace {
// Flags are drawn on a 30 × 20 canvas.
constexpr float W = 30, H = 20;

// cairo_fill also clears the current path, so the helpers that end here leave nothing behind for
// the next shape.
void Fill(cairo_t* cr, unsigned rgb) {
    ShapePath::SetColor(cr, ShapePath::Hex(rgb));
    cairo_fill(cr);
}
void Box(cairo_t* cr, float x, float y, float w, float h, unsigned rgb) {
    cairo_rectangle(cr, x, y, w, h);
    Fill(cr, rgb);
}
// Stripes share the height equally. A colour listed twice in a row makes a double stripe: four
// entries with the middle two alike give bands of 5, 10 and 5 units.
void HStripes(cairo_t* cr, std::initializer_list<unsigned> colors) {
    float h = H / colors.size(), y = 0;
    for (unsigned c : colors) {
        // The extra 0.05 runs under the next stripe, which is painted over it, so no seam shows
        // between them. The last stripe's surplus lies outside the canvas and is cut off by the
        // clip in Draw.
        Box(cr, 0, y, W, h + 0.05f, c);
        y += h;
    }
}
// The same division across the width: three colours give bands of 10 units, two give 15.
void VStripes(cairo_t* cr, std::initializer_list<unsigned> colors) {
    float w = W / colors.size(), x = 0;
    for (unsigned c : colors) {
        Box(cr, x, 0, w + 0.05f, H, c);
        x += w;
    }
}
void Star(cairo_t* cr, float cx, float cy, float r, unsigned rgb) {
    ShapePath::Star(cr, cx, cy, r, r * 0.4f);
    Fill(cr, rgb);
}
void Disc(cairo_t* cr, float cx, float cy, float r, unsigned rgb) {
    ShapePath::Circle(cr, cx, cy, r);
    Fill(cr, rgb);
}
// A crescent: the disc at (cx, cy) less the disc shifted by dx. Works on any field.
void Crescent(cairo_t* cr, float cx, float cy, float r, float dx, float innerR, unsigned rgb, float dy = 0) {
    cairo_save(cr);
    cairo_rectangle(cr, -1, -1, W + 2, H + 2);
    // For "dz" the disc spans x from 9.8 to 20.2 and this hole from 12.2 to 20.8, which leaves 2.4
    // units at the left and an opening at the right.
    ShapePath::Circle(cr, cx + dx, cy + dy, innerR);
    // With the even-odd rule the circle inside the rectangle becomes a hole, so the clip lets
    // through everything except the cut-out. Whatever was painted there before stays visible.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    Disc(cr, cx, cy, r, rgb);
    // Drops the clip and the fill rule; otherwise a star drawn next would be cut by the same hole.
    cairo_restore(cr);
}
// The base is the whole left edge and the tip lies at mid-height, depth units in. It goes over the
// stripes, so call it after them.
void Triangle(cairo_t* cr, float depth, unsigned rgb) {
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, depth, H / 2);
    cairo_line_to(cr, 0, H);
    cairo_close_path(cr);
    Fill(cr, rgb);
}
// A white band at the hoist with a toothed edge (Qatar, Bahrain).
void Serrated(cairo_t* cr, float bandWidth, int teeth, unsigned field) {
    Box(cr, 0, 0, W, H, field);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, bandWidth, 0);
    // Each tooth takes an equal share of the height. With 5 teeth and a band of 8, step is 4: the
    // first tip is at (10.5, 2) and the edge is back at (8, 4). The last tooth ends at the bottom
    // edge, where the outline turns back to the left.
    float step = H / teeth;
    for (int i = 0; i < teeth; ++i) {
        cairo_line_to(cr, bandWidth + 2.5f, step * i + step / 2);
        cairo_line_to(cr, bandWidth, step * (i + 1));
    }
    cairo_line_to(cr, 0, H);
    cairo_close_path(cr);
    Fill(cr, 0xFFFFFF);
}
// x is the middle of the upright, not its left edge: x = 11 with thickness 3.5 covers 9.25 to
// 12.75. Two calls, the wider first, give a cross with a border.
void Cross(cairo_t* cr, float x, float thickness, unsigned rgb) {
    Box(cr, x - thickness / 2, 0, thickness, H, rgb);
    Box(cr, 0, H / 2 - thickness / 2, W, thickness, rgb);
}

using Drawing = std::function<void(cairo_t*)>;

// Built on the first call and kept for the rest of the run. Keys are lower case, so look them up
// through Lower; a new entry must draw for the 30 × 20 canvas and set any line width it strokes
// with.
const std::map<std::string, Drawing>& Drawings() {
    static const std::map<std::string, Drawing> table = {
        {"eg", [](cairo_t* cr) { HStripes(cr, {0xCE1126, 0xFFFFFF, 0x000000}); Disc(cr, 15, 10, 2.2f, 0xC09300); }},
        {"sa", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0x006C35);
             ShapePath::RoundedRect(cr, {8, 5.5f, 14, 4}, 1.5f);
             Fill(cr, 0xFFFFFF);
             Box(cr, 8, 12.5f, 14, 1.3f, 0xFFFFFF);
         }},
        {"ae", [](cairo_t* cr) { HStripes(cr, {0x00732F, 0xFFFFFF, 0x000000}); Box(cr, 0, 0, 7.5f, H, 0xFF0000); }},
        {"jo", [](cairo_t* cr) {
             HStripes(cr, {0x000000, 0xFFFFFF, 0x007A3D});
             Triangle(cr, 15, 0xCE1126);
             Star(cr, 5, 10, 1.8f, 0xFFFFFF);
         }},
        {"ps", [](cairo_t* cr) { HStripes(cr, {0x000000, 0xFFFFFF, 0x007A3D}); Triangle(cr, 12, 0xCE1126); }},
        {"sd", [](cairo_t* cr) { HStripes(cr, {0xD21034, 0xFFFFFF, 0x000000}); Triangle(cr, 11, 0x007229); }},
        {"iq", [](cairo_t* cr) {
             HStripes(cr, {0xCE1126, 0xFFFFFF, 0x000000});
             ShapePath::RoundedRect(cr, {9.5f, 8.6f, 11, 2.8f}, 1);
             Fill(cr, 0x007A3D);
         }},
        {"sy", [](cairo_t* cr) {
             HStripes(cr, {0xCE1126, 0xFFFFFF, 0x000000});
             Star(cr, 10.5f, 10, 2.3f, 0x007A3D);
             Star(cr, 19.5f, 10, 2.3f, 0x007A3D);
         }},
        {"ye", [](cairo_t* cr) { HStripes(cr, {0xCE1126, 0xFFFFFF, 0x000000}); }},
        {"lb", [](cairo_t* cr) {
             HStripes(cr, {0xEE161F, 0xFFFFFF, 0xFFFFFF, 0xEE161F});
             cairo_move_to(cr, 15, 5.5f);
             cairo_line_to(cr, 20.5f, 13.5f);
             cairo_line_to(cr, 9.5f, 13.5f);
             cairo_close_path(cr);
             Fill(cr, 0x00A651);
             // Starts at 13.4, just above the triangle's base at 13.5, so the two green parts join
             // without a gap.
             Box(cr, 14.3f, 13.4f, 1.4f, 1.6f, 0x00A651);
         }},
        {"kw", [](cairo_t* cr) {
             HStripes(cr, {0x007A3D, 0xFFFFFF, 0xCE1126});
             cairo_move_to(cr, 0, 0);
             // The short side runs from 6.67 to 13.33, exactly the height of the white stripe, so
             // the slanted edges meet the stripe borders.
             cairo_line_to(cr, 7.5f, H / 3);
             cairo_line_to(cr, 7.5f, 2 * H / 3);
             cairo_line_to(cr, 0, H);
             cairo_close_path(cr);
             Fill(cr, 0x000000);
         }},
        {"qa", [](cairo_t* cr) { Serrated(cr, 8, 9, 0x8A1538); }},
        {"bh", [](cairo_t* cr) { Serrated(cr, 8, 5, 0xCE1126); }},
        {"om", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0xDB161B);
             // The white and green bands start at x = 9, so the red ground remains as the left
             // column and the middle band.
             Box(cr, 9, 0, W - 9, H / 3, 0xFFFFFF);
             Box(cr, 9, 2 * H / 3, W - 9, H / 3, 0x008000);
         }},
        {"ma", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0xC1272D);
             // Uses the path function directly because the Star helper would fill it; here only
             // the outline is stroked and the red field shows inside.
             ShapePath::Star(cr, 15, 10.4f, 5.5f, 2.1f);
             ShapePath::SetColor(cr, ShapePath::Hex(0x006233));
             cairo_set_line_width(cr, 1.1);
             cairo_stroke(cr);
         }},
        {"dz", [](cairo_t* cr) {
             VStripes(cr, {0x006633, 0xFFFFFF});
             Crescent(cr, 15, 10, 5.2f, 1.5f, 4.3f, 0xD21034);
             Star(cr, 17.6f, 10, 2.2f, 0xD21034);
         }},
        {"tn", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0xE70013);
             Disc(cr, 15, 10, 5.6f, 0xFFFFFF);
             // The hole in the crescent shows the white disc beneath, so the disc must be painted
             // first.
             Crescent(cr, 15, 10, 4.2f, 1.1f, 3.4f, 0xE70013);
             Star(cr, 16.3f, 10, 2, 0xE70013);
         }},
        {"ly", [](cairo_t* cr) {
             HStripes(cr, {0xE70013, 0x000000, 0x000000, 0x239E46});
             Crescent(cr, 14.3f, 10, 3.6f, 1.1f, 3, 0xFFFFFF);
             Star(cr, 17.3f, 10, 1.6f, 0xFFFFFF);
         }},
        {"mr", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0x00A95C);
             Box(cr, 0, 0, W, 3, 0xD01C1F);
             Box(cr, 0, 17, W, 3, 0xD01C1F);
             // With no sideways shift and a hole 1.6 higher, the horns point up: the disc ends at
             // y = 14.7 and the hole at 12.3, leaving 2.4 units at the bottom.
             Crescent(cr, 15, 9.5f, 5.2f, 0, 4.4f, 0xFFD700, -1.6f);
             Star(cr, 15, 8.2f, 1.8f, 0xFFD700);
         }},
        {"so", [](cairo_t* cr) { Box(cr, 0, 0, W, H, 0x4189DD); Star(cr, 15, 10.4f, 5, 0xFFFFFF); }},
        {"dj", [](cairo_t* cr) {
             HStripes(cr, {0x6AB2E7, 0x12AD2B});
             Triangle(cr, 13, 0xFFFFFF);
             Star(cr, 4.8f, 10, 2, 0xD7141A);
         }},
        {"tr", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0xE30A17);
             Crescent(cr, 11, 10, 5, 1.3f, 4, 0xFFFFFF);
             Star(cr, 16.8f, 10, 2.3f, 0xFFFFFF);
         }},
        {"us", [](cairo_t* cr) {
             // H is a float, so the divisions keep their fractions and each stripe is about 1.54
             // high. Even indexes are red, which makes both the first and the last stripe red.
             for (int i = 0; i < 13; ++i) Box(cr, 0, i * H / 13, W, H / 13 + 0.05f, i % 2 ? 0xFFFFFF : 0xB22234);
             // Seven stripes high, so its lower edge falls on a stripe border.
             Box(cr, 0, 0, 12, H * 7 / 13, 0x3C3B6E);
         }},
        {"gb", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0x012169);
             cairo_set_line_width(cr, 4);
             cairo_move_to(cr, 0, 0);
             cairo_line_to(cr, W, H);
             cairo_move_to(cr, W, 0);
             cairo_line_to(cr, 0, H);
             ShapePath::SetColor(cr, ShapePath::Hex(0xFFFFFF));
             // Keeps the two diagonals as the current path, so the narrower red stroke follows the
             // same lines.
             cairo_stroke_preserve(cr);
             cairo_set_line_width(cr, 1.3);
             ShapePath::SetColor(cr, ShapePath::Hex(0xC8102E));
             cairo_stroke(cr);
             // Painted after the diagonals to cover their crossing. The red cross on top leaves a
             // white border of 1.3 on each side.
             Cross(cr, W / 2, 6.6f, 0xFFFFFF);
             Cross(cr, W / 2, 4, 0xC8102E);
         }},
        {"fr", [](cairo_t* cr) { VStripes(cr, {0x0055A4, 0xFFFFFF, 0xEF4135}); }},
        {"it", [](cairo_t* cr) { VStripes(cr, {0x009246, 0xFFFFFF, 0xCE2B37}); }},
        {"ie", [](cairo_t* cr) { VStripes(cr, {0x169B62, 0xFFFFFF, 0xFF883E}); }},
        {"be", [](cairo_t* cr) { VStripes(cr, {0x000000, 0xFDDA24, 0xEF3340}); }},
        {"ng", [](cairo_t* cr) { VStripes(cr, {0x008751, 0xFFFFFF, 0x008751}); }},
        {"de", [](cairo_t* cr) { HStripes(cr, {0x000000, 0xDD0000, 0xFFCE00}); }},
        {"nl", [](cairo_t* cr) { HStripes(cr, {0xAE1C28, 0xFFFFFF, 0x21468B}); }},
        {"ru", [](cairo_t* cr) { HStripes(cr, {0xFFFFFF, 0x0039A6, 0xD52B1E}); }},
        {"at", [](cairo_t* cr) { HStripes(cr, {0xED2939, 0xFFFFFF, 0xED2939}); }},
        {"ir", [](cairo_t* cr) { HStripes(cr, {0x239F40, 0xFFFFFF, 0xDA0000}); }},
        {"id", [](cairo_t* cr) { HStripes(cr, {0xCE1126, 0xFFFFFF}); }},
        {"es", [](cairo_t* cr) { HStripes(cr, {0xAA151B, 0xF1BF00, 0xF1BF00, 0xAA151B}); }},
        {"in", [](cairo_t* cr) {
             HStripes(cr, {0xFF9933, 0xFFFFFF, 0x138808});
             // The ring is 5.4 units across with its line width, so it fits in the white stripe of
             // 6.67.
             ShapePath::Circle(cr, 15, 10, 2.4f);
             ShapePath::SetColor(cr, ShapePath::Hex(0x000080));
             cairo_set_line_width(cr, 0.6);
             cairo_stroke(cr);
         }},
        {"pk", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0x01411C);
             Box(cr, 0, 0, 7.5f, H, 0xFFFFFF);
             // The hole moves right and up, so the crescent opens towards the upper right, where
             // the star is placed.
             Crescent(cr, 19, 10.5f, 5, 1.4f, 4.2f, 0xFFFFFF, -1.2f);
             Star(cr, 21.5f, 7.8f, 1.6f, 0xFFFFFF);
         }},
        {"ca", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0xFFFFFF);
             Box(cr, 0, 0, 7.5f, H, 0xD80621);
             Box(cr, 22.5f, 0, 7.5f, H, 0xD80621);
             Star(cr, 15, 10.3f, 4.5f, 0xD80621);
         }},
        {"cn", [](cairo_t* cr) { Box(cr, 0, 0, W, H, 0xEE1C25); Star(cr, 6, 5.5f, 3, 0xFFFF00); }},
        {"jp", [](cairo_t* cr) { Box(cr, 0, 0, W, H, 0xFFFFFF); Disc(cr, 15, 10, 6, 0xBC002D); }},
        {"br", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0x009C3B);
             cairo_move_to(cr, 15, 2.5f);
             cairo_line_to(cr, 27, 10);
             cairo_line_to(cr, 15, 17.5f);
             cairo_line_to(cr, 3, 10);
             cairo_close_path(cr);
             Fill(cr, 0xFFDF00);
             Disc(cr, 15, 10, 4.3f, 0x002776);
         }},
        {"se", [](cairo_t* cr) { Box(cr, 0, 0, W, H, 0x006AA7); Cross(cr, 11, 3.5f, 0xFECC00); }},
        {"dk", [](cairo_t* cr) { Box(cr, 0, 0, W, H, 0xC8102E); Cross(cr, 11, 3.5f, 0xFFFFFF); }},
        {"no", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0xBA0C2F);
             // White first, then the narrower blue on top, which leaves 1.25 units of white on
             // each side.
             Cross(cr, 11, 5, 0xFFFFFF);
             Cross(cr, 11, 2.5f, 0x00205B);
         }},
        {"fi", [](cairo_t* cr) { Box(cr, 0, 0, W, H, 0xFFFFFF); Cross(cr, 11, 4.5f, 0x002F6C); }},
        {"ch", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0xDA291C);
             Box(cr, 13.2f, 4.5f, 3.6f, 11, 0xFFFFFF);
             Box(cr, 9.5f, 8.2f, 11, 3.6f, 0xFFFFFF);
         }},
        {"pt", [](cairo_t* cr) {
             Box(cr, 0, 0, W, H, 0xFF0000);
             Box(cr, 0, 0, 12, H, 0x006600);
             Disc(cr, 12, 10, 3.4f, 0xFFE000);
         }},
        {"gr", [](cairo_t* cr) {
             for (int i = 0; i < 9; ++i) Box(cr, 0, i * H / 9, W, H / 9 + 0.05f, i % 2 ? 0xFFFFFF : 0x0D5EAF);
             // Five stripes high, about 11.1, which makes it a square; the arms of its white cross
             // are one stripe thick, 2.22.
             Box(cr, 0, 0, 11.1f, 5 * H / 9, 0x0D5EAF);
             Box(cr, 4.44f, 0, 2.22f, 5 * H / 9, 0xFFFFFF);
             Box(cr, 0, 2 * H / 9, 11.1f, H / 9, 0xFFFFFF);
         }},
    };
    return table;
}

std::string Lower(const std::string& code) {
    std::string out;
    // tolower is undefined for negative values other than EOF, so a char above 127 must pass
    // through unsigned char first.
    for (char c : code) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Three stripes in colours picked from the code, for countries without a drawing.
void Fallback(cairo_t* cr, const std::string& code) {
    static const unsigned palette[] = {0xC62828, 0x1565C0, 0x2E7D32, 0xF9A825, 0x000000,
                                       0xFFFFFF, 0x6A1B9A, 0xEF6C00, 0x00838F, 0x4E342E};
    // An FNV-1a hash: unsigned overflow wraps by definition, so a code gets the same stripes on
    // every run.
    unsigned h = 2166136261u;
    for (char c : code) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // The last three decimal digits pick the colours: a hash ending in 472 takes palette entries
    // 2, 7 and 4.
    unsigned a = palette[h % 10], b = palette[(h / 10) % 10], c = palette[(h / 100) % 10];
    // Neighbouring stripes must differ. The test for c uses b as already changed, so the order of
    // these two lines matters: digits 0, 0, 0 give red, white, red. The outer two may be alike.
    if (b == a) b = a == 0xFFFFFF ? 0x000000 : 0xFFFFFF;
    if (c == b) c = b == 0xFFFFFF ? 0x1565C0 : 0xFFFFFF;
    // One further bit of the hash chooses between upright and level stripes.
    if ((h >> 16) & 1)
        VStripes(cr, {a, b, c});
    else
        HStripes(cr, {a, b, c});
}
}

namespace {
// The picker's sprite names are looked up with the code in upper case, while the table here uses
// lower case.
std::string Upper(const std::string& code) {
    std::string out;
    for (char c : code) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The picker's own design (app/account): shapes at fractions of the flag's box.
void DrawDesign(cairo_t* cr, const FlagDesign& design, float width, float height) {
    for (const FlagShape& shape : design.shapes) {
        auto at = [&](Vec2 p) { return Vec2{p.x * width, p.y * height}; };
        switch (shape.kind) {
        case FlagShapeKind::rectangle: {
            // Inside the switch, continue goes on to the next shape of the loop, so a shape with
            // too few points adds no path and skips the fill below.
            if (shape.points.size() < 2) continue;
            // Any two opposite corners will do, since the minimum and the absolute difference put
            // them in order.
            Vec2 a = at(shape.points[0]), b = at(shape.points[1]);
            // A hair wider, so bands meet without a seam.
            cairo_rectangle(cr, std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x) + 0.05, std::fabs(b.y - a.y) + 0.05);
            break;
        }
        case FlagShapeKind::polygon: {
            if (shape.points.size() < 3) continue;
            for (std::size_t i = 0; i < shape.points.size(); ++i) {
                Vec2 p = at(shape.points[i]);
                if (i == 0)
                    cairo_move_to(cr, p.x, p.y);
                else
                    cairo_line_to(cr, p.x, p.y);
            }
            cairo_close_path(cr);
            break;
        }
        case FlagShapeKind::circle: {
            if (shape.points.empty()) continue;
            Vec2 c = at(shape.points[0]);
            // The radius is a fraction of the height alone, so a circle stays round whatever the
            // flag's aspect.
            ShapePath::Circle(cr, c.x, c.y, shape.radius * height);
            break;
        }
        case FlagShapeKind::star: {
            if (shape.points.empty()) continue;
            Vec2 c = at(shape.points[0]);
            // Both radii follow the height too, and the number of points is held between 3 and 16,
            // so a design asking for 2 gets 3.
            ShapePath::Star(cr, c.x, c.y, shape.radius * height, shape.radius * height * shape.innerRatio,
                            std::clamp(shape.starPoints, 3, 16));
            break;
        }
        }
        // Each case only builds a path; the colour and the fill are shared here.
        ShapePath::SetColor(cr, shape.color);
        cairo_fill(cr);
    }
}
}

// Makes the same two lookups as Draw, so false means that Draw would use the fallback stripes.
bool FlagPainter::HasDrawing(const std::string& code) {
    return CountryFlags::FindSprite(std::string(CountryFlags::spritePrefix) + Upper(code)) ||
           Drawings().count(Lower(code)) != 0;
}

void FlagPainter::Draw(cairo_t* cr, const std::string& code, Rect box, float alpha) {
    // Besides saving work, this keeps the scale above zero; a zero scale would put the cairo
    // context into an error state.
    if (box.width <= 0 || box.height <= 0 || alpha <= 0) return;
    // The picker's designs come first, so the flag shown is the one the app chose.
    const FlagDesign* design = CountryFlags::FindSprite(std::string(CountryFlags::spritePrefix) + Upper(code));
    // A design's aspect counts only between 0.2 and 5. Otherwise, and for every flag without a
    // design, it is 1.5, which gives the 30 × 20 canvas that the table needs.
    float aspect = design && design->aspect > 0.2f && design->aspect < 5 ? design->aspect : W / H;
    // The canvas is 20 units high and as wide as the flag's aspect asks.
    float canvasW = H * aspect;
    // The smaller ratio keeps the whole flag inside the box. A 60 × 60 box with aspect 1.5 gives
    // min(2, 3) = 2, so the flag is 60 × 40 and starts 10 below the box's top.
    float scale = std::min(box.width / canvasW, box.height / H);
    float x = box.x + (box.width - canvasW * scale) / 2, y = box.y + (box.height - H * scale) / 2;
    cairo_save(cr);
    // Translate before scaling, because x and y are in the caller's units.
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    ShapePath::RoundedRect(cr, {0, 0, canvasW, H}, 2);
    cairo_clip(cr);
    // The shapes overlap, so they are collected in a group and faded once as a whole; fading each
    // one would let the lower ones show through.
    cairo_push_group(cr);
    std::string key = Lower(code);
    auto& table = Drawings();
    if (design)
        DrawDesign(cr, *design, canvasW, H);
    else if (auto it = table.find(key); it != table.end())
        it->second(cr);
    else
        Fallback(cr, key);
    // A hairline keeps white flags visible on white rows.
    ShapePath::RoundedRect(cr, {0.25f, 0.25f, canvasW - 0.5f, H - 0.5f}, 1.8f);
    // The outline is inset by 0.25, half the line width, so the line lies inside the clip and is
    // not cut in half.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
    // Popping also undoes the state set since the push, so line widths and colours from the
    // drawings do not reach the caller. It must come before the restore that ends the clip and the
    // scaling.
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}
