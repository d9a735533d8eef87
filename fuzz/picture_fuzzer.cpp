// Picture decoding: any bytes decode within the limits or fail with a reason,
// and a PNG taken by the quick path has exactly the pixels libpng gives.

#include "fuzz/FuzzCheck.h"
#include "platform/image/FastPngDecoder.h"
#include "platform/image/ImageDecoder.h"

#include <png.h>

#include <cstring>
#include <string>

namespace {

std::optional<Texture> LibpngRgba(std::string_view bytes)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    Texture texture;
    texture.width = static_cast<int>(image.width);
    texture.height = static_cast<int>(image.height);
    texture.rgba.resize(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, texture.rgba.data(), 0, nullptr);
    png_image_free(&image);
    if (!read) {
        return std::nullopt;
    }
    return texture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Small limits keep each run quick; the checks are the same at any size.
    ImageDecodeLimits limits;
    limits.maxWidth = 512;
    limits.maxHeight = 512;
    std::string error;
    auto decoded = DecodeImage(bytes, &error, limits);
    if (decoded) {
        FUZZ_CHECK(decoded->width > 0 && decoded->height > 0);
        FUZZ_CHECK(decoded->width <= limits.maxWidth && decoded->height <= limits.maxHeight);
        FUZZ_CHECK(decoded->rgba.size() == static_cast<size_t>(decoded->width) * decoded->height * 4);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    if (auto quick = DecodePngFastPath(bytes, limits)) {
        auto reference = LibpngRgba(bytes);
        FUZZ_CHECK(reference.has_value());
        FUZZ_CHECK(reference->width == quick->width && reference->height == quick->height);
        FUZZ_CHECK(reference->rgba == quick->rgba);
    }
    return 0;
}
