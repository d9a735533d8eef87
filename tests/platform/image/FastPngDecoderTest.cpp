/*
 * Holds the quick PNG decoder against libpng: whatever it accepts must give the pixels libpng
 * gives, and whatever it declines must still come out of DecodePng as libpng would have it. Test
 * pictures come from a small PNG writer here, which can produce filters and chunk layouts at will,
 * and from libpng's own writer. Later tests break good pictures, by hand and at random, and
 * compare the two decoders again.
 */
#include "platform/image/FastPngDecoder.h"

#include "platform/image/ImageDecoder.h"
#include "tests/platform/image/TestPictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// libpng's own RGBA read, the answer the quick path must give whenever it gives one.
std::optional<std::vector<std::uint8_t>> LibpngRgba(const std::string& bytes)
{
    png_image image;
    // libpng's simplified API wants the struct zeroed and the version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    // The format has to be set before the size is taken, since PNG_IMAGE_SIZE works from it;
    // libpng converts whatever the file holds to 4 bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return pixels;
}

// Puts the highest byte first, as PNG does: 256 becomes 00 00 01 00.
void AppendBigEndian32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift));
}

// Writes length, type, data and checksum. The length counts the data alone, while the CRC covers
// type and data. type must have four characters, as that many are read.
void AppendChunk(std::string& out, const char* type, const std::string& data)
{
    AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    AppendBigEndian32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// Picks whichever of left a, above b and upper left c lies nearest to a + b - c, in the order a,
// b, c on a tie. With a = 10, b = 20, c = 15 the target is 15, the distances are 5, 5 and 0, and c
// is returned.
std::uint8_t Paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// A PNG written by hand, so every row filter (also on the first row, where libpng's
// writer would not use some) and every chunk layout can be had.
struct HandPng {
    int width = 5;
    int height = 4;
    int colourType = 2; // 2 RGB, 6 RGBA
    std::vector<int> filters = { 0, 1, 2, 3, 4 }; // by row, repeating
    std::vector<std::pair<std::string, std::string>> beforeData; // extra chunks before IDAT
    std::vector<std::pair<std::string, std::string>> afterData; // between IDAT and IEND
    int dataChunks = 1; // IDAT split into this many chunks
    std::string trailing; // bytes after the zlib stream, inside IDAT
    // Sets the header flag only; Write keeps the rows in plain top to bottom order.
    int interlace = 0;

    HandPng& Size(int w, int h) { width = w; height = h; return *this; }
    HandPng& Rgba() { colourType = 6; return *this; }
    HandPng& Filters(std::vector<int> byRow) { filters = std::move(byRow); return *this; }
    HandPng& Before(std::string type, std::string data) { beforeData.emplace_back(std::move(type), std::move(data)); return *this; }
    HandPng& After(std::string type, std::string data) { afterData.emplace_back(std::move(type), std::move(data)); return *this; }
    HandPng& DataChunks(int count) { dataChunks = count; return *this; }
    HandPng& Trailing(std::string bytes) { trailing = std::move(bytes); return *this; }
    HandPng& Interlaced() { interlace = 1; return *this; }

    int Channels() const { return colourType == 6 ? 4 : 3; }

    // Builds the whole file: the pattern's rows are filtered, compressed into one zlib stream and
    // cut into IDAT chunks between the two groups of extra chunks. The chunk checksums are right
    // even when the contents are odd, so a refusal is not down to them.
    std::string Write() const
    {
        const auto rgba = TestPictures::Pattern(width, height);
        const int channels = Channels();
        const std::size_t stride = static_cast<std::size_t>(width) * channels;
        std::vector<std::uint8_t> raw(stride * height), filtered;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < channels; ++k)
                    raw[y * stride + x * channels + k] = rgba[(static_cast<std::size_t>(y) * width + x) * 4 + k];
        for (int y = 0; y < height; ++y) {
            const int filter = filters[static_cast<std::size_t>(y) % filters.size()];
            filtered.push_back(static_cast<std::uint8_t>(filter));
            for (std::size_t i = 0; i < stride; ++i) {
                // Neighbours outside the picture count as 0. They come from the unfiltered bytes,
                // because a reader has already restored these when it undoes the filter.
                const int a = i >= static_cast<std::size_t>(channels) ? raw[y * stride + i - channels] : 0;
                const int b = y > 0 ? raw[(y - 1) * stride + i] : 0;
                const int c = y > 0 && i >= static_cast<std::size_t>(channels) ? raw[(y - 1) * stride + i - channels] : 0;
                // An unknown filter number, such as 5, predicts 0, so the bytes stay as they are
                // and only the row's number is odd.
                const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? Paeth(a, b, c) : 0;
                // The cast wraps modulo 256: 3 - 5 is stored as 254, and the reader's addition
                // wraps back to 3.
                filtered.push_back(static_cast<std::uint8_t>(raw[y * stride + i] - predicted));
            }
        }
        // compressBound gives the worst case; compress2 then puts the true length in size, and
        // resize drops the rest.
        uLongf size = compressBound(static_cast<uLong>(filtered.size()));
        std::string compressed(size, '\0');
        compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, filtered.data(), static_cast<uLong>(filtered.size()), 6);
        compressed.resize(size);
        compressed += trailing;

        std::string png("\x89PNG\r\n\x1a\n", 8);
        std::string header;
        AppendBigEndian32(header, static_cast<std::uint32_t>(width));
        AppendBigEndian32(header, static_cast<std::uint32_t>(height));
        header += std::string { 8, static_cast<char>(colourType), 0, 0, static_cast<char>(interlace) };
        AppendChunk(png, "IHDR", header);
        for (const auto& [type, data] : beforeData)
            AppendChunk(png, type.c_str(), data);
        // The + 1 keeps the count from exceeding dataChunks: 100 bytes in 7 chunks give pieces of
        // 15, six full ones and one of 10.
        const std::size_t piece = compressed.size() / static_cast<std::size_t>(dataChunks) + 1;
        for (std::size_t at = 0; at < compressed.size(); at += piece)
            AppendChunk(png, "IDAT", compressed.substr(at, piece));
        for (const auto& [type, data] : afterData)
            AppendChunk(png, type.c_str(), data);
        AppendChunk(png, "IEND", "");
        return png;
    }
};

TEST(FastPngDecoder, GivesLibpngsPixelsOrLeavesThePictureToLibpng)
{
    const std::string gamma("\x00\x00\xb1\x8f", 4); // 1/2.2
    const std::string text("Comment\0made by a test", 22);
    struct Case {
        const char* label;
        HandPng png;
        bool quick; // taken by the quick path
    };
    // quick says which decoder must do the work, so a quick path that declines too much fails as
    // well as one that accepts too much.
    const Case cases[] = {
        { "RGB, every filter", HandPng(), true },
        { "RGBA, every filter", HandPng().Rgba(), true },
        { "first row Paeth", HandPng().Filters({ 4 }), true },
        { "first row average", HandPng().Rgba().Filters({ 3 }), true },
        { "one pixel", HandPng().Size(1, 1).Filters({ 4 }), true },
        { "one column", HandPng().Size(1, 9), true },
        { "one row", HandPng().Size(9, 1).Rgba().Filters({ 1 }), true },
        { "course picture size", HandPng().Size(256, 144), true },
        { "data over many chunks", HandPng().Size(40, 30).DataChunks(7), true },
        { "text, time and sRGB chunks", HandPng().Before("sRGB", std::string(1, '\0')).Before("tEXt", text).After("tIME", std::string(7, '\1')), true },
        { "suggested palette", HandPng().Before("PLTE", std::string(6, '\x7f')), true },
        { "gamma chunk", HandPng().Before("gAMA", gamma), false },
        { "transparent colour", HandPng().Before("tRNS", std::string(6, '\0')), false },
        { "unknown ancillary chunk", HandPng().Before("prIv", "x"), false },
        { "interlaced", HandPng().Interlaced(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string bytes = c.png.Write();
        const auto expected = LibpngRgba(bytes);
        const auto quick = DecodePngFastPath(bytes, {});
        EXPECT_EQ(quick.has_value(), c.quick);
        if (quick) {
            // Taking a picture that libpng refuses is a failure in itself.
            ASSERT_TRUE(expected);
            EXPECT_EQ(quick->width, c.png.width);
            EXPECT_EQ(quick->height, c.png.height);
            EXPECT_EQ(quick->rgba, *expected);
        }
        // Whichever way it goes, the decoder's answer is libpng's.
        std::string error;
        const auto decoded = DecodePng(bytes, &error);
        ASSERT_EQ(decoded.has_value(), expected.has_value()) << error;
        if (decoded) {
            EXPECT_EQ(decoded->rgba, *expected);
        }
    }
}

TEST(FastPngDecoder, PicturesFromLibpngsWriterOfEveryKindDecodeAlike)
{
    const auto rgba = TestPictures::Pattern(33, 17);
    const unsigned formats[] = { PNG_FORMAT_RGBA, PNG_FORMAT_RGB, PNG_FORMAT_GRAY, PNG_FORMAT_GA };
    for (const unsigned format : formats) {
        SCOPED_TRACE(format);
        std::vector<std::uint8_t> pixels;
        const unsigned channels = PNG_IMAGE_SAMPLE_CHANNELS(format);
        // Grey takes the red sample, and grey with alpha takes index 3 for its second channel,
        // which is the alpha in RGBA order.
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            for (unsigned k = 0; k < channels; ++k)
                pixels.push_back(rgba[i + (channels <= 2 && k == 1 ? 3 : k)]);
        const std::string bytes = TestPictures::Png(33, 17, pixels, format);
        ASSERT_FALSE(bytes.empty());
        const auto expected = LibpngRgba(bytes);
        ASSERT_TRUE(expected);
        std::string error;
        const auto decoded = DecodePng(bytes, &error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->rgba, *expected);
        // Grey pictures are libpng's to convert.
        EXPECT_EQ(DecodePngFastPath(bytes, {}).has_value(), channels >= 3);
    }
}

TEST(FastPngDecoder, IrregularPicturesAreLeftToLibpng)
{
    const std::string good = HandPng().Size(12, 6).Write();
    // Shows that the unchanged picture is accepted, so the refusals below come from the changes.
    ASSERT_TRUE(DecodePngFastPath(good, {}));
    std::string badCrc = good;
    badCrc[40] = static_cast<char>(badCrc[40] ^ 0x01); // inside IDAT
    ImageDecodeLimits narrow, low;
    // Each limit is one less than the 12 by 6 picture, in one direction.
    narrow.maxWidth = 11;
    low.maxHeight = 5;
    // Cutting 12 bytes removes exactly the IEND chunk: 4 each of length, type and checksum, with
    // no data.
    const struct Case {
        const char* label;
        std::string bytes;
        ImageDecodeLimits limits;
    } cases[] = {
        { "broken checksum", badCrc, {} },
        { "cut short before the end", good.substr(0, good.size() - 12), {} },
        { "cut short in the data", good.substr(0, 60), {} },
        { "only the signature", good.substr(0, 8), {} },
        { "unknown row filter", HandPng().Size(12, 6).Filters({ 0, 5 }).Write(), {} },
        { "data after the stream", HandPng().Size(12, 6).Trailing("junk").Write(), {} },
        { "data chunks apart", HandPng().Size(12, 6).After("tEXt", "a\0b").After("IDAT", "x").Write(), {} },
        { "too wide", good, narrow },
        { "too high", good, low },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(DecodePngFastPath(c.bytes, c.limits));
        // And libpng's verdict stands.
        std::string error;
        const auto decoded = DecodePng(c.bytes, &error, c.limits);
        // LibpngRgba knows no limits, so the picture's 12 by 6 size is checked against them here.
        const bool libpngTakesIt = LibpngRgba(c.bytes).has_value() && c.limits.maxWidth >= 12 && c.limits.maxHeight >= 6;
        EXPECT_EQ(decoded.has_value(), libpngTakesIt) << error;
        if (!decoded) {
            EXPECT_FALSE(error.empty());
        }
    }
}

// Damaged pictures whose checksums are made right again, so the damage gets past the
// chunk checks into the stream and the rows: whatever the quick path accepts, libpng
// reads to the same pixels.
TEST(FastPngDecoder, DamagedPicturesNeverGiveOtherPixelsThanLibpng)
{
    const std::string pictures[] = {
        HandPng().Size(9, 7).Write(),
        HandPng().Size(9, 7).Rgba().Filters({ 4, 3 }).Write(),
    };
    // A fixed seed gives the same damage on every run. It must not be 0, a state these shifts
    // would never leave.
    std::uint32_t state = 12345;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int accepted = 0;
    for (const std::string& original : pictures) {
        for (int round = 0; round < 1500; ++round) {
            std::string bytes = original;
            const int changes = 1 + static_cast<int>(next() % 3);
            // The 8 signature bytes are left alone. A change may hit the same place twice or write
            // the old value.
            for (int i = 0; i < changes; ++i)
                bytes[8 + next() % (bytes.size() - 8)] = static_cast<char>(next());
            // Make every chunk's checksum right again where its length still fits.
            for (std::size_t at = 8; at + 12 <= bytes.size();) {
                const std::uint32_t length = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24
                    | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16
                    | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 | static_cast<unsigned char>(bytes[at + 3]);
                // The loop condition keeps this subtraction from going below 0. A length that runs
                // past the end stops the repair, and the remaining checksums stay as they were.
                if (length > bytes.size() - at - 12)
                    break;
                // The type and data, length + 4 bytes, start after the 4 length bytes; the
                // checksum follows them at offset at + 8 + length.
                const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), length + 4);
                TestPictures::PutBigEndian32(bytes, at + 8 + length, static_cast<std::uint32_t>(crc));
                at += 12 + length;
            }
            const auto quick = DecodePngFastPath(bytes, {});
            // Declining is allowed for any damaged picture.
            if (!quick)
                continue;
            ++accepted;
            const auto expected = LibpngRgba(bytes);
            ASSERT_TRUE(expected) << "round " << round;
            ASSERT_EQ(quick->rgba, *expected) << "round " << round;
        }
    }
    // Damage to the pixel data alone still decodes; some rounds must have reached the rows.
    EXPECT_GT(accepted, 0);
}

} // namespace
