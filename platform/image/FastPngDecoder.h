#pragma once

// A quick way through the PNGs that course pictures almost always are: 8-bit RGB or
// RGBA, not interlaced, no gamma or transparency chunk. It inflates with libdeflate
// and unfilters straight into the RGBA texture, several times faster than libpng,
// which spends most of its time in zlib and in its plain-C filters.
//
// It gives exactly the pixels libpng's RGBA read gives, or nothing: any picture it
// does not handle, and any irregularity (a bad checksum, a short or overlong
// stream, an unknown chunk), is left to libpng, which then decides and explains.

#include "engine/ui/Texture.h"
#include "platform/image/ImageDecoder.h"

#include <optional>
#include <string_view>

std::optional<Texture> DecodePngFastPath(std::string_view bytes, const ImageDecodeLimits& limits);
