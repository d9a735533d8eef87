/*
 * Decides whether a reply is worth compressing and, if so, swaps its body for the gzip form.
 * CompressReply checks size, existing encoding and media type, then asks AcceptsGzip about the
 * client's header and lets GzipBytes do the work. Whenever a step declines or fails, the body
 * stays as it was. The zlib state is kept per thread, so concurrent replies share nothing.
 */
#include "server/net/ReplyCompression.h"

#include <httplib.h>
#include <zlib.h>

#include <cctype>

namespace {

std::string_view Trim(std::string_view text)
{
    // The cast matters: std::isspace is undefined for negative values, which a plain char above
    // 127 can have.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "q=0", "q=0.0", "q=0.000": the encoding is refused.
bool RefusedByWeight(std::string_view parameters)
{
    // Parameters other than q are skipped, and the first q settles the answer. For "a=1; q=0.0"
    // the weight is "0.0", all zeros and dots, so it is refused; "q=0.5" stops at the 5 and is
    // not.
    while (!parameters.empty()) {
        const auto semicolon = parameters.find(';');
        std::string_view parameter = Trim(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
        if (parameter.size() < 2 || std::tolower(static_cast<unsigned char>(parameter[0])) != 'q' || parameter[1] != '=')
            continue;
        std::string_view weight = Trim(parameter.substr(2));
        if (weight.empty() || weight[0] != '0')
            return false;
        for (char c : weight.substr(1))
            if (c != '.' && c != '0')
                return false;
        return true;
    }
    return false;
}

bool IsJson(const httplib::Response& response)
{
    const std::string type = response.get_header_value("Content-Type");
    // Parameters are cut off, so "application/json; charset=utf-8" still counts. The view points
    // into `type`, which has to outlive it.
    const std::string_view mediaType = Trim(std::string_view(type).substr(0, type.find(';')));
    return EqualsIgnoringCase(mediaType, "application/json");
}

} // namespace

bool AcceptsGzip(std::string_view acceptEncoding)
{
    // In "br, gzip;q=0.5" the item "br" is passed over, and gzip is accepted because its weight is
    // not zero. An empty header accepts nothing.
    while (!acceptEncoding.empty()) {
        const auto comma = acceptEncoding.find(',');
        std::string_view item = acceptEncoding.substr(0, comma);
        acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        const auto semicolon = item.find(';');
        const std::string_view coding = Trim(item.substr(0, semicolon));
        if (!EqualsIgnoringCase(coding, "gzip") && coding != "*")
            continue;
        return semicolon == std::string_view::npos || !RefusedByWeight(item.substr(semicolon + 1));
    }
    return false;
}

namespace {

// One compressor per server thread, reset between replies: setting one up allocates
// about 270 KB, and doing that for every reply costs more than the compressing.
class Gzipper {
public:
    Gzipper()
    {
        // 15 + 16: a gzip wrapper around a full-sized window.
        ready = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Gzipper()
    {
        // Only a stream that was set up successfully has state to free.
        if (ready) {
            deflateEnd(&stream);
        }
    }
    // A copy would refer to the same zlib state, and both destructors would try to end it.
    Gzipper(const Gzipper&) = delete;
    Gzipper& operator=(const Gzipper&) = delete;

    std::string Pack(std::string_view bytes)
    {
        // The reset keeps the allocated memory and settings but clears the totals, so total_out
        // below counts this reply alone.
        if (!ready || deflateReset(&stream) != Z_OK) {
            return {};
        }
        // deflateBound is an upper limit for the compressed size, which lets a single deflate call
        // with Z_FINISH complete the stream.
        std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
        // zlib's input pointer is not const by default, but deflate does not modify the input.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        return result == Z_STREAM_END ? out : std::string();
    }

private:
    z_stream stream {};
    bool ready = false;
};

} // namespace

std::string GzipBytes(std::string_view bytes)
{
    thread_local Gzipper gzipper;
    return gzipper.Pack(bytes);
}

void CompressReply(const httplib::Request& request, httplib::Response& response)
{
    // A body that already has an encoding must not be encoded again.
    if (response.body.size() < minCompressedReplyBytes || response.has_header("Content-Encoding") || !IsJson(response))
        return;
    // Caches between the server and a client must tell the two forms apart.
    response.set_header("Vary", "Accept-Encoding");
    if (!AcceptsGzip(request.get_header_value("Accept-Encoding")))
        return;
    std::string packed = GzipBytes(response.body);
    // Empty means zlib failed; a result that is no smaller gains nothing. Either way the plain
    // body goes out, with Vary already set.
    if (packed.empty() || packed.size() >= response.body.size())
        return;
    response.body = std::move(packed);
    response.set_header("Content-Encoding", "gzip");
    // The library measured the body before it was compressed.
    response.headers.erase("Content-Length");
    // set_header adds an entry without replacing one, so without the erase the reply would carry
    // two lengths.
    response.set_header("Content-Length", std::to_string(response.body.size()));
}
