/*
 * Decodes the body of a picture reply and attaches the outcome to the response: a texture on
 * success, an error text when decoding throws. Other replies leave the response untouched.
 */
#include "platform/http/PictureDecoding.h"

#include <exception>

bool WantsPictureDecoding(const HttpRequest& request, long status)
{
    // Holds for 100 to 399, so a 404 page is not decoded and neither is status 0.
    return request.decode == ReplyDecoding::picture && status >= 100 && status < 400;
}

void DecodePictureReply(const HttpRequest& request, HttpResponse& response, const ImageDecodeLimits& limits)
{
    if (!WantsPictureDecoding(request, response.status))
        return;
    DecodedPicture picture;
    try {
        if (auto texture = DecodeImage(response.body, &picture.error, limits))
            picture.texture = std::make_shared<const Texture>(std::move(*texture));
    } catch (const std::exception& error) {
        // Out of memory for the pixels, in practice.
        picture.texture.reset();
        picture.error = std::string("decoding failed: ") + error.what();
    }
    response.picture = std::move(picture);
}
