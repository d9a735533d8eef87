/*
 * Tests for turning PNG and JPEG bytes into RGBA textures. TestPictures writes real files in
 * memory, DecodeImage reads them back, and the pixels are compared with what went in: exactly for
 * PNG, within a small tolerance for JPEG. Input that must fail is checked through the error text
 * as well as the missing texture. The two helpers work as a pair, one making the pixels to be
 * written and the other the RGBA expected back, so a change to one needs the matching change in
 * the other.
 */
#include "platform/image/ImageDecoder.h"

#include "tests/platform/image/TestPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::vector<std::uint8_t> ToFormat(const std::vector<std::uint8_t>& rgba, unsigned format)
{
    // Copies pixel by pixel and leaves out the channels the format lacks. Grey takes the red
    // channel alone, with no weighting, so the pixel 10, 20, 30, 40 becomes 10; as RGB it becomes
    // 10, 20, 30. The input length must be a multiple of four.
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        if (format == PNG_FORMAT_GRAY) {
            out.push_back(rgba[i]);
        } else {
            out.insert(out.end(), { rgba[i], rgba[i + 1], rgba[i + 2] });
            if (format == PNG_FORMAT_RGBA)
                out.push_back(rgba[i + 3]);
        }
    }
    return out;
}

// What the decoder must give for a PNG written from `rgba` in `format`.
std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& rgba, unsigned format)
{
    // Starts from the full pattern and overwrites what was lost on writing: the pixel 10, 20, 30,
    // 40 is expected back as 10, 10, 10, 255 from grey and as 10, 20, 30, 255 from RGB.
    std::vector<std::uint8_t> out = rgba;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        if (format == PNG_FORMAT_GRAY)
            out[i + 1] = out[i + 2] = out[i];
        if (format != PNG_FORMAT_RGBA)
            out[i + 3] = 255;
    }
    return out;
}

TEST(ImageDecoder, PngOfEveryColourTypeBecomesStraightRgba)
{
    struct Case {
        const char* name;
        unsigned format;
        int width, height;
    };
    // In the 7x5 RGBA pattern the last pixel has red 255 and alpha 251. Multiplying colour by
    // alpha would turn that red into 251, so the exact comparison below also proves the colours
    // stay straight.
    const Case cases[] = {
        { "rgba", PNG_FORMAT_RGBA, 7, 5 },
        { "rgb", PNG_FORMAT_RGB, 3, 9 },
        { "grey", PNG_FORMAT_GRAY, 16, 1 },
        { "one pixel", PNG_FORMAT_RGBA, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pattern = TestPictures::Pattern(c.width, c.height);
        const std::string png = TestPictures::Png(c.width, c.height, ToFormat(pattern, c.format), c.format);
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(DetectImageFormat(png), ImageFormat::png);
        std::string error;
        auto texture = DecodeImage(png, &error);
        ASSERT_TRUE(texture) << error;
        EXPECT_EQ(texture->width, c.width);
        EXPECT_EQ(texture->height, c.height);
        EXPECT_EQ(texture->rgba, Expected(pattern, c.format));
        EXPECT_EQ(texture->ByteSize(), static_cast<std::size_t>(c.width) * c.height * 4);
    }
}

TEST(ImageDecoder, JpegOfEveryKindBecomesOpaqueRgba)
{
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;
        std::uint8_t r, g, b;
    };
    std::vector<std::uint8_t> grey(20 * 10, 90);
    // 33x17 is no multiple of JPEG's 8-pixel blocks, so the padding at the right and bottom edges
    // has to be cut off.
    const Case cases[] = {
        { "baseline", TestPictures::FlatJpeg(24, 16, 200, 40, 10), 24, 16, 200, 40, 10 },
        { "progressive", TestPictures::FlatJpeg(33, 17, 10, 120, 250, true), 33, 17, 10, 120, 250 },
        { "grey", TestPictures::Jpeg(20, 10, grey, 1), 20, 10, 90, 90, 90 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectImageFormat(c.bytes), ImageFormat::jpeg);
        std::string error;
        auto texture = DecodeImage(c.bytes, &error);
        ASSERT_TRUE(texture) << error;
        EXPECT_EQ(texture->width, c.width);
        EXPECT_EQ(texture->height, c.height);
        // Has to hold before the loop, which reads four bytes at each step.
        ASSERT_EQ(texture->rgba.size(), static_cast<std::size_t>(c.width) * c.height * 4);
        // Lossy, but a flat colour comes back within a few steps.
        int worst = 0;
        for (std::size_t i = 0; i < texture->rgba.size(); i += 4) {
            worst = std::max({ worst, std::abs(texture->rgba[i] - c.r), std::abs(texture->rgba[i + 1] - c.g),
                std::abs(texture->rgba[i + 2] - c.b) });
            ASSERT_EQ(texture->rgba[i + 3], 255);
        }
        EXPECT_LE(worst, 4);
    }
}

TEST(ImageDecoder, BrokenOrHostilePicturesAreRefusedWithAReason)
{
    const std::string png = TestPictures::Png(40, 30);
    const std::string jpeg = TestPictures::FlatJpeg(40, 30, 1, 2, 3);
    // A flat JPEG is nearly all headers, so half of one ends inside them. Cutting in the pixel
    // data needs a picture with enough detail that four fifths of the file reaches past the
    // headers.
    const std::string detailedJpeg = TestPictures::Jpeg(64, 64, ToFormat(TestPictures::Pattern(64, 64), PNG_FORMAT_RGB), 3);
    struct Case {
        const char* name;
        std::string bytes;
        std::string reasonHolds;
    };
    // 4097x1 is a mere 4097 pixels, so each side has to be checked by itself and not just the
    // area.
    const Case cases[] = {
        { "empty", "", "empty" },
        { "text", "<html>Not Found</html>", "not a PNG or JPEG" },
        { "png signature only", png.substr(0, 8), "PNG" },
        { "png cut in half", png.substr(0, png.size() / 2), "PNG" },
        { "png with damaged pixel data", [&] {
              // The signature and IHDR chunk (bytes 0 to 32) and the 12-byte IEND chunk at the end
              // stay whole; only bytes between them are changed.
              std::string damaged = png;
              for (std::size_t i = 60; i < damaged.size() - 20; ++i)
                  damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
              return damaged;
          }(),
            "PNG" },
        { "jpeg start marker only", jpeg.substr(0, 3), "JPEG" },
        { "jpeg cut in its headers", jpeg.substr(0, jpeg.size() / 2), "JPEG" },
        { "jpeg cut in its pixel data", detailedJpeg.substr(0, detailedJpeg.size() * 4 / 5), "cut short" },
        // Headers claiming pictures far beyond the limit: refused before any pixel
        // memory is taken (40 GB would not fit).
        { "png claiming 100000x100000", TestPictures::PngClaimingSize(png, 100000, 100000), "beyond the limit" },
        { "png claiming 4097x1", TestPictures::PngClaimingSize(png, 4097, 1), "beyond the limit" },
        { "png claiming 1x4097", TestPictures::PngClaimingSize(png, 1, 4097), "beyond the limit" },
        { "jpeg claiming 65000x65000", TestPictures::JpegClaimingSize(jpeg, 65000, 65000), "beyond the limit" },
        { "jpeg claiming 4097x30", TestPictures::JpegClaimingSize(jpeg, 4097, 30), "beyond the limit" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so that a reason left by an earlier one cannot satisfy the search
        // below.
        std::string error;
        EXPECT_FALSE(DecodeImage(c.bytes, &error));
        EXPECT_NE(error.find(c.reasonHolds), std::string::npos) << error;
    }
}

TEST(ImageDecoder, LimitsAreInclusive)
{
    const ImageDecodeLimits limits { 8, 6, 500 };
    struct Case {
        int width, height;
        bool accepted;
    };
    // 8x6 meets both bounds exactly; 9x6 and 8x7 each exceed one of them by a single pixel.
    for (const auto& c : { Case { 8, 6, true }, Case { 9, 6, false }, Case { 8, 7, false }, Case { 1, 1, true } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string error;
        EXPECT_EQ(DecodeImage(TestPictures::Png(c.width, c.height), &error, limits).has_value(), c.accepted) << error;
        EXPECT_EQ(DecodeImage(TestPictures::FlatJpeg(c.width, c.height, 9, 9, 9), &error, limits).has_value(), c.accepted)
            << error;
    }
}

TEST(ImageDecoder, ProgressiveJpegWithTooManyScansIsRefused)
{
    const std::string progressive = TestPictures::FlatJpeg(16, 16, 50, 60, 70, true);
    std::string error;
    // The same bytes first decode under the default limits, so the refusal below comes from the
    // lowered scan limit.
    ASSERT_TRUE(DecodeJpeg(progressive, &error)) << error;
    ImageDecodeLimits few;
    few.maxJpegScans = 2;
    EXPECT_FALSE(DecodeJpeg(progressive, &error, few));
    EXPECT_NE(error.find("scans"), std::string::npos) << error;
}

} // namespace
