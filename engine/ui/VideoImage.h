#pragma once
// Shows the pictures of a playing video, scaled to fit its rectangle with the aspect kept
// (bars of the background colour fill the rest). The frame belongs to the player.

#include <cstdint>

#include "engine/ui/Graphic.h"
#include "engine/ui/VideoFrame.h"

class VideoImage : public Graphic {
public:
    const VideoFrame* Frame() const { return frame; }
    // A new picture (or none): the scene is drawn again.
    void SetFrame(const VideoFrame* value) {
        std::uint64_t serial = value ? value->serial : 0;
        if (value == frame && serial == shownSerial) return;
        frame = value;
        shownSerial = serial;
        Changed();
    }
    std::uint64_t ShownSerial() const { return shownSerial; }
    // The pixels the renderer last showed the picture's box in; set by the renderer, no redraw.
    void SetShownPixels(int width, int height) {
        shownWidth = width;
        shownHeight = height;
    }
    int ShownWidth() const { return shownWidth; }
    int ShownHeight() const { return shownHeight; }
    // The rectangle inside `box` the picture covers.
    static Rect Fit(Rect box, int width, int height) {
        if (width <= 0 || height <= 0 || box.width <= 0 || box.height <= 0) return {box.x, box.y, 0, 0};
        float scale = box.width / width < box.height / height ? box.width / width : box.height / height;
        float w = width * scale, h = height * scale;
        return {box.x + (box.width - w) / 2, box.y + (box.height - h) / 2, w, h};
    }

private:
    const VideoFrame* frame = nullptr;
    std::uint64_t shownSerial = 0;
    int shownWidth = 0, shownHeight = 0;
};
