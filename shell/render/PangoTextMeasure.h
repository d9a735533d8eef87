#pragma once
// The engine's text measure backed by the renderer's own Pango layouts, at the pixel
// scale the screen is drawn at, so a label that layout finds whole is drawn whole.

#include <memory>
#include <string>

#include "engine/ui/TextMeasure.h"
#include "shell/render/TextPainter.h"

class PangoTextMeasure final : public TextMeasure {
public:
    // scale: pixels per unit, as the renderer draws.
    PangoTextMeasure(const std::string& fontFamily, float scale);
    // One with the installed Arabic font, or none when there is no such font.
    static std::unique_ptr<PangoTextMeasure> Create(float scale);

    TextExtent Measure(const Text& label, float fontSize, Vec2 box, TextLines lines) override;
    float WidestWord(const Text& label, float fontSize) override;

    // Forgets layouts not used for a while; call once a frame.
    void EndFrame() { painter.EndFrame(); }

private:
    TextPainter painter;
    float scale;
};
