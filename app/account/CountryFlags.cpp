/*
 * Builds a fixed table of flag designs from a few shape helpers and serves it by sprite name or as
 * a picker list. BuildDesigns runs once, on the first call of All, and both lookups read that one
 * table. Shapes are painted in list order, so fields and bands come first and emblems after them.
 * The order of the designs is also the order of the picker, and no code may appear twice, because
 * CountryCodeHelper refuses a list with a repeated name.
 */
#include "app/account/CountryFlags.h"

#include <initializer_list>

namespace {

constexpr Color red = Color::FromBytes(206, 17, 38);
constexpr Color white = Color::FromBytes(255, 255, 255);
constexpr Color black = Color::FromBytes(0, 0, 0);
constexpr Color green = Color::FromBytes(0, 122, 61);
constexpr Color darkGreen = Color::FromBytes(0, 98, 51);
constexpr Color gold = Color::FromBytes(192, 147, 0);
constexpr Color yellow = Color::FromBytes(255, 206, 0);
constexpr Color maroon = Color::FromBytes(138, 21, 56);
constexpr Color skyBlue = Color::FromBytes(65, 137, 221);
constexpr Color navy = Color::FromBytes(1, 33, 105);
constexpr Color blue = Color::FromBytes(0, 56, 168);
constexpr Color frenchBlue = Color::FromBytes(0, 35, 149);
constexpr Color germanRed = Color::FromBytes(221, 0, 0);
constexpr Color germanGold = Color::FromBytes(255, 206, 0);

FlagShape Box(Color color, float x0, float y0, float x1, float y1) {
    return {FlagShapeKind::rectangle, color, {{x0, y0}, {x1, y1}}};
}

FlagShape Poly(Color color, std::vector<Vec2> corners) {
    return {FlagShapeKind::polygon, color, std::move(corners)};
}

FlagShape Disc(Color color, float cx, float cy, float radius) {
    return {FlagShapeKind::circle, color, {{cx, cy}}, radius};
}

FlagShape Star(Color color, float cx, float cy, float radius, int points = 5) {
    return {FlagShapeKind::star, color, {{cx, cy}}, radius, points};
}

// Equal bands from top to bottom (or left to right) over the whole box.
std::vector<FlagShape> Horizontal(std::initializer_list<Color> colors) {
    std::vector<FlagShape> shapes;
    // Three colours give a step of 1/3 and bands starting at 0, 1/3 and 2/3; the four colours of
    // "KM" give a step of 0.25.
    const float step = 1.f / static_cast<float>(colors.size());
    float y = 0;
    for (Color c : colors) {
        shapes.push_back(Box(c, 0, y, 1, y + step));
        y += step;
    }
    return shapes;
}

std::vector<FlagShape> Vertical(std::initializer_list<Color> colors) {
    std::vector<FlagShape> shapes;
    const float step = 1.f / static_cast<float>(colors.size());
    float x = 0;
    for (Color c : colors) {
        shapes.push_back(Box(c, x, 0, x + step, 1));
        x += step;
    }
    return shapes;
}

// A crescent: a disc with a disc of the field's colour over it, shifted towards the fly.
void Crescent(std::vector<FlagShape>& shapes, Color color, Color field, float cx, float cy, float radius) {
    // A radius of 0.2 gives a covering disc of radius 0.164, shifted by 0.07 of the box's width,
    // so the shift grows with the aspect while the radii do not. The cover hides whatever lies
    // beneath it, so `field` must be the colour around the disc, and a star in the opening has to
    // be added afterwards.
    shapes.push_back(Disc(color, cx, cy, radius));
    shapes.push_back(Disc(field, cx + radius * 0.35f, cy, radius * 0.82f));
}

// The serrated edge of the Gulf flags: `teeth` white points reaching from x0 to x1.
FlagShape Serrated(Color color, float x0, float x1, int teeth) {
    // The outline runs along the top edge to x0, then adds a tip and a valley for each tooth. With
    // 9 teeth from 0.3 to 0.4 the first tip is at (0.4, 1/18) and the first valley at (0.3, 1/9);
    // the ninth valley lands at y = 1, ready for the bottom-left corner, 21 corners in all.
    std::vector<Vec2> corners{{0, 0}, {x0, 0}};
    const float step = 1.f / static_cast<float>(teeth);
    for (int i = 0; i < teeth; ++i) {
        corners.push_back({x1, step * (static_cast<float>(i) + 0.5f)});
        corners.push_back({x0, step * static_cast<float>(i + 1)});
    }
    corners.push_back({0, 1});
    return Poly(color, std::move(corners));
}

// The sprite name is derived here from the code, "EG" becoming "flag_EG", so FindSprite and the
// picker agree on it. An aspect left out means 3:2.
FlagDesign Make(const char* code, std::vector<FlagShape> shapes, float aspect = 1.5f) {
    return {code, std::string(CountryFlags::spritePrefix) + code, aspect, std::move(shapes)};
}

// The fold appends the extra shapes in argument order, so each is painted over the base and over
// the extras before it.
template <typename... More>
std::vector<FlagShape> With(std::vector<FlagShape> base, More... more) {
    (base.push_back(more), ...);
    return base;
}

std::vector<FlagDesign> BuildDesigns() {
    std::vector<FlagDesign> all;

    // Arab countries.
    all.push_back(Make("EG", With(Horizontal({red, white, black}), Disc(gold, 0.5f, 0.5f, 0.12f))));
    all.push_back(Make("SA", {Box(darkGreen, 0, 0, 1, 1), Box(white, 0.25f, 0.3f, 0.75f, 0.45f),
                              Box(white, 0.25f, 0.6f, 0.75f, 0.64f), Box(white, 0.25f, 0.56f, 0.28f, 0.68f)}));
    all.push_back(Make("AE", With(Horizontal({green, white, black}), Box(red, 0, 0, 0.25f, 1)), 2.f));
    // The black corners sit at 1/3 and 2/3 of the height, the band edges Horizontal makes for
    // three colours, so the short side spans exactly the middle band.
    all.push_back(Make("KW", With(Horizontal({green, white, red}),
                                  Poly(black, {{0, 0}, {0.25f, 1.f / 3}, {0.25f, 2.f / 3}, {0, 1}})), 2.f));
    all.push_back(Make("QA", {Box(maroon, 0, 0, 1, 1), Serrated(white, 0.3f, 0.4f, 9)}, 2.545f));
    all.push_back(Make("BH", {Box(red, 0, 0, 1, 1), Serrated(white, 0.25f, 0.4f, 5)}, 5.f / 3));
    all.push_back(Make("OM", With(Horizontal({white, red, green}), Box(red, 0, 0, 0.3f, 1),
                                  Disc(white, 0.15f, 0.18f, 0.1f)), 2.f));
    all.push_back(Make("JO", With(Horizontal({black, white, green}), Poly(red, {{0, 0}, {0.5f, 0.5f}, {0, 1}}),
                                  Star(white, 0.17f, 0.5f, 0.07f, 7)), 2.f));
    all.push_back(Make("PS", With(Horizontal({black, white, green}), Poly(red, {{0, 0}, {0.33f, 0.5f}, {0, 1}})), 2.f));
    all.push_back(Make("LB", {Box(red, 0, 0, 1, 1), Box(white, 0, 0.25f, 1, 0.75f),
                              Poly(green, {{0.5f, 0.3f}, {0.62f, 0.66f}, {0.38f, 0.66f}}),
                              Box(green, 0.485f, 0.66f, 0.515f, 0.72f)}));
    all.push_back(Make("SY", With(Horizontal({red, white, black}), Star(green, 0.33f, 0.5f, 0.1f),
                                  Star(green, 0.67f, 0.5f, 0.1f))));
    all.push_back(Make("IQ", With(Horizontal({red, white, black}), Box(green, 0.3f, 0.45f, 0.7f, 0.55f))));
    all.push_back(Make("YE", Horizontal({red, white, black})));
    {
        auto ly = std::vector<FlagShape>{Box(red, 0, 0, 1, 0.25f), Box(black, 0, 0.25f, 1, 0.75f), Box(green, 0, 0.75f, 1, 1)};
        Crescent(ly, white, black, 0.47f, 0.5f, 0.16f);
        ly.push_back(Star(white, 0.6f, 0.5f, 0.07f));
        all.push_back(Make("LY", std::move(ly), 2.f));
    }
    {
        // The crescent's field is the white disc, not the flag's red: its cover, of radius 0.156
        // and centred at x 0.5465, stays inside that disc of radius 0.25.
        auto tn = std::vector<FlagShape>{Box(red, 0, 0, 1, 1), Disc(white, 0.5f, 0.5f, 0.25f)};
        Crescent(tn, red, white, 0.48f, 0.5f, 0.19f);
        tn.push_back(Star(red, 0.55f, 0.5f, 0.1f));
        all.push_back(Make("TN", std::move(tn)));
    }
    {
        auto dz = Vertical({green, white});
        Crescent(dz, red, white, 0.48f, 0.5f, 0.25f);
        dz.push_back(Star(red, 0.58f, 0.5f, 0.12f));
        all.push_back(Make("DZ", std::move(dz)));
    }
    all.push_back(Make("MA", {Box(red, 0, 0, 1, 1), Star(green, 0.5f, 0.52f, 0.22f)}));
    all.push_back(Make("SD", With(Horizontal({red, white, black}), Poly(green, {{0, 0}, {0.4f, 0.5f}, {0, 1}})), 2.f));
    {
        auto mr = std::vector<FlagShape>{Box(green, 0, 0, 1, 1), Box(red, 0, 0, 1, 0.2f), Box(red, 0, 0.8f, 1, 1)};
        mr.push_back(Disc(gold, 0.5f, 0.5f, 0.24f));
        // Crescent only shifts its cover sideways, so this one is built by hand: the green disc
        // sits 0.1 higher, since y grows downwards, and leaves a gold bowl open at the top.
        mr.push_back(Disc(green, 0.5f, 0.4f, 0.22f));
        mr.push_back(Star(gold, 0.5f, 0.38f, 0.09f));
        all.push_back(Make("MR", std::move(mr)));
    }
    all.push_back(Make("SO", {Box(skyBlue, 0, 0, 1, 1), Star(white, 0.5f, 0.52f, 0.26f)}));
    all.push_back(Make("DJ", {Box(skyBlue, 0, 0, 1, 0.5f), Box(green, 0, 0.5f, 1, 1),
                              Poly(white, {{0, 0}, {0.5f, 0.5f}, {0, 1}}), Star(red, 0.17f, 0.5f, 0.1f)}));
    {
        auto km = With(Horizontal({yellow, white, red, blue}), Poly(green, {{0, 0}, {0.45f, 0.5f}, {0, 1}}));
        Crescent(km, white, green, 0.15f, 0.5f, 0.2f);
        all.push_back(Make("KM", std::move(km), 5.f / 3));
    }

    // Other countries.
    {
        auto tr = std::vector<FlagShape>{Box(red, 0, 0, 1, 1)};
        Crescent(tr, white, red, 0.37f, 0.5f, 0.25f);
        tr.push_back(Star(white, 0.57f, 0.5f, 0.12f));
        all.push_back(Make("TR", std::move(tr)));
    }
    {
        auto pk = std::vector<FlagShape>{Box(darkGreen, 0, 0, 1, 1), Box(white, 0, 0, 0.25f, 1)};
        Crescent(pk, white, darkGreen, 0.6f, 0.5f, 0.28f);
        pk.push_back(Star(white, 0.72f, 0.4f, 0.1f));
        all.push_back(Make("PK", std::move(pk)));
    }
    {
        std::vector<FlagShape> my{Box(white, 0, 0, 1, 1)};
        // Every second of 14 stripes is red, seven in all, the last from 12/14 to 13/14, so the
        // bottom stripe stays white. The navy box reaches 8/14, a stripe edge, and its emblem is
        // centred at 4/14, half of that.
        for (int i = 0; i < 14; i += 2) my.push_back(Box(red, 0, i / 14.f, 1, (i + 1) / 14.f));
        my.push_back(Box(navy, 0, 0, 0.5f, 8 / 14.f));
        Crescent(my, yellow, navy, 0.2f, 4 / 14.f, 0.2f);
        my.push_back(Star(yellow, 0.33f, 4 / 14.f, 0.1f, 14));
        all.push_back(Make("MY", std::move(my), 2.f));
    }
    all.push_back(Make("ID", Horizontal({red, white})));
    {
        std::vector<FlagShape> us{Box(white, 0, 0, 1, 1)};
        // With 13 stripes the red ones include both the first and the last, so top and bottom are
        // red. The navy box ends at 7/13, and the star grid's last centre, at (0.339, 0.45), stays
        // inside it.
        for (int i = 0; i < 13; i += 2) us.push_back(Box(red, 0, i / 13.f, 1, (i + 1) / 13.f));
        us.push_back(Box(navy, 0, 0, 0.4f, 7 / 13.f));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                us.push_back(Star(white, 0.06f + col * 0.093f, 0.09f + row * 0.18f, 0.04f));
        all.push_back(Make("US", std::move(us), 1.9f));
    }
    // The order matters: broad white diagonals, narrower red ones on top, then the white upright
    // cross and the red cross inside it. The upright crosses cover the middle, where the diagonals
    // meet.
    all.push_back(Make("GB", {Box(navy, 0, 0, 1, 1),
                              Poly(white, {{0, 0}, {0.1f, 0}, {1, 0.85f}, {1, 1}, {0.9f, 1}, {0, 0.15f}}),
                              Poly(white, {{1, 0}, {1, 0.15f}, {0.1f, 1}, {0, 1}, {0, 0.85f}, {0.9f, 0}}),
                              Poly(red, {{0, 0}, {0.04f, 0}, {1, 0.94f}, {1, 1}, {0.96f, 1}, {0, 0.06f}}),
                              Poly(red, {{1, 0}, {1, 0.06f}, {0.04f, 1}, {0, 1}, {0, 0.94f}, {0.96f, 0}}),
                              Box(white, 0.41f, 0, 0.59f, 1), Box(white, 0, 0.33f, 1, 0.67f),
                              Box(red, 0.45f, 0, 0.55f, 1), Box(red, 0, 0.4f, 1, 0.6f)}, 2.f));
    all.push_back(Make("FR", Vertical({frenchBlue, white, red})));
    all.push_back(Make("DE", Horizontal({black, germanRed, germanGold}), 5.f / 3));
    all.push_back(Make("IT", Vertical({green, white, red})));
    all.push_back(Make("CA", {Box(red, 0, 0, 0.25f, 1), Box(white, 0.25f, 0, 0.75f, 1), Box(red, 0.75f, 0, 1, 1),
                              Star(red, 0.5f, 0.47f, 0.3f, 11), Box(red, 0.49f, 0.6f, 0.51f, 0.8f)}, 2.f));
    return all;
}

}  // namespace

const std::vector<FlagDesign>& CountryFlags::All() {
    // Built on the first call and never changed, so references from All and pointers from
    // FindSprite stay valid while the program runs. A local static is initialised once even when
    // several threads arrive together.
    static const std::vector<FlagDesign> designs = BuildDesigns();
    return designs;
}

const FlagDesign* CountryFlags::FindSprite(std::string_view spriteName) {
    // Whole names are compared exactly, so "flag_eg" or a bare "EG" finds nothing.
    for (const FlagDesign& design : All())
        if (design.sprite == spriteName) return &design;
    return nullptr;
}

std::vector<CountryFlag> CountryFlags::PickerFlags() {
    std::vector<CountryFlag> flags;
    for (const FlagDesign& design : All()) flags.push_back({design.code, design.sprite});
    return flags;
}
