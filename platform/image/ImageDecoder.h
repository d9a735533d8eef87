#pragma once

// Decodes downloaded pictures (PNG, JPEG) into straight RGBA textures. The bytes
// come from outside, so every failure is a result with a reason, never a crash,
// and the picture's size is checked against the limits before its pixels are
// allocated.

#include "engine/ui/Texture.h"

#include <optional>
#include <string>
#include <string_view>

struct ImageDecodeLimits {
    int maxWidth = 4096;
    int maxHeight = 4096;
    // Progressive JPEGs with more scans than this are refused: each scan costs a
    // full pass over the picture, so a hostile file could keep the frame thread busy.
    int maxJpegScans = 500;
};

enum class ImageFormat { unknown, png, jpeg };

// Recognised by the file's signature, not by its address or content type.
ImageFormat DetectImageFormat(std::string_view bytes);

// The picture in `bytes`, or none with the reason in `error`.
std::optional<Texture> DecodeImage(std::string_view bytes, std::string* error, const ImageDecodeLimits& limits = {});
std::optional<Texture> DecodePng(std::string_view bytes, std::string* error, const ImageDecodeLimits& limits = {});
std::optional<Texture> DecodeJpeg(std::string_view bytes, std::string* error, const ImageDecodeLimits& limits = {});
