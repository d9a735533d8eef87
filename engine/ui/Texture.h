#pragma once
// A decoded picture: straight (not premultiplied) RGBA, 8 bits a channel, rows top first.
//
// A downloaded picture also keeps the compressed file it was decoded from. Once the
// renderer has made the copy it draws, it lets the pixels go (they are the largest part
// and the drawn copy replaces them) and decodes the file again should the picture be
// needed at another size. Frame thread only, like everything that draws.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Texture {
    int width = 0;
    int height = 0;
    // Empty once released; `encoded` then holds the picture.
    mutable std::vector<std::uint8_t> rgba;
    // The compressed file (PNG, JPEG), when the picture came from one.
    std::shared_ptr<const std::string> encoded;

    // Bytes held now: the pixels while they are kept, and the compressed file.
    std::size_t ByteSize() const { return rgba.size() + (encoded ? encoded->size() : 0); }
    bool CanReleasePixels() const { return encoded && !encoded->empty(); }
    // Drops the pixels when they can be decoded again from `encoded`.
    void ReleasePixels() const {
        if (CanReleasePixels()) std::vector<std::uint8_t>().swap(rgba);
    }
    bool PixelsReleased() const { return rgba.empty() && CanReleasePixels(); }
};
