#pragma once
// The look of the app's scene: one accent colour, neutral surfaces, readable contrast
// (every text colour reaches 4.5:1 on its background), an 8-unit grid, 16-unit body
// text and 48-unit touch targets, on a 360 x 640 portrait screen.

#include "engine/Math.h"

struct AppTheme {
    AppTheme() = delete;

    static constexpr float screenWidth = 360;
    static constexpr float screenHeight = 640;
    static constexpr float grid = 8;
    static constexpr float headerHeight = 56;
    static constexpr float navigationBarHeight = 64;
    static constexpr float touchTarget = 48;
    static constexpr float bodyText = 16;
    static constexpr float titleText = 20;
    static constexpr float captionText = 12;
    static constexpr float navigationLabelText = 11;  // the smallest label size; the longest label fits
    static constexpr float cornerRadius = 8;

    static constexpr Color accent = Color::FromBytes(0x15, 0x65, 0xC0);         // white on it: 5.75:1
    // The accent as text on the grey buttons: 7.2:1 there, 5:1 under the loader's dim.
    static constexpr Color accentText = Color::FromBytes(0x0D, 0x47, 0xA1);
    static constexpr Color onAccent = Color::FromBytes(0xFF, 0xFF, 0xFF);
    static constexpr Color background = Color::FromBytes(0xF2, 0xF4, 0xF7);
    static constexpr Color surface = Color::FromBytes(0xFF, 0xFF, 0xFF);
    static constexpr Color secondarySurface = Color::FromBytes(0xE8, 0xEA, 0xED);
    static constexpr Color textPrimary = Color::FromBytes(0x1F, 0x23, 0x28);    // 15.8:1 on white
    static constexpr Color textSecondary = Color::FromBytes(0x52, 0x57, 0x5E);  // 7.3:1 on white, 4.7:1 under the loader's dim
    static constexpr Color inactiveIcon = Color::FromBytes(0x52, 0x57, 0x5E);   // as textSecondary: the bar labels keep 4.5:1 under the dim
    static constexpr Color dim = Color::FromBytes(0x00, 0x00, 0x00, 0x80);
    static constexpr Color loaderDim = Color::FromBytes(0x00, 0x00, 0x00, 0x40);
    static constexpr Color videoBackground = Color::FromBytes(0x00, 0x00, 0x00);
    static constexpr Color fieldOutline = Color::FromBytes(0x76, 0x76, 0x76);   // 3:1 against card and field, dimmed too
    static constexpr Color transparent = Color::FromBytes(0x00, 0x00, 0x00, 0x00);
};
