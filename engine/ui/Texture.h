#pragma once
// A decoded picture: straight (not premultiplied) RGBA, 8 bits a channel, rows top first.

#include <cstddef>
#include <cstdint>
#include <vector>

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    std::size_t ByteSize() const { return rgba.size(); }
};
