/*
 * Allocates a zero-filled picture buffer with padded rows and reads single pixels back from it;
 * width, height and stride are set together with the buffer, so the bounds check in the reader
 * matches what is allocated.
 */
#include "engine/ui/VideoFrame.h"

#include <cstdlib>
#include <cstring>

void VideoFrame::Resize(int newWidth, int newHeight) {
    if (newWidth <= 0 || newHeight <= 0) {
        pixels.reset();
        width = height = 0;
        stride = 0;
        return;
    }
    if (pixels && newWidth == width && newHeight == height) return;
    // The software renderer wants rows on 64-byte boundaries.
    const std::size_t rowBytes = (static_cast<std::size_t>(newWidth) * 4 + 63) / 64 * 64;
    // Padding each row also makes the total a multiple of the alignment, as aligned_alloc expects:
    // a width of 17 needs 68 bytes and gets a stride of 128.
    void* memory = std::aligned_alloc(64, rowBytes * static_cast<std::size_t>(newHeight));
    if (!memory) {
        pixels.reset();
        width = height = 0;
        stride = 0;
        return;
    }
    std::memset(memory, 0, rowBytes * static_cast<std::size_t>(newHeight));
    // The deleter is replaced with the pointer, since the default one frees nothing.
    pixels = {static_cast<std::uint8_t*>(memory), [](std::uint8_t* p) { std::free(p); }};
    width = newWidth;
    height = newHeight;
    stride = rowBytes;
}

std::uint32_t VideoFrame::PixelAt(int x, int y) const {
    if (!pixels || x < 0 || y < 0 || x >= width || y >= height) return 0;
    const std::uint8_t* p = pixels.get() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}
