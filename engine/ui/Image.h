#pragma once
// A sprite image (a named icon or shape the renderer knows) with a tint and an optional
// fill fraction, used for fills, masks and progress.

#include <string>

#include "engine/ui/Graphic.h"

enum class FillMethod { horizontal, vertical };
enum class ImageShape { rectangle, roundedRectangle, circle };

class Image : public Graphic {
public:
    const std::string& Sprite() const { return sprite; }
    void SetSprite(std::string value) {
        if (value == sprite) return;
        sprite = std::move(value);
        Changed();
    }
    bool IsFilled() const { return filled; }
    void SetFilled(bool value) {
        filled = value;
        Changed();
    }
    FillMethod GetFillMethod() const { return fillMethod; }
    void SetFillMethod(FillMethod value) {
        fillMethod = value;
        Changed();
    }
    // Fill grows from the right (or bottom) end instead of the left (top).
    bool FillFromEnd() const { return fillFromEnd; }
    void SetFillFromEnd(bool value) {
        fillFromEnd = value;
        Changed();
    }
    float FillAmount() const { return fillAmount; }
    void SetFillAmount(float value) {
        if (value == fillAmount) return;
        fillAmount = value;
        Changed();
    }
    ImageShape Shape() const { return shape; }
    void SetShape(ImageShape value, float radius = 0) {
        shape = value;
        cornerRadius = radius;
        Changed();
    }
    float CornerRadius() const { return cornerRadius; }
    // A line drawn just inside the shape's edge, for fields that must stand out from their card.
    Color OutlineColor() const { return outlineColor; }
    float OutlineWidth() const { return outlineWidth; }
    void SetOutline(Color color, float width) {
        outlineColor = color;
        outlineWidth = width;
        Changed();
    }

private:
    std::string sprite;
    bool filled = false;
    FillMethod fillMethod = FillMethod::horizontal;
    bool fillFromEnd = false;
    float fillAmount = 1;
    ImageShape shape = ImageShape::rectangle;
    float cornerRadius = 0;
    Color outlineColor{0, 0, 0, 0};
    float outlineWidth = 0;
};
