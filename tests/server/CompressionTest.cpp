#include "server/net/ReplyCompression.h"
#include "tests/server/ServerFixture.h"

#include <zlib.h>

namespace {

class CompressionTest : public ServerFixture { };

// Inflates 16 KB at a time until zlib reports something other than Z_OK. Only Z_STREAM_END counts
// as success: cut or corrupt input yields the marker text, which cannot equal a JSON reply, so the
// comparison in the caller fails readably.
std::string Gunzip(const std::string& packed)
{
    z_stream stream {};
    // A window of 15 bits plus 16 makes zlib expect the gzip header and trailer instead of its own
    // wrapper.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    std::string out;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string("(not gzip)");
}

} // namespace

TEST(AcceptsGzip, ReadsTheAcceptEncodingValue)
{
    const struct {
        const char* value;
        bool accepts;
    } cases[] = {
        { "gzip", true },
        { "deflate, gzip, br, zstd", true },
        { "GZIP;q=0.5", true },
        { "*", true },
        { "gzip;q=0", false },
        { "gzip; q=0.000", false },
        { "br, zstd", false },
        { "xgzip", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AcceptsGzip(c.value), c.accepts) << c.value;
}

TEST_F(CompressionTest, LargeJsonRepliesGoGzippedToClientsThatAcceptItOthersGoAsTheyAre)
{
    auto client = Client();
    // Otherwise the client would inflate the body itself and the checks on packed size and content
    // would see plain text.
    client.set_decompress(false);
    const auto plain = client.Get("/api/college/featured_courses", {{"Accept-Encoding", "identity"}});
    ASSERT_TRUE(plain);
    // Below this threshold a plain reply to the second request would be correct, so the comparison
    // needs a large body.
    ASSERT_GE(plain->body.size(), minCompressedReplyBytes);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    // Vary is expected on the unpacked reply too, so that a cache does not hand it to clients with
    // another Accept-Encoding.
    EXPECT_EQ(plain->get_header_value("Vary"), "Accept-Encoding");

    const auto packed = client.Get("/api/college/featured_courses", {{"Accept-Encoding", "deflate, gzip, br, zstd"}});
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
    EXPECT_LT(packed->body.size(), plain->body.size());
    EXPECT_EQ(Gunzip(packed->body), plain->body);
    EXPECT_EQ(packed->get_header_value("Content-Length"), std::to_string(packed->body.size()));

    // Small replies and pictures are not worth it.
    const auto small = client.Get("/api/college/show_course/999999", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(small);
    ASSERT_LT(small->body.size(), minCompressedReplyBytes);
    EXPECT_FALSE(small->has_header("Content-Encoding"));
    const auto course = nlohmann::json::parse(plain->body);
    ASSERT_FALSE(course["data"].empty());
    const std::string image = course["data"][0]["image"];
    // The client takes a path, so anything before /media/ is cut off the image address.
    const auto picture = client.Get(image.substr(image.find("/media/")).c_str(), {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_FALSE(picture->has_header("Content-Encoding"));
}
