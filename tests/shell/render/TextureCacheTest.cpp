#include "shell/render/TextureCache.h"

#include <gtest/gtest.h>

#include <cairo.h>

namespace {

std::shared_ptr<Texture> Solid(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    auto texture = std::make_shared<Texture>();
    texture->width = 4;
    texture->height = 2;
    for (int i = 0; i < 8; ++i) texture->rgba.insert(texture->rgba.end(), {red, green, blue, 255});
    return texture;
}

std::uint32_t FirstPixel(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    return *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
}

// Only the pictures a frame drew keep their scaled copies; one drawn again later is
// scaled again, with its own pixels.
TEST(TextureCacheTest, KeepsTheScaledCopiesOfTheLastFrameOnly) {
    TextureCache cache;
    auto red = Solid(255, 0, 0), blue = Solid(0, 0, 255);

    cairo_surface_t* redSurface = cache.Cover(red, 40, 20);
    ASSERT_NE(redSurface, nullptr);
    ASSERT_NE(cache.Cover(blue, 40, 20), nullptr);
    cache.EndFrame();
    EXPECT_EQ(cache.Count(), 2u);

    // The next frame draws the red one alone, at the same size: the same copy serves.
    EXPECT_EQ(cache.Cover(red, 40, 20), redSurface);
    cache.EndFrame();
    EXPECT_EQ(cache.Count(), 1u);

    cairo_surface_t* blueAgain = cache.Cover(blue, 40, 20);
    ASSERT_NE(blueAgain, nullptr);
    EXPECT_EQ(FirstPixel(blueAgain), 0xff0000ffu);
    EXPECT_EQ(FirstPixel(cache.Cover(red, 40, 20)), 0xffff0000u);
    cache.EndFrame();
    EXPECT_EQ(cache.Count(), 2u);

    // A frame that draws no picture keeps none; a texture let go loses its copy.
    cache.EndFrame();
    EXPECT_EQ(cache.Count(), 0u);
    ASSERT_NE(cache.Cover(red, 40, 20), nullptr);
    red.reset();
    cache.EndFrame();
    EXPECT_EQ(cache.Count(), 0u);
}

}  // namespace
