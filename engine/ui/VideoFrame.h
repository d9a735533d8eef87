#pragma once
// One decoded video picture as the renderer draws it: 32 bits a pixel, the byte layout
// of Cairo's RGB24 (blue, green, red, unused), rows top first, `stride` bytes apart.

#include <cstddef>
#include <cstdint>
#include <memory>

struct VideoFrame {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    // Rises with every new picture drawn into `pixels`.
    std::uint64_t serial = 0;
    // 64-byte aligned, stride × height bytes.
    std::unique_ptr<std::uint8_t[], void (*)(std::uint8_t*)> pixels{nullptr, [](std::uint8_t*) {}};

    // Makes room for a width × height picture; keeps the buffer when the size is the same.
    void Resize(int newWidth, int newHeight);
    std::size_t ByteSize() const { return stride * static_cast<std::size_t>(height); }
    // The pixel at (x, y) as 0xRRGGBB; 0 outside the picture.
    std::uint32_t PixelAt(int x, int y) const;
};
