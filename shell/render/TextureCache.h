#pragma once
// Turns decoded pictures (straight RGBA) into Cairo surfaces scaled to the size they
// are shown at, and keeps them while they are on screen, so a frame only copies pixels.
// A picture that keeps its compressed file loses its pixels once its drawn copy is made;
// a later copy (another size, or the picture back on screen) decodes the file again.

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "engine/ui/Texture.h"

typedef struct _cairo_surface cairo_surface_t;

class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Whether a texture's size and pixel buffer agree (decoders and servers can be wrong),
    // or its pixels were let go and its compressed file can give them again.
    static bool IsUsable(const Texture& texture);
    // The picture scaled to cover width × height pixels, cut evenly at the sides that
    // overflow. None when the texture is unusable.
    cairo_surface_t* Cover(const std::shared_ptr<const Texture>& texture, int width, int height);

    // Ends a frame: drops the surfaces the frame did not draw or whose texture is gone.
    void EndFrame();
    std::size_t Count() const { return entries.size(); }

    static constexpr int maxSide = 8192;

private:
    struct Entry {
        std::weak_ptr<const Texture> texture;
        cairo_surface_t* surface = nullptr;
        std::uint64_t lastUsed = 0;
    };
    using Key = std::tuple<const Texture*, int, int>;

    std::map<Key, Entry> entries;
    std::uint64_t frame = 0;
};
