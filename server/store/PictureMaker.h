#pragma once

// Pictures of our own making for the demo catalogue: a soft gradient card per
// course and a simple portrait per user, encoded as PNG or JPEG.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PictureMaker {
public:
    static constexpr int courseWidth = 256;
    static constexpr int courseHeight = 144;
    static constexpr int avatarSize = 128;

    // Raw pixels, row by row; `channels` is 3 (RGB) or 4 (RGBA).
    struct Image {
        int width = 0;
        int height = 0;
        int channels = 3;
        std::vector<uint8_t> pixels;
    };

    static Image CoursePicture(int64_t courseId);
    static Image AvatarPicture(int64_t userId);

    // Encoded file bytes; nullopt if the encoder failed.
    static std::optional<std::string> EncodePng(const Image& image);
    static std::optional<std::string> EncodeJpeg(const Image& image, int quality = 85);
};
