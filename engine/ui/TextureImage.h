/*
 * Holds a shared, read-only picture with the shape and corner radius to show it in; each setter
 * stores its value and then calls Changed().
 */
#pragma once
// Shows a decoded picture (a course picture, an avatar).

#include <memory>

#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Texture.h"

class TextureImage : public Graphic {
public:
    const std::shared_ptr<const Texture>& GetTexture() const { return texture; }
    void SetTexture(std::shared_ptr<const Texture> value) {
        texture = std::move(value);
        Changed();
    }
    ImageShape Shape() const { return shape; }
    // Leaving out the radius resets it to 0, even when an earlier call set one.
    void SetShape(ImageShape value, float radius = 0) {
        shape = value;
        cornerRadius = radius;
        Changed();
    }
    float CornerRadius() const { return cornerRadius; }

private:
    std::shared_ptr<const Texture> texture;
    ImageShape shape = ImageShape::rectangle;
    float cornerRadius = 0;
};
