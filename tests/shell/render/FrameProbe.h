#pragma once
// Reads a rendered frame for structural checks: where the ink is, which colours appear.
// It reads the renderer's surface as it is now: probe a frame before drawing the next.

#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "engine/Math.h"

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive-exclusive
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
};

// Relative luminance as contrast ratios use it: (L1 + 0.05) / (L2 + 0.05).
inline double RelativeLuminance(Rgb c) {
    auto channel = [](int v) {
        double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

class FrameProbe {
public:
    explicit FrameProbe(cairo_surface_t* surface) {
        cairo_surface_flush(surface);
        data = cairo_image_surface_get_data(surface);
        stride = cairo_image_surface_get_stride(surface);
        width = cairo_image_surface_get_width(surface);
        height = cairo_image_surface_get_height(surface);
    }

    // The frames are opaque, so premultiplied and straight colours agree.
    Rgb At(int x, int y) const {
        auto p = *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride + x * 4);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
    static bool Near(Rgb a, Rgb b, int tolerance) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }
    static Rgb FromColor(Color c) {
        return {static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f), static_cast<int>(c.b * 255 + 0.5f)};
    }

    // Bounding box of pixels differing from `background` inside the pixel region, or none.
    std::optional<PixelBox> Ink(PixelBox region, Rgb background, int tolerance = 24) const {
        PixelBox box{region.x1, region.y1, region.x0, region.y0};
        bool any = false;
        for (int y = std::max(0, region.y0); y < std::min(height, region.y1); ++y)
            for (int x = std::max(0, region.x0); x < std::min(width, region.x1); ++x)
                if (!Near(At(x, y), background, tolerance)) {
                    any = true;
                    box.x0 = std::min(box.x0, x);
                    box.y0 = std::min(box.y0, y);
                    box.x1 = std::max(box.x1, x + 1);
                    box.y1 = std::max(box.y1, y + 1);
                }
        if (!any) return std::nullopt;
        return box;
    }
    std::optional<PixelBox> Ink(Rgb background, int tolerance = 24) const { return Ink(Whole(), background, tolerance); }

    // How many pixels of the region are near `color`.
    int Count(PixelBox region, Rgb color, int tolerance = 6) const {
        int n = 0;
        for (int y = std::max(0, region.y0); y < std::min(height, region.y1); ++y)
            for (int x = std::max(0, region.x0); x < std::min(width, region.x1); ++x)
                if (Near(At(x, y), color, tolerance)) ++n;
        return n;
    }

    PixelBox Whole() const { return {0, 0, width, height}; }
    // A logical rectangle at `scale` pixels per unit.
    static PixelBox OfRect(Rect r, float scale) {
        return {static_cast<int>(r.x * scale), static_cast<int>(r.y * scale), static_cast<int>((r.x + r.width) * scale),
                static_cast<int>((r.y + r.height) * scale)};
    }

    int width = 0, height = 0;

private:
    unsigned char* data = nullptr;
    int stride = 0;
};
