#include "shell/render/TextureCache.h"

#include "platform/image/PictureDecoder.h"
#include "tests/platform/image/TestPictures.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <cstring>
#include <string>
#include <vector>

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

std::vector<std::uint8_t> PixelsOf(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    return {data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * cairo_image_surface_get_height(surface)};
}

// A downloaded picture keeps only its compressed file once its drawn copy is made; every
// later copy, at any size, is the same as one made from the pixels themselves.
TEST(TextureCacheTest, DownloadedPictureLetsItsPixelsGoOnceDrawnAndDecodesAgainForLaterCopies) {
    const std::string png = TestPictures::Png(30, 20);
    DecodedPicture picture = DecodePicture(png, ImageDecodeLimits{});
    ASSERT_NE(picture.texture, nullptr) << picture.error;
    auto kept = std::make_shared<Texture>(Texture{30, 20, TestPictures::Pattern(30, 20), nullptr});

    TextureCache cache, reference;
    cairo_surface_t* first = cache.Cover(picture.texture, 60, 40);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PixelsOf(first), PixelsOf(reference.Cover(kept, 60, 40)));
    EXPECT_TRUE(picture.texture->rgba.empty());
    EXPECT_EQ(picture.texture->ByteSize(), png.size());

    // Another size in the same frame, then the picture back after a frame off screen.
    struct Copy {
        int width, height;
        bool offScreenFirst;
    };
    for (Copy copy : {Copy{45, 45, false}, Copy{60, 40, true}, Copy{12, 8, true}}) {
        SCOPED_TRACE(std::to_string(copy.width) + "x" + std::to_string(copy.height));
        if (copy.offScreenFirst) {
            cache.EndFrame();
            reference.EndFrame();
        }
        cairo_surface_t* again = cache.Cover(picture.texture, copy.width, copy.height);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(PixelsOf(again), PixelsOf(reference.Cover(kept, copy.width, copy.height)));
        EXPECT_TRUE(picture.texture->rgba.empty());
    }

    // A picture made in code has no file to come back from: its pixels stay.
    EXPECT_EQ(kept->rgba, TestPictures::Pattern(30, 20));
}

// Pixels let go, and a compressed file that does not give the picture back (a texture
// made wrongly): nothing is drawn and nothing breaks.
TEST(TextureCacheTest, ReleasedPictureWhoseFileDoesNotMatchIsNotDrawn) {
    struct Case {
        const char* name;
        std::string encoded;
    };
    const Case cases[] = {
        {"another size", TestPictures::Png(10, 10)},
        {"not a picture", "this is no picture"},
        {"cut short", TestPictures::Png(30, 20).substr(0, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto texture = std::make_shared<Texture>();
        texture->width = 30;
        texture->height = 20;
        texture->encoded = std::make_shared<const std::string>(c.encoded);
        TextureCache cache;
        EXPECT_EQ(cache.Cover(texture, 30, 20), nullptr);
        cache.EndFrame();
        EXPECT_EQ(cache.Count(), 0u);
    }
}

}  // namespace
