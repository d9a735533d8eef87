/*
 * Draws a named sprite as vector shapes in a box. Draw normalizes the name and tries it as a flag,
 * then as a box-filling shape, then, through the alias table, as an icon; a name that matches none
 * gets a grey placeholder and a false result. Icons are small functions that paint on a 24-unit
 * grid, which Draw scales and centres in the box; those that cut holes are painted into a separate
 * group first. ShapeOutline adds the same shape outlines to the path without painting them, and
 * KindOf reports the class of a name without drawing.
 */
#include "shell/render/SpritePainter.h"

#include <algorithm>
#include <cairo.h>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>

#include "shell/render/FlagPainter.h"
#include "shell/render/ShapePath.h"

namespace {
constexpr double pi = M_PI;

// Icon bodies draw on a 24 × 24 grid with the source colour already set. Holes are
// cut with the CLEAR operator inside a group (see Punched).
using IconFn = void (*)(cairo_t*);

// Only adds to the path. The move starts a new sub-path, so several lines can be gathered and
// painted by one Stroke.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
}
// Paints the gathered path with round caps and joins, and leaves the path empty for the next part.
// The width is in grid units and scales with the icon.
void Stroke(cairo_t* cr, double width) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}
// Everything painted after this erases instead of colouring, until the operator is set again or
// the group is popped. An icon that calls it needs needsGroup set in the table, or it would erase
// what is already on the surface.
void Cut(cairo_t* cr) { cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR); }
// Where an even number of outlines overlap a hole is left, so an outline inside another is cut out
// without CLEAR or a group. The default rule is put back for later fills.
void FillEvenOdd(cairo_t* cr) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void Home(cairo_t* cr) {
    cairo_move_to(cr, 12, 3);
    cairo_line_to(cr, 22, 12);
    cairo_line_to(cr, 19, 12);
    cairo_line_to(cr, 19, 20.5);
    cairo_line_to(cr, 14.2, 20.5);
    cairo_line_to(cr, 14.2, 14.5);
    cairo_line_to(cr, 9.8, 14.5);
    cairo_line_to(cr, 9.8, 20.5);
    cairo_line_to(cr, 5, 20.5);
    cairo_line_to(cr, 5, 12);
    cairo_line_to(cr, 2, 12);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1);
    // Filling and then stroking the same path rounds the corners and grows the figure by half the
    // line width. The doorway, 4.4 wide in the path, ends up 3.4 wide.
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}
void Grid(cairo_t* cr) {
    // Tiles span 3.5 to 11 and 13 to 20.5 on both axes, which leaves a gap of 2 centred on 12.
    for (double x : {3.5, 13.0})
        for (double y : {3.5, 13.0}) ShapePath::RoundedRect(cr, {float(x), float(y), 7.5f, 7.5f}, 1.8f);
    cairo_fill(cr);
}
// The two pages mirror each other about x = 12; the 1.4 units between them read as the spine.
void Book(cairo_t* cr) {
    cairo_move_to(cr, 11.3, 6.2);
    cairo_curve_to(cr, 9.3, 4.6, 6, 4.1, 2.5, 4.6);
    cairo_line_to(cr, 2.5, 19);
    cairo_curve_to(cr, 6, 18.5, 9.3, 19, 11.3, 20.4);
    cairo_close_path(cr);
    cairo_move_to(cr, 12.7, 6.2);
    cairo_curve_to(cr, 14.7, 4.6, 18, 4.1, 21.5, 4.6);
    cairo_line_to(cr, 21.5, 19);
    cairo_curve_to(cr, 18, 18.5, 14.7, 19, 12.7, 20.4);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void StarIcon(cairo_t* cr) {
    // A five-pointed star reaches further above its centre than below, so the centre sits at 12.8:
    // the tips then run from about 2.3 down to 21.3.
    ShapePath::Star(cr, 12, 12.8f, 10.5f, 4.6f);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.2);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}
void Coin(cairo_t* cr) {
    ShapePath::Circle(cr, 12, 12, 10);
    ShapePath::Star(cr, 12, 12.6f, 5.6f, 2.5f);
    // Both outlines must be in one path for the star to become a hole in the disc.
    FillEvenOdd(cr);
}
void Person(cairo_t* cr) {
    ShapePath::Circle(cr, 12, 7.8f, 4.3f);
    cairo_fill(cr);
    cairo_move_to(cr, 3.5, 21);
    cairo_curve_to(cr, 3.5, 15.8, 7.5, 13.6, 12, 13.6);
    cairo_curve_to(cr, 16.5, 13.6, 20.5, 15.8, 20.5, 21);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void Search(cairo_t* cr) {
    ShapePath::Circle(cr, 10.3f, 10.3f, 6.2f);
    Stroke(cr, 2.4);
    // The handle starts inside the stroke of the lens, whose outer edge crosses the diagonal at
    // about 15.5, so the two parts join without a gap.
    Line(cr, 15, 15, 20.5, 20.5);
    Stroke(cr, 2.8);
}
void Chat(cairo_t* cr) {
    ShapePath::RoundedRect(cr, {2.5f, 3.5f, 19, 14}, 3.5f);
    cairo_move_to(cr, 6, 16);
    cairo_line_to(cr, 6, 21.5);
    cairo_line_to(cr, 11.5, 16);
    cairo_close_path(cr);
    cairo_fill(cr);
    Cut(cr);
    // The three dots are holes through which the background shows, not dots in a second colour.
    for (double x : {7.8, 12.0, 16.2}) ShapePath::Circle(cr, float(x), 10.5f, 1.45f);
    cairo_fill(cr);
}
void Close(cairo_t* cr) {
    Line(cr, 6, 6, 18, 18);
    // Both strokes are painted by one call, so the crossing is covered once and does not darken
    // when the colour is translucent.
    Line(cr, 18, 6, 6, 18);
    Stroke(cr, 2.4);
}
// Back points right: the app reads right to left.
void Back(cairo_t* cr) {
    Line(cr, 4.5, 12, 19, 12);
    cairo_move_to(cr, 13, 6);
    cairo_line_to(cr, 19, 12);
    cairo_line_to(cr, 13, 18);
    Stroke(cr, 2.4);
}
// The mirror image of Back about x = 12, so it points left.
void Forward(cairo_t* cr) {
    Line(cr, 19.5, 12, 5, 12);
    cairo_move_to(cr, 11, 6);
    cairo_line_to(cr, 5, 12);
    cairo_line_to(cr, 11, 18);
    Stroke(cr, 2.4);
}
void ChevronDown(cairo_t* cr) {
    cairo_move_to(cr, 6, 9);
    cairo_line_to(cr, 12, 15);
    cairo_line_to(cr, 18, 9);
    Stroke(cr, 2.4);
}
void ChevronUp(cairo_t* cr) {
    cairo_move_to(cr, 6, 15);
    cairo_line_to(cr, 12, 9);
    cairo_line_to(cr, 18, 15);
    Stroke(cr, 2.4);
}
void ChevronLeft(cairo_t* cr) {
    cairo_move_to(cr, 15, 6);
    cairo_line_to(cr, 9, 12);
    cairo_line_to(cr, 15, 18);
    Stroke(cr, 2.4);
}
void ChevronRight(cairo_t* cr) {
    cairo_move_to(cr, 9, 6);
    cairo_line_to(cr, 15, 12);
    cairo_line_to(cr, 9, 18);
    Stroke(cr, 2.4);
}
void Play(cairo_t* cr) {
    cairo_move_to(cr, 7.5, 4.5);
    cairo_line_to(cr, 19.5, 12);
    cairo_line_to(cr, 7.5, 19.5);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.5);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}
void PlayCircle(cairo_t* cr) {
    ShapePath::Circle(cr, 12, 12, 10);
    // The triangle's bounding box sits right of the middle, but its corners average to x = 11.9,
    // which makes it look centred in the disc.
    cairo_move_to(cr, 9.6, 7.4);
    cairo_line_to(cr, 16.6, 12);
    cairo_line_to(cr, 9.6, 16.6);
    cairo_close_path(cr);
    FillEvenOdd(cr);
}
// Shared by Lock and Unlock, which add only the shackle.
void LockBody(cairo_t* cr) {
    ShapePath::RoundedRect(cr, {4.5f, 10, 15, 11.5f}, 2.2f);
    ShapePath::Circle(cr, 12, 14.6f, 1.7f);
    cairo_rectangle(cr, 11.3, 16.1, 1.4, 2.7);
    FillEvenOdd(cr);
}
void Lock(cairo_t* cr) {
    LockBody(cr);
    // The legs end at y = 10.5, half a unit inside the body, whose top is at 10. With y pointing
    // down, the arc from pi to 2 pi runs over the top.
    cairo_move_to(cr, 8, 10.5);
    cairo_line_to(cr, 8, 7.5);
    cairo_arc(cr, 12, 7.5, 4, pi, 2 * pi);
    cairo_line_to(cr, 16, 10.5);
    Stroke(cr, 2.2);
}
void Unlock(cairo_t* cr) {
    LockBody(cr);
    // The shackle sits one unit higher than in Lock and its right leg is left out, so it reads as
    // open.
    cairo_move_to(cr, 8, 10.5);
    cairo_line_to(cr, 8, 6.5);
    cairo_arc(cr, 12, 6.5, 4, pi, 2 * pi);
    Stroke(cr, 2.2);
}
void Spinner(cairo_t* cr) {
    cairo_new_sub_path(cr);
    // Three quarters of a circle, clockwise from the top to the left; the gap is the upper left
    // quarter.
    cairo_arc(cr, 12, 12, 8, -pi / 2, pi);
    Stroke(cr, 2.6);
}
void Facebook(cairo_t* cr) {
    ShapePath::Circle(cr, 12, 12, 10.5f);
    cairo_fill(cr);
    Cut(cr);
    // The stem starts at y = 23.5, beyond the disc's lower edge at 22.5, so the cut runs right out
    // of the disc and leaves no rim under the letter.
    cairo_move_to(cr, 13.6, 23.5);
    cairo_line_to(cr, 13.6, 10.8);
    cairo_curve_to(cr, 13.6, 8.5, 14.6, 7.4, 16.8, 7.4);
    cairo_line_to(cr, 17.8, 7.4);
    cairo_set_line_width(cr, 2.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
    Line(cr, 10.2, 13.3, 17, 13.3);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
}
// The "G" of Google's sign-in, in one colour (see GoogleBrand for the four).
void GoogleMono(cairo_t* cr) {
    cairo_new_sub_path(cr);
    // Runs clockwise from the right-hand side through 315°, which leaves the opening at the upper
    // right. The bar below is centred on y = 12, where the arc starts, and covers that end.
    cairo_arc(cr, 12, 12, 7.4, 0, 1.75 * pi);
    cairo_set_line_width(cr, 3.3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
    cairo_rectangle(cr, 12, 10.35, 8.1, 3.3);
    cairo_fill(cr);
}
// Sets its own colour for each part, so it takes only the alpha of the tint. The geometry is that
// of GoogleMono with the arc split in four.
void GoogleBrand(cairo_t* cr, double alpha) {
    struct Segment {
        double from, to;
        unsigned rgb;
    };
    const Segment segments[] = {{0, 0.25 * pi, 0x4285F4}, {0.25 * pi, 0.83 * pi, 0x34A853},
                                {0.83 * pi, 1.17 * pi, 0xFBBC05}, {1.17 * pi, 1.75 * pi, 0xEA4335}};
    cairo_set_line_width(cr, 3.3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (auto& s : segments) {
        cairo_new_sub_path(cr);
        // Each segment runs 0.02 radians past its end and the next one is painted over the excess,
        // so no thin seam shows where two flat ends meet.
        cairo_arc(cr, 12, 12, 7.4, s.from, s.to + 0.02);
        ShapePath::SetColor(cr, ShapePath::Hex(s.rgb), static_cast<float>(alpha));
        cairo_stroke(cr);
    }
    cairo_rectangle(cr, 12, 10.35, 8.1, 3.3);
    ShapePath::SetColor(cr, ShapePath::Hex(0x4285F4), static_cast<float>(alpha));
    cairo_fill(cr);
}
// Paints with the operator already in force: WhatsApp calls it after Cut to get a hole, Phone
// calls it to get a solid figure. The arc is the lower left quarter of a circle, from its bottom
// to its left side.
void Handset(cairo_t* cr, double cx, double cy, double r, double width) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0.5 * pi, pi);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
    // Ear and mouth pieces, turned along the curve.
    ShapePath::Circle(cr, static_cast<float>(cx + 0.5), static_cast<float>(cy + r), static_cast<float>(width * 0.78));
    ShapePath::Circle(cr, static_cast<float>(cx - r), static_cast<float>(cy - 0.5), static_cast<float>(width * 0.78));
    cairo_fill(cr);
}
void WhatsApp(cairo_t* cr) {
    ShapePath::Circle(cr, 12.3f, 11.5f, 9.4f);
    // The tail runs clockwise like the circle. Under the winding rule that keeps their overlap
    // solid; the opposite direction would cancel out and leave a hole there.
    cairo_move_to(cr, 3, 21.8);
    cairo_line_to(cr, 4.6, 15.2);
    cairo_line_to(cr, 9.4, 19.6);
    cairo_close_path(cr);
    cairo_fill(cr);
    Cut(cr);
    Handset(cr, 13.3, 10.5, 4, 2.2);
}
void Phone(cairo_t* cr) {
    cairo_save(cr);
    cairo_translate(cr, 12, 12);
    // Scaling about the grid's centre enlarges the line width too: 2.6 becomes 4.16 units.
    cairo_scale(cr, 1.6, 1.6);
    Handset(cr, 1.4, -1.4, 4.6, 2.6);
    cairo_restore(cr);
}
void Messenger(cairo_t* cr) {
    ShapePath::Circle(cr, 12, 11.3f, 9.6f);
    cairo_move_to(cr, 4.6, 14.5);
    cairo_line_to(cr, 5.4, 22.2);
    cairo_line_to(cr, 11, 19.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    Cut(cr);
    cairo_move_to(cr, 7.4, 14);
    cairo_line_to(cr, 10.8, 10.3);
    cairo_line_to(cr, 13.3, 12.6);
    cairo_line_to(cr, 16.8, 9);
    Stroke(cr, 2.1);
}
void Bell(cairo_t* cr) {
    cairo_move_to(cr, 12, 3.2);
    cairo_curve_to(cr, 8.2, 3.2, 6.4, 6.4, 6.4, 9.8);
    cairo_line_to(cr, 6.4, 14.5);
    cairo_line_to(cr, 4.3, 17.2);
    cairo_line_to(cr, 19.7, 17.2);
    cairo_line_to(cr, 17.6, 14.5);
    cairo_line_to(cr, 17.6, 9.8);
    cairo_curve_to(cr, 17.6, 6.4, 15.8, 3.2, 12, 3.2);
    cairo_close_path(cr);
    cairo_fill(cr);
    ShapePath::Circle(cr, 12, 19.4f, 2.1f);
    cairo_fill(cr);
}
void Share(cairo_t* cr) {
    Line(cr, 6, 12, 18, 5.5);
    Line(cr, 6, 12, 18, 18.5);
    Stroke(cr, 1.9);
    // The dots come after the lines so that they cover the line ends.
    for (auto [x, y] : {std::pair{18.f, 5.5f}, std::pair{6.f, 12.f}, std::pair{18.f, 18.5f}}) ShapePath::Circle(cr, x, y, 2.8f);
    cairo_fill(cr);
}
void Copy(cairo_t* cr) {
    ShapePath::RoundedRect(cr, {8.5f, 3, 12, 14}, 2);
    cairo_set_line_width(cr, 1.9);
    cairo_stroke(cr);
    // The solid front sheet covers the part of the back sheet's outline that lies beneath it, so
    // only the edges sticking out remain visible.
    ShapePath::RoundedRect(cr, {3.5f, 7.5f, 12, 14}, 2);
    cairo_fill(cr);
}
void Check(cairo_t* cr) {
    cairo_move_to(cr, 4.8, 12.6);
    cairo_line_to(cr, 9.8, 17.6);
    cairo_line_to(cr, 19.4, 7);
    Stroke(cr, 2.7);
}
void Edit(cairo_t* cr) {
    cairo_move_to(cr, 3.8, 20.2);
    cairo_line_to(cr, 4.8, 15.8);
    cairo_line_to(cr, 15.6, 5);
    cairo_line_to(cr, 19, 8.4);
    cairo_line_to(cr, 8.2, 19.2);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The pencil's end piece is moved 1.2 units right and up from the shaft, which leaves a
    // diagonal gap of about 1.7 units.
    cairo_move_to(cr, 16.8, 3.8);
    cairo_line_to(cr, 18.2, 2.4);
    cairo_line_to(cr, 21.6, 5.8);
    cairo_line_to(cr, 20.2, 7.2);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void Certificate(cairo_t* cr) {
    cairo_move_to(cr, 8.6, 12.5);
    cairo_line_to(cr, 6.6, 21.5);
    cairo_line_to(cr, 9.6, 20);
    cairo_line_to(cr, 11.2, 22.4);
    cairo_line_to(cr, 12, 14.5);
    cairo_close_path(cr);
    cairo_move_to(cr, 15.4, 12.5);
    cairo_line_to(cr, 17.4, 21.5);
    cairo_line_to(cr, 14.4, 20);
    cairo_line_to(cr, 12.8, 22.4);
    cairo_line_to(cr, 12, 14.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The medal is filled after the ribbons and hides their upper ends. Its star-shaped hole ends
    // near y = 11.5, above the ribbons' highest point at 12.5, so they do not show through it.
    ShapePath::Circle(cr, 12, 8.6f, 6.2f);
    ShapePath::Star(cr, 12, 8.9f, 3.2f, 1.4f);
    FillEvenOdd(cr);
}
void Exam(cairo_t* cr) {
    ShapePath::RoundedRect(cr, {4.5f, 4, 15, 18}, 2.2f);
    cairo_fill(cr);
    Cut(cr);
    cairo_move_to(cr, 8.3, 13.4);
    cairo_line_to(cr, 11, 16.1);
    cairo_line_to(cr, 15.9, 10.6);
    Stroke(cr, 2.1);
    // Clears a slot larger than the clip drawn next, which leaves a transparent margin of 0.8 at
    // its sides and 0.6 below it.
    ShapePath::RoundedRect(cr, {8.5f, 3, 7, 3}, 1.2f);
    cairo_fill(cr);
    // Without this the clip would be erased rather than painted, as Cut is still in force.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    ShapePath::RoundedRect(cr, {9.3f, 2, 5.4f, 3.4f}, 1.2f);
    cairo_fill(cr);
}
void Exit(cairo_t* cr) {
    cairo_move_to(cr, 12.5, 4);
    cairo_line_to(cr, 5, 4);
    cairo_line_to(cr, 5, 20);
    cairo_line_to(cr, 12.5, 20);
    Stroke(cr, 2.2);
    Line(cr, 10, 12, 20.5, 12);
    cairo_move_to(cr, 16.5, 8);
    cairo_line_to(cr, 20.5, 12);
    cairo_line_to(cr, 16.5, 16);
    Stroke(cr, 2.2);
}
void Info(cairo_t* cr) {
    ShapePath::Circle(cr, 12, 12, 10);
    // Dot and bar must not overlap, because the even-odd rule would fill the shared part again:
    // the dot ends at 8.85 and the bar starts at 10.2.
    ShapePath::Circle(cr, 12, 7.4f, 1.45f);
    cairo_rectangle(cr, 10.9, 10.2, 2.2, 7.6);
    FillEvenOdd(cr);
}
void Warning(cairo_t* cr) {
    cairo_move_to(cr, 12, 3);
    cairo_line_to(cr, 22, 20.5);
    cairo_line_to(cr, 2, 20.5);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.5);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
    Cut(cr);
    cairo_rectangle(cr, 11, 8.8, 2, 6.6);
    ShapePath::Circle(cr, 12, 17.6f, 1.25f);
    cairo_fill(cr);
}
void Plus(cairo_t* cr) {
    Line(cr, 12, 5, 12, 19);
    Line(cr, 5, 12, 19, 12);
    Stroke(cr, 2.4);
}
void Menu(cairo_t* cr) {
    for (double y : {6.5, 12.0, 17.5}) Line(cr, 4, y, 20, y);
    Stroke(cr, 2.2);
}
void Clock(cairo_t* cr) {
    ShapePath::Circle(cr, 12, 12, 9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_move_to(cr, 12, 6.8);
    cairo_line_to(cr, 12, 12);
    cairo_line_to(cr, 15.6, 14.2);
    Stroke(cr, 2);
}
// A graduation cap: the app's mark.
void Cap(cairo_t* cr) {
    cairo_move_to(cr, 12, 3.5);
    cairo_line_to(cr, 23, 9);
    cairo_line_to(cr, 12, 14.5);
    cairo_line_to(cr, 1, 9);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The upper edge of this part runs parallel to the board, 0.4 units beneath it, so a thin gap
    // separates the two.
    cairo_move_to(cr, 5.8, 11.8);
    cairo_line_to(cr, 5.8, 16.2);
    cairo_curve_to(cr, 5.8, 19.6, 18.2, 19.6, 18.2, 16.2);
    cairo_line_to(cr, 18.2, 11.8);
    cairo_line_to(cr, 12, 14.9);
    cairo_close_path(cr);
    cairo_fill(cr);
    Line(cr, 21, 9.5, 21, 15.5);
    Stroke(cr, 1.4);
}

// How to paint one icon. needsGroup must be true for each function that calls Cut.
struct IconInfo {
    IconFn draw;
    bool needsGroup;  // cuts holes with CLEAR
};

// Keys are normalized names: lower case, with underscores, and without the affixes that Normalize
// strips. A key in another form could never be found. The table is built on first use.
const std::map<std::string, IconInfo>& Icons() {
    static const std::map<std::string, IconInfo> table = {
        {"home", {Home, false}},         {"grid", {Grid, false}},          {"book", {Book, false}},
        {"star", {StarIcon, false}},     {"coin", {Coin, false}},          {"person", {Person, false}},
        {"search", {Search, false}},     {"chat", {Chat, true}},           {"close", {Close, false}},
        {"back", {Back, false}},         {"forward", {Forward, false}},    {"chevron_down", {ChevronDown, false}},
        {"chevron_up", {ChevronUp, false}}, {"chevron_left", {ChevronLeft, false}},
        {"chevron_right", {ChevronRight, false}}, {"play", {Play, false}}, {"play_circle", {PlayCircle, false}},
        {"lock", {Lock, false}},         {"unlock", {Unlock, false}},      {"spinner", {Spinner, false}},
        {"facebook", {Facebook, true}},  {"google", {GoogleMono, false}},  {"whatsapp", {WhatsApp, true}},
        {"messenger", {Messenger, true}}, {"bell", {Bell, false}},         {"share", {Share, false}},
        {"copy", {Copy, false}},         {"check", {Check, false}},        {"edit", {Edit, false}},
        {"certificate", {Certificate, false}}, {"exam", {Exam, true}},     {"exit", {Exit, false}},
        {"phone", {Phone, false}},       {"info", {Info, false}},          {"warning", {Warning, true}},
        {"plus", {Plus, false}},         {"menu", {Menu, false}},          {"clock", {Clock, false}},
        {"cap", {Cap, false}},
    };
    return table;
}

// Other names for the icons above. Canonical looks a name up only once, so a target must be a key
// of Icons and not another alias. An alias equal to an icon's own name would hide that icon.
const std::map<std::string, std::string>& Aliases() {
    static const std::map<std::string, std::string> table = {
        {"topics", "grid"},        {"category", "grid"},        {"categories", "grid"},
        {"courses", "book"},       {"course", "book"},          {"lessons", "book"},
        {"points", "star"},        {"offers", "star"},          {"favorite", "star"},
        {"coins", "coin"},         {"wallet", "coin"},          {"profile", "person"},
        {"user", "person"},        {"account", "person"},       {"avatar", "person"},
        {"magnifier", "search"},   {"support", "chat"},         {"message", "chat"},
        {"x", "close"},            {"cancel", "close"},         {"dismiss", "close"},
        {"arrow_back", "back"},    {"arrow_forward", "forward"}, {"next", "forward"},
        {"video", "play_circle"},  {"watch", "play_circle"},    {"locked", "lock"},
        {"unlocked", "unlock"},    {"loader", "spinner"},       {"loading", "spinner"},
        {"progress", "spinner"},   {"fb", "facebook"},          {"facebook_f", "facebook"},
        {"g", "google"},           {"google_g", "google"},      {"google_mono", "google"},
        {"wa", "whatsapp"},        {"fb_messenger", "messenger"}, {"notification", "bell"},
        {"notifications", "bell"}, {"clipboard", "copy"},       {"done", "check"},
        {"ok", "check"},           {"tick", "check"},           {"pencil", "edit"},
        {"medal", "certificate"},  {"award", "certificate"},    {"quiz", "exam"},
        {"test", "exam"},          {"logout", "exit"},          {"sign_out", "exit"},
        {"call", "phone"},         {"mobile", "phone"},         {"alert", "warning"},
        {"add", "plus"},           {"dropdown", "chevron_down"}, {"expand", "chevron_down"},
        {"arrow_down", "chevron_down"}, {"time", "clock"},      {"logo", "cap"},
        {"college", "cap"},        {"logo_college", "cap"},   {"app_logo", "cap"},        {"graduation", "cap"},
    };
    return table;
}

// Named shapes fill the box rather than sit on the icon grid.
enum class NamedShape { plain, rounded, pill, circle, card, ring };
const std::map<std::string, NamedShape>& Shapes() {
    static const std::map<std::string, NamedShape> table = {
        {"rect", NamedShape::plain},       {"square", NamedShape::plain},     {"solid", NamedShape::plain},
        {"white", NamedShape::plain},      {"background", NamedShape::plain}, {"bg", NamedShape::plain},
        {"panel", NamedShape::rounded},    {"rounded", NamedShape::rounded},  {"rounded_rect", NamedShape::rounded},
        {"button", NamedShape::pill},      {"pill", NamedShape::pill},        {"capsule", NamedShape::pill},
        {"circle", NamedShape::circle},    {"dot", NamedShape::circle},       {"disc", NamedShape::circle},
        {"card", NamedShape::card},        {"ring", NamedShape::ring},
    };
    return table;
}

// A name that is no alias comes back unchanged, whether or not an icon of that name exists.
std::string Canonical(const std::string& normalized) {
    auto& aliases = Aliases();
    if (auto it = aliases.find(normalized); it != aliases.end()) return it->second;
    return normalized;
}

// Accepts flag_ followed by exactly two letters, such as flag_eg. Only the form is checked, not
// whether a flag exists for the code. The casts are needed because isalpha is undefined for
// negative char values.
bool IsFlag(const std::string& n) {
    return n.size() == 7 && n.compare(0, 5, "flag_") == 0 && std::isalpha(static_cast<unsigned char>(n[5])) &&
           std::isalpha(static_cast<unsigned char>(n[6]));
}

void DrawShadow(cairo_t* cr, Rect box, float radius) {
    // A soft drop shadow from a few widening, fainter outlines.
    for (int i = 3; i >= 1; --i) {
        // The widest layer comes first: it grows the box by 3 at alpha 0.035, the next by 2 at
        // 0.07, the last by 1 at 0.105. Their overlap is darkest near the box. The layers are also
        // pushed down, so the widest starts 0.3 below the top of the box and ends 3.3 below its
        // bottom.
        float grow = i * 1.0f;
        ShapePath::RoundedRect(cr, {box.x - grow * 0.5f, box.y - grow * 0.3f + 1.2f, box.width + grow, box.height + grow},
                               radius + grow);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.035 * (4 - i));
        cairo_fill(cr);
    }
}

// Adds the outline without painting it. Only plain follows the caller's ImageShape; pill and
// circle ignore the radius too, while rounded and card fall back to a default when it is not
// positive. A ring gives its full outer ellipse here, since DrawNamedShape strokes rings by
// itself.
void Outline(cairo_t* cr, NamedShape kind, Rect box, ImageShape shape, float radius) {
    switch (kind) {
    case NamedShape::plain: ShapePath::ForShape(cr, box, shape, radius); break;
    case NamedShape::rounded: ShapePath::RoundedRect(cr, box, radius > 0 ? radius : 8); break;
    case NamedShape::pill: ShapePath::RoundedRect(cr, box, std::min(box.width, box.height) / 2); break;
    case NamedShape::ring:
    case NamedShape::circle: ShapePath::ForShape(cr, box, ImageShape::circle, 0); break;
    case NamedShape::card: ShapePath::RoundedRect(cr, box, radius > 0 ? radius : 12); break;
    }
}

void DrawNamedShape(cairo_t* cr, NamedShape kind, Rect box, Color color, ImageShape shape, float radius) {
    switch (kind) {
    case NamedShape::card:
        // A translucent card gets no shadow, because the dark layers beneath would show through
        // it. The default radius has to match the one in Outline, or the shadow's corners would
        // not follow the card's.
        if (color.a >= 0.99f) DrawShadow(cr, box, radius > 0 ? radius : 12);
        Outline(cr, kind, box, shape, radius);
        break;
    default: Outline(cr, kind, box, shape, radius); break;
    case NamedShape::ring: {
        // The line is 8% of the shorter side, at least 1 unit. The path is inset by half of it so
        // that the stroke stays inside the box: a 50 × 50 box gets a line of 4 on a 46 × 46
        // circle.
        float w = std::max(1.f, std::min(box.width, box.height) * 0.08f);
        ShapePath::ForShape(cr, {box.x + w / 2, box.y + w / 2, box.width - w, box.height - w}, ImageShape::circle, 0);
        ShapePath::SetColor(cr, color);
        cairo_set_line_width(cr, w);
        cairo_stroke(cr);
        // Returns early because the fill below is for solid shapes and the stroke has already used
        // up the path.
        return;
    }
    }
    ShapePath::SetColor(cr, color);
    cairo_fill(cr);
}

// The placeholder keeps its own grey and takes only the alpha of the tint. It is a centred square
// of 80% of the shorter side: in a 100 × 40 box it is 32 wide and starts 34 from the left and 4
// from the top.
void DrawUnknown(cairo_t* cr, Rect box, Color color) {
    float side = std::min(box.width, box.height) * 0.8f;
    Rect r{box.x + (box.width - side) / 2, box.y + (box.height - side) / 2, side, side};
    ShapePath::RoundedRect(cr, r, side * 0.22f);
    cairo_set_source_rgba(cr, 0.62, 0.62, 0.65, 0.55 * color.a);
    cairo_fill(cr);
}
}

// Brings the spellings of a name to one table key: "Icon-Chat" becomes "icon_chat" and then
// "chat". Separators are replaced before the affixes are stripped, so "ic-home" loses its prefix
// as well.
std::string SpritePainter::Normalize(const std::string& name) {
    std::string n;
    for (char c : name) {
        char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        n += (l == '-' || l == ' ') ? '_' : l;
    }
    // Each prefix is tried once, in this order, so "icon_ic_home" gives "home" but "ic_icon_home"
    // gives "icon_home". The length test keeps a name that is nothing but a prefix from becoming
    // empty.
    for (const char* prefix : {"icon_", "ic_", "sprite_"})
        if (n.rfind(prefix, 0) == 0 && n.size() > std::strlen(prefix)) n.erase(0, std::strlen(prefix));
    const std::string suffix = "_icon";
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
        n.erase(n.size() - suffix.size());
    return n;
}

// Looks for icons before shapes, while Draw does the reverse. The results agree because no name is
// in both tables; a new entry must keep it that way.
SpriteKind SpritePainter::KindOf(const std::string& name) {
    std::string n = Normalize(name);
    if (IsFlag(n)) return SpriteKind::flag;
    if (Icons().count(Canonical(n))) return SpriteKind::icon;
    if (Shapes().count(n)) return SpriteKind::shape;
    return SpriteKind::unknown;
}

bool SpritePainter::Draw(cairo_t* cr, const std::string& name, Rect box, Color color, ImageShape shape, float radius) {
    // Nothing would be visible, so the name is not looked up: even an unknown one returns true
    // here.
    if (box.width <= 0 || box.height <= 0 || color.a <= 0) return true;
    std::string n = Normalize(name);
    if (IsFlag(n)) {
        // Passes on only the two letters after flag_. The tint's colour, the shape and the radius
        // have no effect on flags.
        FlagPainter::Draw(cr, n.substr(5), box, color.a);
        return true;
    }
    if (auto s = Shapes().find(n); s != Shapes().end()) {
        DrawNamedShape(cr, s->second, box, color, shape, radius);
        return true;
    }
    std::string canonical = Canonical(n);
    auto it = Icons().find(canonical);
    if (it == Icons().end()) {
        DrawUnknown(cr, box, color);
        return false;
    }
    // Icons keep their proportions and are centred: in a 48 × 36 box the side is 36, the scale 1.5
    // and the left offset 6. The shape and radius arguments are not used for them.
    float side = std::min(box.width, box.height);
    cairo_save(cr);
    cairo_translate(cr, box.x + (box.width - side) / 2, box.y + (box.height - side) / 2);
    cairo_scale(cr, side / 24, side / 24);
    // Untinted (white) Google marks show their own four colours.
    bool brand = canonical == "google" && n != "google_mono" && color.r > 0.99f && color.g > 0.99f && color.b > 0.99f;
    if (brand) {
        GoogleBrand(cr, color.a);
    } else if (it->second.needsGroup) {
        // The clip bounds the size of the group's surface. Its one-unit margin around the grid
        // leaves room for strokes that reach past the edge.
        cairo_rectangle(cr, -1, -1, 26, 26);
        cairo_clip(cr);
        cairo_push_group(cr);
        // The icon is painted opaque and the alpha is applied once, to the finished group, so
        // overlapping parts do not add up. Popping the group also restores the operator that Cut
        // changed; otherwise the paint below would erase.
        cairo_set_source_rgba(cr, color.r, color.g, color.b, 1);
        it->second.draw(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, color.a);
    } else {
        ShapePath::SetColor(cr, color);
        it->second.draw(cr);
    }
    cairo_restore(cr);
    return true;
}

// For callers that want to clip to a sprite or paint it their own way. Flags, icons and unknown
// names return false and leave the path untouched; on success the path stays in place for the
// caller to use up.
bool SpritePainter::ShapeOutline(cairo_t* cr, const std::string& name, Rect box, ImageShape shape, float radius) {
    auto it = Shapes().find(Normalize(name));
    if (it == Shapes().end()) return false;
    Outline(cr, it->second, box, shape, radius);
    return true;
}

// Lists the icons' own names first and then the aliases, each part in alphabetical order. Shapes
// and flags are not included.
std::vector<std::string> SpritePainter::IconNames() {
    std::vector<std::string> out;
    for (auto& [name, info] : Icons()) out.push_back(name);
    for (auto& [alias, target] : Aliases()) out.push_back(alias);
    return out;
}

std::vector<std::string> SpritePainter::ShapeNames() {
    std::vector<std::string> out;
    for (auto& [name, kind] : Shapes()) out.push_back(name);
    return out;
}
