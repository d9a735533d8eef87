/*
 * Draws gradient cards and round portraits in memory, pixel by pixel, and turns such buffers into
 * PNG or JPEG bytes. The id alone decides the drawing: it picks a colour pair and, for a card,
 * seeds the numbers that place the bubbles. Shapes are signed distances in pixels, which Coverage
 * turns into an opacity and Blend paints over the colour so far, so later shapes lie on top. The
 * encoders check the buffer against its stated size and turn the C libraries' jump-style errors
 * into nullopt.
 */
#include "server/store/PictureMaker.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

struct Colour {
    float r, g, b;
};

// Pairs of colours that blend well from one corner to the other.
const std::array<std::array<Colour, 2>, 8> palette = {{
    {{{67, 97, 238}, {76, 201, 240}}},
    {{{247, 37, 133}, {255, 158, 0}}},
    {{{6, 214, 160}, {17, 138, 178}}},
    {{{114, 9, 183}, {247, 37, 133}}},
    {{{255, 183, 3}, {251, 133, 0}}},
    {{{42, 157, 143}, {233, 196, 106}}},
    {{{38, 70, 83}, {42, 157, 143}}},
    {{{231, 111, 81}, {244, 162, 97}}},
}};

uint64_t Mix(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// Advances the caller's state and returns a number from 0 up to but not including 1. The shift
// keeps 24 bits, as many as a float holds exactly, so the largest result is 16777215 / 16777216.
float Unit(uint64_t& state)
{
    state = Mix(state);
    return static_cast<float>(state >> 40) / static_cast<float>(1ull << 24);
}

Colour Lerp(const Colour& a, const Colour& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Coverage of a shape edge one pixel wide, from the signed distance (negative inside).
float Coverage(float distance)
{
    // A pixel centre on the edge gets 0.5, one half a pixel inside gets 1, half a pixel outside 0.
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

void Blend(Colour& target, const Colour& over, float alpha)
{
    target = Lerp(target, over, std::clamp(alpha, 0.0f, 1.0f));
}

uint8_t Byte(float value)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0l, 255l));
}

// Distance from p to the triangle (a, b, c), negative inside.
float TriangleDistance(float px, float py, const std::array<std::array<float, 2>, 3>& v)
{
    float best = 1e9f;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const auto& a = v[static_cast<size_t>(i)];
        const auto& b = v[static_cast<size_t>((i + 1) % 3)];
        const float ex = b[0] - a[0];
        const float ey = b[1] - a[1];
        const float wx = px - a[0];
        const float wy = py - a[1];
        // Clamping t keeps the nearest point on the edge itself rather than on the endless line
        // through it.
        const float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        const float dx = wx - ex * t;
        const float dy = wy - ey * t;
        best = std::min(best, std::sqrt(dx * dx + dy * dy));
        // Works only for corners that run clockwise on screen, with y pointing down; in the other
        // order no point would count as inside.
        if (ex * wy - ey * wx < 0) {
            inside = false;
        }
    }
    return inside ? -best : best;
}

struct PngSink {
    std::string bytes;
};

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes.append(reinterpret_cast<const char*>(data), length);
}

// Passed so that libpng does not use its default flush, which takes the io pointer for a FILE.
void PngFlush(png_structp) { }

// The manager must stay the first member: libjpeg holds only its address, which JpegErrorExit
// casts back to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info)
{
    // The default handler would end the process.
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegQuiet(j_common_ptr, int) { }

} // namespace

PictureMaker::Image PictureMaker::CoursePicture(int64_t courseId)
{
    Image image;
    image.width = courseWidth;
    image.height = courseHeight;
    image.channels = 3;
    image.pixels.resize(static_cast<size_t>(image.width * image.height * 3));

    uint64_t state = static_cast<uint64_t>(courseId) * 7919 + 17;
    // Id 8 wraps to the first pair, and id 9 shares its colours with id 1 but not its bubbles.
    const auto& colours = palette[static_cast<size_t>(courseId) % palette.size()];
    struct Bubble {
        float x, y, radius, alpha;
    };
    std::array<Bubble, 5> bubbles {};
    for (Bubble& bubble : bubbles) {
        // Braces evaluate left to right, so the four draws go to x, y, radius and alpha in that
        // order; reordering them changes the cards. Radius runs from 14 to about 60, alpha from
        // 0.10 to about 0.26.
        bubble = {Unit(state) * courseWidth, Unit(state) * courseHeight, 14 + Unit(state) * 46, 0.10f + Unit(state) * 0.16f};
    }
    const float cx = courseWidth / 2.0f;
    const float cy = courseHeight / 2.0f;
    const std::array<std::array<float, 2>, 3> play = {{{cx - 9, cy - 13}, {cx + 14, cy}, {cx - 9, cy + 13}}};
    const Colour white {255, 255, 255};

    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            const float t = (px / courseWidth * 0.7f + py / courseHeight * 0.3f);
            Colour c = Lerp(colours[0], colours[1], t);
            for (const Bubble& bubble : bubbles) {
                const float d = std::hypot(px - bubble.x, py - bubble.y) - bubble.radius;
                Blend(c, white, bubble.alpha * Coverage(d));
            }
            // A soft shade along the bottom edge, where a title would sit.
            Blend(c, Colour {0, 0, 0}, std::max(0.0f, (py - courseHeight * 0.65f) / courseHeight) * 0.5f);
            const float ring = std::hypot(px - cx, py - cy);
            Blend(c, white, 0.28f * Coverage(ring - 30));
            // The absolute value makes a band 1.2 pixels to each side of radius 30: at 31 the
            // distance is -0.2 and the coverage 0.7.
            Blend(c, white, 0.95f * Coverage(std::fabs(ring - 30) - 1.2f));
            Blend(c, white, 0.95f * Coverage(TriangleDistance(px, py, play)));
            uint8_t* out = &image.pixels[static_cast<size_t>((y * image.width + x) * 3)];
            out[0] = Byte(c.r);
            out[1] = Byte(c.g);
            out[2] = Byte(c.b);
        }
    }
    return image;
}

PictureMaker::Image PictureMaker::AvatarPicture(int64_t userId)
{
    Image image;
    image.width = avatarSize;
    image.height = avatarSize;
    image.channels = 4;
    image.pixels.resize(static_cast<size_t>(avatarSize * avatarSize * 4));

    const auto& colours = palette[static_cast<size_t>(Mix(static_cast<uint64_t>(userId)) % palette.size())];
    const float centre = avatarSize / 2.0f;
    const Colour figure {255, 255, 255};
    for (int y = 0; y < avatarSize; ++y) {
        for (int x = 0; x < avatarSize; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            const float fromCentre = std::hypot(px - centre, py - centre);
            Colour c = Lerp(colours[0], colours[1], std::clamp(fromCentre / centre, 0.0f, 1.0f));
            const float head = std::hypot(px - centre, py - 50) - 22;
            // Shoulders: an ellipse below the head.
            const float ex = (px - centre) / 42;
            const float ey = (py - 122) / 38;
            // Approximates the distance in pixels, exact straight above and below the ellipse's
            // centre. Its top lies at y = 122 - 38 = 84, 12 pixels under the head.
            const float shoulders = (std::sqrt(ex * ex + ey * ey) - 1) * 38;
            Blend(c, figure, 0.92f * std::max(Coverage(head), Coverage(shoulders)));
            // Cuts the picture to a disc of radius 63, so the soft edge ends inside the image.
            // Colours are not multiplied by alpha, as PNG expects.
            const float alpha = Coverage(fromCentre - (centre - 1));
            uint8_t* out = &image.pixels[static_cast<size_t>((y * avatarSize + x) * 4)];
            out[0] = Byte(c.r);
            out[1] = Byte(c.g);
            out[2] = Byte(c.b);
            out[3] = Byte(alpha * 255);
        }
    }
    return image;
}

std::optional<std::string> PictureMaker::EncodePng(const Image& image)
{
    // The row pointers are computed from these three numbers, so the size must match or libpng
    // would read past the pixels.
    if (image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4)
        || image.pixels.size() != static_cast<size_t>(image.width * image.height * image.channels)) {
        return std::nullopt;
    }
    PngSink sink;
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(&image.pixels[static_cast<size_t>(y * image.width * image.channels)]);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return std::nullopt;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    // libpng reports an error by jumping back here. The sink and rows are built before this point,
    // so the return destroys them along with any partial output.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
        image.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::move(sink.bytes);
}

std::optional<std::string> PictureMaker::EncodeJpeg(const Image& image, int quality)
{
    if (image.width <= 0 || image.height <= 0 || image.channels != 3
        || image.pixels.size() != static_cast<size_t>(image.width * image.height * 3)) {
        return std::nullopt;
    }
    jpeg_compress_struct info {};
    JpegError error {};
    // The handlers go in before jpeg_create_compress, which can itself fail. jpeg_std_error fills
    // the whole table, so the two replacements must follow it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegQuiet;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    // Given a null buffer, libjpeg allocates one by malloc; jpeg_destroy_compress does not release
    // it, so it is freed by hand.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set already, and comes before the quality because it sets a default
    // one.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&image.pixels[static_cast<size_t>(info.next_scanline) * static_cast<size_t>(image.width) * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The size is final only after jpeg_finish_compress, which writes out the last bytes.
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}
