/*
 * Converts colours from RGB to HSV and back, and scales saturation and value in between to derive
 * a shade. Hue is a fraction of a full turn, not degrees.
 */
#include "app/widgets/ColorShade.h"

#include <algorithm>
#include <cmath>

Hsv RgbToHsv(Color c) {
    const float maxC = std::max({c.r, c.g, c.b});
    const float minC = std::min({c.r, c.g, c.b});
    const float delta = maxC - minC;
    Hsv out;
    out.v = maxC;
    // Black has no saturation; the test avoids dividing 0 by 0.
    out.s = maxC == 0 ? 0 : delta / maxC;
    if (delta == 0) return out;  // any grey has hue 0
    float h;
    // The hue is first counted in sixths of a turn: pure blue gives 0 / 1 + 4 = 4, stored as 4 /
    // 6. Where red leads and g < b, adding 6 keeps it from going negative.
    if (maxC == c.r)
        h = (c.g - c.b) / delta + (c.g < c.b ? 6.f : 0.f);
    else if (maxC == c.g)
        h = (c.b - c.r) / delta + 2;
    else
        h = (c.r - c.g) / delta + 4;
    out.h = h / 6;
    return out;
}

Color HsvToRgb(Hsv hsv) {
    const float s = hsv.s;
    const float v = hsv.v;
    if (s == 0) return {v, v, v, 1};
    if (v == 0) return {0, 0, 0, 1};
    const float scaled = hsv.h * 6;
    int k = static_cast<int>(std::floor(scaled));
    const float f = scaled - static_cast<float>(k);
    // A hue of exactly 1 is the same as 0.
    if (k == 6) k = 0;
    const float p = v * (1 - s);
    const float q = v * (1 - s * f);
    const float t = v * (1 - s * (1 - f));
    switch (k) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    default: return {v, p, q, 1};
    }
}

// Accent {1, 0.5, 0} with sFactor 0.5 and vFactor 1 keeps its hue of 1/12, halves saturation to
// 0.5 and gives {1, 0.75, 0.5}.
Color DeriveShade(Color accent, float sFactor, float vFactor) {
    Hsv hsv = RgbToHsv(accent);
    hsv.s *= sFactor;
    hsv.v *= vFactor;
    return HsvToRgb(hsv);
}
