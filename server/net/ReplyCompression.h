#pragma once
// JSON replies go out gzip-compressed to clients that accept it, once they are large
// enough for it to pay. Pictures and small replies go as they are.

#include <cstddef>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
}

inline constexpr std::size_t minCompressedReplyBytes = 512;

// Whether an Accept-Encoding value accepts gzip (named, or "*", and not with q=0).
bool AcceptsGzip(std::string_view acceptEncoding);

// gzip of `bytes`; empty when zlib fails.
std::string GzipBytes(std::string_view bytes);

// Run after every route: compresses the reply in place when it qualifies.
void CompressReply(const httplib::Request& request, httplib::Response& response);
