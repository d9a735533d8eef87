#include "shell/render/TextureCache.h"

#include <algorithm>
#include <cairo.h>
#include <optional>
#include <string>

#include "platform/image/ImageDecoder.h"

namespace {

bool PixelsFit(const Texture& texture) {
    return texture.rgba.size() == static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height) * 4;
}

// Cairo wants premultiplied native-endian ARGB.
cairo_surface_t* ToSurface(const Texture& texture) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, texture.width, texture.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* src = texture.rgba.data();
    for (int y = 0; y < texture.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < texture.width; ++x, src += 4) {
            std::uint32_t a = src[3];
            // Rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. No channel can
            // exceed alpha, as premultiplied pixels require.
            std::uint32_t r = (src[0] * a + 127) / 255;
            std::uint32_t g = (src[1] * a + 127) / 255;
            std::uint32_t b = (src[2] * a + 127) / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}
}

TextureCache::~TextureCache() {
    for (auto& [key, entry] : entries) cairo_surface_destroy(entry.surface);
}

bool TextureCache::IsUsable(const Texture& texture) {
    if (texture.width <= 0 || texture.height <= 0 || texture.width > maxSide || texture.height > maxSide) return false;
    return PixelsFit(texture) || texture.PixelsReleased();
}

cairo_surface_t* TextureCache::Cover(const std::shared_ptr<const Texture>& texture, int width, int height) {
    if (!texture || width <= 0 || height <= 0 || width > maxSide || height > maxSide || !IsUsable(*texture)) return nullptr;
    Key key{texture.get(), width, height};
    auto it = entries.find(key);
    if (it != entries.end()) {
        // The same address may belong to a new texture once the old one is gone.
        if (it->second.texture.lock() == texture) {
            it->second.lastUsed = frame;
            return it->second.surface;
        }
        cairo_surface_destroy(it->second.surface);
        entries.erase(it);
    }

    // Pixels let go after an earlier copy: decoded again from the compressed file, for
    // this copy only. A file that no longer gives the same picture is not drawn.
    std::optional<Texture> decoded;
    const Texture* pixels = texture.get();
    if (texture->PixelsReleased()) {
        std::string error;
        ImageDecodeLimits limits;
        limits.maxWidth = limits.maxHeight = maxSide;
        decoded = DecodeImage(*texture->encoded, &error, limits);
        if (!decoded || decoded->width != texture->width || decoded->height != texture->height || !PixelsFit(*decoded)) return nullptr;
        pixels = &*decoded;
    }
    cairo_surface_t* source = ToSurface(*pixels);
    decoded.reset();
    if (!source) return nullptr;
    cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(scaled);
    double scale = std::max(static_cast<double>(width) / texture->width, static_cast<double>(height) / texture->height);
    cairo_translate(cr, (width - texture->width * scale) / 2, (height - texture->height * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    if (cairo_surface_status(scaled) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(scaled);
        return nullptr;
    }
    entries[key] = Entry{texture, scaled, frame};
    // The drawn copy is made: only it and the compressed file stay.
    texture->ReleasePixels();
    return scaled;
}

// A frame draws every picture on screen: one it did not draw is off screen, and its
// scaled copy goes now; shown again, it is scaled again from the texture.
void TextureCache::EndFrame() {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.texture.expired() || it->second.lastUsed != frame) {
            cairo_surface_destroy(it->second.surface);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    ++frame;
}
