#pragma once

// Decoding of downloaded pictures behind the frame thread. The frame thread hands a
// body over and gets the texture, or the reason it did not decode, in a completion
// that runs on the frame thread, only inside DeliverCompletions.

#include "engine/ui/Texture.h"
#include "platform/image/ImageDecoder.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The outcome of decoding a picture: a texture, or none with the reason.
struct DecodedPicture {
    std::shared_ptr<const Texture> texture;
    std::string error;
};

class PictureDecodeHandle {
public:
    virtual ~PictureDecodeHandle() = default;
    // Drops the completion; safe after the completion ran and after the decoder is gone.
    virtual void Cancel() = 0;
};

class IPictureDecoder {
public:
    using Completion = std::function<void(DecodedPicture picture)>;

    virtual ~IPictureDecoder() = default;
    // Frame thread.
    virtual std::shared_ptr<PictureDecodeHandle> Decode(std::string bytes, Completion done) = 0;
    // Frame thread, once per frame: runs the completions of finished pictures.
    virtual void DeliverCompletions() = 0;
    // Handed over and not yet delivered (cancelled ones are not counted).
    virtual std::size_t Pending() const = 0;
};

// Decodes `bytes` where it is called; what every decoder does on its own threads. The
// texture keeps `bytes` as its compressed form.
DecodedPicture DecodePicture(std::string bytes, const ImageDecodeLimits& limits);
