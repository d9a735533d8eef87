/*
 * Decodes a narrow class of PNG files held whole in memory. Decode walks the chunks, checks their
 * CRCs, joins the IDAT bodies, inflates them in one call and then undoes the row filters straight
 * into an RGBA texture. The filter byte in front of a row picks one UnfilterRow instantiation, so
 * the pixel loop holds no run-time filter test. Filters refer to the row above in its finished
 * form, which is read back from the texture, so rows must go top to bottom. An empty result
 * carries no reason; DecodePng then starts over with libpng.
 */
#include "platform/image/FastPngDecoder.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char pngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters. The
// casts come before the shifts because a byte promotes to int, and 0x89 << 24 does not fit one.
// Bytes 00 00 01 00 give 256.
std::uint32_t ReadBigEndian32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Chunk types have no terminator in the file, so exactly four bytes are compared and all four must
// be readable.
bool TypeIs(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Ancillary chunks that leave libpng's 8-bit RGBA pixels as they are. Others (gAMA,
// tRNS, sBIT, iCCP, cHRM...) may change them, or may not: libpng decides.
bool IsHarmlessAncillary(const unsigned char* type)
{
    for (const char* name : { "tEXt", "zTXt", "iTXt", "tIME", "pHYs", "sRGB", "eXIf" })
        if (TypeIs(type, name))
            return true;
    return false;
}

// The values are the filter bytes PNG puts in front of a row, so UnfilterRow can switch on the raw
// byte.
enum RowFilter : unsigned char { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// Lets a unique_ptr free the decompressor on every early return of Decode.
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

#if defined(__SSE2__)

// One pixel at a time in 16-bit lanes, all channels together; a pixel depends on the
// one before it, so there is nothing wider to do. Loads read 4 bytes even for RGB:
// the buffers hold a spare byte at their end.
inline __m128i LoadPixel(const std::uint8_t* p)
{
    std::uint32_t value;
    // Copied rather than read through a cast pointer, since RGB pixels start at multiples of three
    // bytes and are not aligned.
    std::memcpy(&value, p, 4);
    // Widening to 16 bits leaves room for sums up to 510 and for negative differences, which 8-bit
    // lanes would wrap.
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(value)), _mm_setzero_si128());
}

// SSE2 has no 16-bit absolute value. The larger of x and -x serves, as the differences formed here
// stay within 510 either way.
inline __m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

// Undoes one filter for one row. The input advances by 3 or 4 bytes a pixel, while out and prior
// advance by 4, because prior is a finished RGBA row even when the file holds RGB. prior must
// therefore have width * 4 readable bytes.
template <int channels, RowFilter filter>
void UnfilterRow(const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out, std::uint32_t width)
{
    // RGB rows become RGBA with an opaque alpha; the fourth lane is then don't-care.
    const std::uint32_t opaque = channels == 3 ? 0xff000000u : 0u;
    const __m128i lowByte = _mm_set1_epi16(0xff);
    __m128i a = _mm_setzero_si128(); // left
    __m128i c = _mm_setzero_si128(); // upper left
    for (std::uint32_t x = 0; x < width; ++x, in += channels, out += 4, prior += 4) {
        const __m128i raw = LoadPixel(in);
        __m128i predicted;
        __m128i b = _mm_setzero_si128();
        if constexpr (filter != none && filter != sub)
            b = LoadPixel(prior);
        if constexpr (filter == none) {
            predicted = _mm_setzero_si128();
        } else if constexpr (filter == sub) {
            predicted = a;
        } else if constexpr (filter == up) {
            predicted = b;
        } else if constexpr (filter == average) {
            // The lanes keep the ninth bit of the sum and the shift rounds down, as PNG demands:
            // 255 and 254 give 254. A rounding byte average would give 255.
            predicted = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
        } else {
            // Paeth estimates a + b - c and takes the neighbour nearest to it; the distances
            // simplify to these three. With a = 10, b = 20, c = 12 they are 8, 2 and 6, so b is
            // predicted.
            const __m128i pa = Abs16(_mm_sub_epi16(b, c));
            const __m128i pb = Abs16(_mm_sub_epi16(a, c));
            const __m128i pc = Abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
            const __m128i smallest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
            // a when pa is smallest, else b when pb is, else c: ties go to a, then b.
            const __m128i takeA = _mm_cmpeq_epi16(smallest, pa);
            const __m128i takeB = _mm_andnot_si128(takeA, _mm_cmpeq_epi16(smallest, pb));
            const __m128i takeC = _mm_andnot_si128(_mm_or_si128(takeA, takeB), _mm_set1_epi16(-1));
            // Exactly one of the three masks is set in a lane, so OR-ing the masked values yields
            // the chosen neighbour without a branch.
            predicted = _mm_or_si128(_mm_or_si128(_mm_and_si128(takeA, a), _mm_and_si128(takeB, b)), _mm_and_si128(takeC, c));
        }
        // PNG adds modulo 256: 200 + 100 must give 44. Without the mask the pack below would
        // saturate 300 to 255.
        const __m128i pixel = _mm_and_si128(_mm_add_epi16(raw, predicted), lowByte);
        const std::uint32_t packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(pixel, pixel))) | opaque;
        std::memcpy(out, &packed, 4);
        // The finished pixel, not the raw one, is the left neighbour of the next, and the pixel
        // above becomes its upper left.
        a = pixel;
        c = b;
    }
}

#else

// Works in int because the differences can be negative. The order of the comparisons settles ties
// as PNG requires: a first, then b.
inline std::uint8_t Paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The portable counterpart of the SSE2 version, one channel at a time; both must give identical
// pixels.
template <int channels, RowFilter filter>
void UnfilterRow(const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out, std::uint32_t width)
{
    for (std::uint32_t x = 0; x < width; ++x, in += channels, out += 4, prior += 4) {
        for (int k = 0; k < channels; ++k) {
            // The left pixel was written by the previous step. At x = 0 there is none, and k - 4
            // would point before the row, so PNG's rule of zero neighbours applies.
            const int a = x > 0 ? out[k - 4] : 0;
            const int b = prior[k];
            const int c = x > 0 ? prior[k - 4] : 0;
            int predicted = 0;
            if constexpr (filter == sub)
                predicted = a;
            else if constexpr (filter == up)
                predicted = b;
            else if constexpr (filter == average)
                predicted = (a + b) >> 1;
            else if constexpr (filter == paeth)
                predicted = Paeth(a, b, c);
            // The narrowing cast is the modulo 256 of the PNG filters.
            out[k] = static_cast<std::uint8_t>(in[k] + predicted);
        }
        if constexpr (channels == 3)
            out[3] = 255;
    }
}

#endif

// Turns the filter byte, known only at run time, into a template argument. A byte above 4 gives
// false and leaves the row unwritten, and Decode then drops the whole picture.
template <int channels>
bool UnfilterRow(unsigned char type, const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out, std::uint32_t width)
{
    switch (type) {
    case none:
        UnfilterRow<channels, none>(in, prior, out, width);
        return true;
    case sub:
        UnfilterRow<channels, sub>(in, prior, out, width);
        return true;
    case up:
        UnfilterRow<channels, up>(in, prior, out, width);
        return true;
    case average:
        UnfilterRow<channels, average>(in, prior, out, width);
        return true;
    case paeth:
        UnfilterRow<channels, paeth>(in, prior, out, width);
        return true;
    default:
        return false;
    }
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
};

// The header, when it is one this path handles.
std::optional<Header> ReadHeader(const unsigned char* body, std::uint32_t length, const ImageDecodeLimits& limits)
{
    // An IHDR body is 13 bytes by definition, and the reads below go up to offset 12.
    if (length != 13)
        return std::nullopt;
    Header header;
    header.width = ReadBigEndian32(body);
    header.height = ReadBigEndian32(body + 4);
    const unsigned bitDepth = body[8], colourType = body[9], compression = body[10], filterMethod = body[11], interlace = body[12];
    // Colour type 2 is RGB and 6 is RGBA. Palette, grey, 16-bit and interlaced pictures stop here.
    if (bitDepth != 8 || (colourType != 2 && colourType != 6) || compression != 0 || filterMethod != 0 || interlace != 0)
        return std::nullopt;
    // Beyond the limits libpng refuses it with the reason; nothing is allocated here first.
    if (header.width == 0 || header.height == 0 || header.width > static_cast<std::uint32_t>(limits.maxWidth)
        || header.height > static_cast<std::uint32_t>(limits.maxHeight))
        return std::nullopt;
    header.channels = colourType == 6 ? 4 : 3;
    return header;
}

std::optional<Texture> Decode(std::string_view bytes, const ImageDecodeLimits& limits)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < sizeof pngSignature || std::memcmp(data, pngSignature, sizeof pngSignature) != 0)
        return std::nullopt;

    std::optional<Header> header;
    std::string compressed;
    bool inData = false, dataDone = false, ended = false;
    for (std::size_t at = sizeof pngSignature; !ended;) {
        // A chunk takes 12 bytes besides its body: length, type and CRC, 4 each. The subtraction
        // cannot wrap, because the checks below keep the offset from passing size.
        if (size - at < 12)
            return std::nullopt; // cut short before IEND
        const std::uint32_t length = ReadBigEndian32(data + at);
        // Compared by subtracting from what is left. Adding 12 to a length near the 32-bit maximum
        // would wrap to a small number and pass.
        if (length > size - at - 12)
            return std::nullopt;
        const unsigned char* type = data + at + 4;
        const unsigned char* body = type + 4;
        // The CRC covers the type and the body but not the length field, hence length + 4 from the
        // type onward.
        if (libdeflate_crc32(0, type, length + 4) != ReadBigEndian32(body + length))
            return std::nullopt;
        // The first chunk must be IHDR. A second one reaches the last branch below, where it is
        // neither harmless nor IEND, and is refused.
        if (!header) {
            if (!TypeIs(type, "IHDR") || !(header = ReadHeader(body, length, limits)))
                return std::nullopt;
        } else if (TypeIs(type, "IDAT")) {
            if (dataDone)
                return std::nullopt; // picture data must come in one run of chunks
            inData = true;
            compressed.append(reinterpret_cast<const char*>(body), length);
        } else {
            // Before the first IDAT this stays false; after it, a chunk of another type closes the
            // run.
            dataDone = inData;
            if (TypeIs(type, "IEND"))
                ended = true;
            // A suggested palette of a truecolour picture is of no use here.
            else if (!(TypeIs(type, "PLTE") && !inData) && !IsHarmlessAncillary(type))
                return std::nullopt;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    if (!header || !inData)
        return std::nullopt;

    const std::uint32_t width = header->width, height = header->height;
    const int channels = header->channels;
    // A 100 pixel wide RGB row takes 301 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) + 1; // with its filter byte
    const std::size_t filteredBytes = rowBytes * height;
    // A spare byte at the end: pixels are loaded 4 bytes at a time.
    std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[filteredBytes + 1]);
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
    if (!filtered || !inflater)
        return std::nullopt;
    // The array is not initialised by new, and the load of the last RGB pixel reads this byte into
    // the lane that is later overwritten with opaque alpha.
    filtered[filteredBytes] = 0;
    std::size_t consumed = 0, produced = 0;
    // Exactly the picture's bytes, from exactly the data there is: anything else is libpng's to judge.
    if (libdeflate_zlib_decompress_ex(inflater.get(), compressed.data(), compressed.size(), filtered.get(), filteredBytes, &consumed,
            &produced)
            != LIBDEFLATE_SUCCESS
        || consumed != compressed.size() || produced != filteredBytes)
        return std::nullopt;

    Texture texture;
    texture.width = static_cast<int>(width);
    texture.height = static_cast<int>(height);
    const std::size_t outRowBytes = static_cast<std::size_t>(width) * 4;
    texture.rgba.resize(outRowBytes * height);
    // PNG filters treat the row above the first one as all zero.
    const std::vector<std::uint8_t> zeroRow(outRowBytes, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = filtered.get() + rowBytes * y;
        std::uint8_t* out = texture.rgba.data() + outRowBytes * y;
        const std::uint8_t* prior = y > 0 ? out - outRowBytes : zeroRow.data();
        const bool known = channels == 3 ? UnfilterRow<3>(row[0], row + 1, prior, out, width) : UnfilterRow<4>(row[0], row + 1, prior, out, width);
        if (!known)
            return std::nullopt;
    }
    return texture;
}

} // namespace

// The string, the vector and the texture report lack of memory by throwing, unlike the nothrow
// buffer in Decode. Both cases end as the same empty result.
std::optional<Texture> DecodePngFastPath(std::string_view bytes, const ImageDecodeLimits& limits)
{
    try {
        return Decode(bytes, limits);
    } catch (const std::bad_alloc&) {
        return std::nullopt; // libpng then says why
    }
}
