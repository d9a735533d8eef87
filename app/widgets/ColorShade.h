#pragma once
// The shade a colour receiver derives from an accent colour: the accent's hue, its
// saturation times sFactor and its value times vFactor, by the hexcone HSV model.
// Nothing is clamped, so factors above 1 may give components outside 0..1. Alpha is 1.

#include "engine/Math.h"

struct Hsv {
    float h = 0;
    float s = 0;
    float v = 0;
};

Hsv RgbToHsv(Color c);
Color HsvToRgb(Hsv hsv);
Color DeriveShade(Color accent, float sFactor, float vFactor);
