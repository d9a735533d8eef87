#pragma once
// The country picker's flags, drawn as vector sprites named "flag_" + the two-letter
// code. Each design is a list of simple shapes painted in order over a flag-sized box:
// positions are fractions of the box (x from the left edge, y from the top), radii are
// fractions of the box's height so circles and stars stay round. Simplified designs of
// our own making; the renderer draws a sprite whose name CountryFlags::FindSprite knows.

#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

enum class FlagShapeKind { rectangle, polygon, circle, star };

struct FlagShape {
    FlagShapeKind kind = FlagShapeKind::rectangle;
    Color color;
    // rectangle: {top-left, bottom-right}; polygon: its corners; circle and star: {centre}.
    std::vector<Vec2> points;
    float radius = 0;    // circle and star (outer radius)
    int starPoints = 5;  // star; one point faces up
    float innerRatio = 0.4f;  // star: inner radius as a fraction of the outer one
};

struct FlagDesign {
    std::string code;    // "EG"
    std::string sprite;  // "flag_EG"
    float aspect = 1.5f; // width / height
    std::vector<FlagShape> shapes;
};

// A picker entry: the flag's name (the country code) and its sprite.
struct CountryFlag {
    std::string name;
    std::string sprite;
};

class CountryFlags {
public:
    static constexpr const char* spritePrefix = "flag_";

    // Every design, Arab countries first.
    static const std::vector<FlagDesign>& All();
    // The design drawn for a sprite name, or null.
    static const FlagDesign* FindSprite(std::string_view spriteName);
    // The picker's list in the same order.
    static std::vector<CountryFlag> PickerFlags();
};
