#pragma once
// Decoding of picture replies (ReplyDecoding::picture), shared by every HTTP client
// that decodes pictures itself, so they all treat the same replies the same way.

#include "platform/http/HttpClient.h"
#include "platform/image/ImageDecoder.h"

// Whether the client decodes this reply: the request asks for a picture and the
// status is no HTTP error.
bool WantsPictureDecoding(const HttpRequest& request, long status);

// Sets response.picture when WantsPictureDecoding holds; the body is kept as it is.
void DecodePictureReply(const HttpRequest& request, HttpResponse& response, const ImageDecodeLimits& limits = {});
