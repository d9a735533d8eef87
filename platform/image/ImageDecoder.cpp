/*
 * Recognises a PNG or JPEG picture by its first bytes and turns it into an RGBA texture, or
 * returns none with a reason. PNG data goes to DecodePngFastPath first and to libpng's simplified
 * API when that declines. JPEG data goes through libjpeg in two steps, header and pixels, each
 * with its own setjmp. JpegErrors ties the libjpeg callbacks to the decoder: they reach it through
 * info.err and leave the message, the truncation flag and the jump there. DecodeJpeg reads these
 * after each step and destroys the libjpeg object at its single exit.
 */
#include "platform/image/ImageDecoder.h"

#include "platform/image/FastPngDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace {

// Lets a decoder record the reason and return none in one expression. Callers may pass a null
// error when they don't want the text.
std::optional<Texture> Fail(std::string* error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

// The limits are inclusive: with the defaults 4096 passes and 4097 does not.
bool WithinLimits(long width, long height, const ImageDecodeLimits& limits)
{
    return width > 0 && height > 0 && width <= limits.maxWidth && height <= limits.maxHeight;
}

std::string SizeText(long width, long height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// libjpeg reports fatal errors through error_exit, which must not return. It jumps
// back to the setjmp of the step in progress; the steps keep only trivially
// destructible locals, so nothing is skipped when it does.
struct JpegErrors {
    // Must stay the first member. The callbacks receive a pointer to this manager and cast it back
    // to JpegErrors.
    jpeg_error_mgr manager;
    // Valid only while the function that called setjmp is still running, so each step sets it
    // anew.
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
    int maxScans;
};

// The text is formatted before the jump, while libjpeg's error parameters are still at hand. The
// jump makes the step's setjmp return 1, and the step then returns false.
void JpegErrorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Takes the place of libjpeg's own handler, which may print to stderr. Other warnings are ignored
// and decoding goes on; a premature end is only noted here and becomes a failure once the rows are
// read.
void JpegEmitMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning about corrupt data; a premature end means the picture is
    // cut short, and the rest would be filled with grey.
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        errors->truncated = true;
}

// Called by libjpeg repeatedly while it works, which allows a long decode to be stopped from
// within. With a limit of 500, reaching scan 501 leaves through the same jump as a fatal error.
void JpegProgress(j_common_ptr info)
{
    if (!info->is_decompressor)
        return;
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (decompress->input_scan_number > errors->maxScans) {
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", errors->maxScans);
        std::longjmp(errors->jump, 1);
    }
}

struct JpegDecoder {
    jpeg_decompress_struct info;
    JpegErrors errors;
    jpeg_progress_mgr progress;
    // Tells DecodeJpeg whether there is anything to destroy. The decoder lives in the caller's
    // frame, so its values survive a longjmp, which a changed local of the step might not.
    bool created = false;
};

// Reads the header and chooses the output format. False on a libjpeg error.
bool JpegReadHeader(JpegDecoder& decoder, const unsigned char* data, unsigned long size)
{
    // Has to come before the first libjpeg call, since creating the decompressor can already fail
    // through error_exit.
    if (setjmp(decoder.errors.jump))
        return false;
    jpeg_create_decompress(&decoder.info);
    decoder.created = true;
    // libjpeg reads from these bytes in place, so they must stay valid until the pixels are
    // decoded.
    jpeg_mem_src(&decoder.info, data, size);
    if (jpeg_read_header(&decoder.info, TRUE) != JPEG_HEADER_OK) {
        std::snprintf(decoder.errors.message, sizeof decoder.errors.message, "no picture in the file");
        return false;
    }
    // libjpeg does not convert CMYK or YCCK to RGB, so those come out as CMYK and JpegReadPixels
    // converts them. Both output formats take 4 bytes a pixel, which the buffer size relies on.
    switch (decoder.info.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
        decoder.info.out_color_space = JCS_CMYK;
        break;
    default:
        decoder.info.out_color_space = JCS_EXT_RGBA;
        break;
    }
    return true;
}

// Decodes every row into `pixels`, which holds width * height * 4 bytes.
bool JpegReadPixels(JpegDecoder& decoder, unsigned char* pixels)
{
    // The jump target set by JpegReadHeader ended with that function; without a new one an error
    // here would jump into a dead frame.
    if (setjmp(decoder.errors.jump))
        return false;
    jpeg_start_decompress(&decoder.info);
    const JDIMENSION width = decoder.info.output_width;
    const bool cmyk = decoder.info.out_color_space == JCS_CMYK;
    // Adobe writes CMYK inverted; the pixel data then reads as "how much ink is missing".
    const bool inverted = decoder.info.saw_Adobe_marker;
    // libjpeg advances output_scanline itself as rows are read.
    while (decoder.info.output_scanline < decoder.info.output_height) {
        unsigned char* row = pixels + static_cast<std::size_t>(decoder.info.output_scanline) * width * 4;
        JSAMPROW rows[1] = { row };
        if (jpeg_read_scanlines(&decoder.info, rows, 1) != 1)
            break;
        if (cmyk) {
            for (JDIMENSION x = 0; x < width; ++x) {
                unsigned char* p = row + x * 4;
                // Copied out first because the conversion happens in place and the writes below
                // replace the CMYK bytes.
                int c = p[0], m = p[1], y = p[2], k = p[3];
                // Plain CMYK is flipped too, so the formula below works on missing ink in both
                // cases.
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                // The light a colour lets through is scaled by what black lets through: c = 200
                // and k = 128 give 25600 / 255 = 100.
                p[0] = static_cast<unsigned char>(c * k / 255);
                p[1] = static_cast<unsigned char>(m * k / 255);
                p[2] = static_cast<unsigned char>(y * k / 255);
                p[3] = 255;
            }
        }
    }
    // Reads on to the end of the file and can itself raise errors or the truncation flag, so the
    // jump target must still be valid here.
    jpeg_finish_decompress(&decoder.info);
    return true;
}

} // namespace

ImageFormat DetectImageFormat(std::string_view bytes)
{
    static constexpr unsigned char pngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (bytes.size() >= sizeof pngSignature && std::memcmp(bytes.data(), pngSignature, sizeof pngSignature) == 0)
        return ImageFormat::png;
    // A JPEG opens with FF D8, followed by the FF of the next marker. The casts matter where char
    // is signed, as 0xff would then compare unequal.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xff && static_cast<unsigned char>(bytes[1]) == 0xd8
        && static_cast<unsigned char>(bytes[2]) == 0xff)
        return ImageFormat::jpeg;
    return ImageFormat::unknown;
}

std::optional<Texture> DecodeImage(std::string_view bytes, std::string* error, const ImageDecodeLimits& limits)
{
    switch (DetectImageFormat(bytes)) {
    case ImageFormat::png:
        return DecodePng(bytes, error, limits);
    case ImageFormat::jpeg:
        return DecodeJpeg(bytes, error, limits);
    case ImageFormat::unknown:
        break;
    }
    return Fail(error, bytes.empty() ? "empty picture" : "not a PNG or JPEG picture");
}

std::optional<Texture> DecodePng(std::string_view bytes, std::string* error, const ImageDecodeLimits& limits)
{
    if (bytes.empty())
        return Fail(error, "PNG: empty picture");
    // An empty result says nothing about the cause, so libpng reads the same bytes from the start
    // and supplies the reason if it fails too.
    if (auto quick = DecodePngFastPath(bytes, limits))
        return quick;
    png_image image;
    // libpng's simplified API expects a zeroed struct with the version set before reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string reason = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return Fail(error, std::move(reason));
    }
    if (!WithinLimits(image.width, image.height, limits)) {
        std::string reason = "PNG: picture of " + SizeText(image.width, image.height) + " is beyond the limit of "
            + SizeText(limits.maxWidth, limits.maxHeight);
        png_image_free(&image);
        return Fail(error, std::move(reason));
    }
    // Makes libpng convert whatever the file holds to 8-bit RGBA. It must be set before
    // PNG_IMAGE_SIZE, which is computed from the format.
    image.format = PNG_FORMAT_RGBA;
    Texture texture;
    texture.width = static_cast<int>(image.width);
    texture.height = static_cast<int>(image.height);
    texture.rgba.resize(PNG_IMAGE_SIZE(image));
    // A stride of 0 means rows without padding. No background is needed because the output keeps
    // its alpha.
    if (!png_image_finish_read(&image, nullptr, texture.rgba.data(), 0, nullptr)) {
        std::string reason = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return Fail(error, std::move(reason));
    }
    png_image_free(&image);
    return texture;
}

std::optional<Texture> DecodeJpeg(std::string_view bytes, std::string* error, const ImageDecodeLimits& limits)
{
    if (bytes.empty())
        return Fail(error, "JPEG: empty picture");
    JpegDecoder decoder;
    std::memset(&decoder.info, 0, sizeof decoder.info);
    // Fills in all the default callbacks, so the two replacements must follow it. The manager must
    // be in place before the decompressor is created, which may already report errors.
    decoder.info.err = jpeg_std_error(&decoder.errors.manager);
    decoder.errors.manager.error_exit = JpegErrorExit;
    decoder.errors.manager.emit_message = JpegEmitMessage;
    decoder.errors.message[0] = '\0';
    decoder.errors.truncated = false;
    decoder.errors.maxScans = limits.maxJpegScans;
    decoder.progress.progress_monitor = JpegProgress;

    std::optional<Texture> result;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!JpegReadHeader(decoder, data, static_cast<unsigned long>(bytes.size()))) {
        result = Fail(error, std::string("JPEG: ") + decoder.errors.message);
    } else if (!WithinLimits(decoder.info.image_width, decoder.info.image_height, limits)) {
        result = Fail(error,
            "JPEG: picture of " + SizeText(decoder.info.image_width, decoder.info.image_height)
                + " is beyond the limit of " + SizeText(limits.maxWidth, limits.maxHeight));
    } else {
        // Attached only after the header step, because jpeg_create_decompress clears the struct
        // apart from its error manager and client pointer.
        decoder.info.progress = &decoder.progress;
        Texture texture;
        texture.width = static_cast<int>(decoder.info.image_width);
        texture.height = static_cast<int>(decoder.info.image_height);
        // No scaling is requested, so the output size JpegReadPixels works with equals the image
        // size used here.
        texture.rgba.resize(static_cast<std::size_t>(texture.width) * texture.height * 4);
        if (!JpegReadPixels(decoder, texture.rgba.data()))
            result = Fail(error, std::string("JPEG: ") + decoder.errors.message);
        else if (decoder.errors.truncated)
            result = Fail(error, "JPEG: the picture is cut short");
        else
            result = std::move(texture);
    }
    if (decoder.created)
        jpeg_destroy_decompress(&decoder.info);
    return result;
}
