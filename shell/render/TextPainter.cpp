/*
 * Lays out and draws text with Pango on a Cairo context, keeping finished layouts in a cache so
 * that unchanged text isn't shaped again from frame to frame. Drawing, caret placement and
 * measuring go through one lookup, which builds the layout on a miss and stamps the entry with the
 * current frame number. Position and colour stay out of the cache and are applied afterwards. The
 * frame number advances in EndFrame, which has to run once per frame for old entries to age out.
 * Boxes and sizes are in surface pixels.
 */
#include "shell/render/TextPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <pango/pangocairo.h>

namespace {
constexpr std::uint64_t evictAfterFrames = 180;
// Reaching this many entries empties the whole cache on the next miss, which bounds memory between
// the sweeps in EndFrame.
constexpr std::size_t cacheLimit = 4096;
// Noto Sans Arabic's own line height (over twice the size) leaves gaps between wrapped
// lines; text reads best at one and a half times the size. A label with a fixed number
// of lines closes them up, down to 1.25, to fit its box.
constexpr float lineHeight = 1.5f;
constexpr float tightLineHeight = 1.25f;
constexpr float shrinkLimit = 0.85f;

// Returns a reference the caller must release. The font map is Pango's shared default and isn't
// released here; the options are copied into the context, so they can be destroyed at once.
PangoContext* MakeContext(PangoDirection direction) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Unhinted metrics keep a label's layout the same at every scale.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_base_dir(context, direction);
    pango_context_set_language(context, pango_language_from_string(direction == PANGO_DIRECTION_RTL ? "ar" : "en"));
    return context;
}

// Layout turns off Pango's automatic direction, so left and right here are physical sides and the
// mirroring for right-to-left text has to happen in this function.
PangoAlignment ToPango(TextAlign align, bool rightToLeft) {
    switch (align) {
    case TextAlign::center: return PANGO_ALIGN_CENTER;
    case TextAlign::start: return rightToLeft ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    case TextAlign::end: return rightToLeft ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT;
    }
    return PANGO_ALIGN_LEFT;
}

// Text with invalid UTF-8 would make Pango warn and drop it; show the valid part.
std::string ValidUtf8(const std::string& text) {
    const char* end = nullptr;
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) return text;
    std::string out;
    const char* p = text.data();
    const char* stop = text.data() + text.size();
    while (p < stop) {
        if (g_utf8_validate(p, stop - p, &end)) {
            out.append(p, stop);
            break;
        }
        out.append(p, end);
        out += "\xEF\xBF\xBD";  // replacement character
        // Skips one byte and tries again: "a", a stray 0xFF, "b" becomes "a", the replacement
        // character, "b". The result can be longer than the input, so byte offsets into the two
        // strings don't match.
        p = end + 1;
    }
    return out;
}
}

// Replaces both the font and the attribute list, so Layout can call it a second time with a
// smaller size. The layout keeps its own copy or reference, which is why both are released here.
void TextPainter::SetFont(PangoLayout* layout, const TextStyle& style, float pixelSize, float lineFactor) const {
    PangoFontDescription* font = pango_font_description_new();
    // Latin letters and digits fall back to Noto Sans, which matches the Arabic face.
    std::string families = family + ",Noto Sans,DejaVu Sans,sans-serif";
    pango_font_description_set_family(font, families.c_str());
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is in device units, so no points-to-DPI conversion alters the pixel size.
    pango_font_description_set_absolute_size(font, std::max(1.f, pixelSize) * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes,
                           pango_attr_line_height_new_absolute(static_cast<int>(pixelSize * lineFactor * PANGO_SCALE)));
    // Arabic is never hyphenated; a wrapped word moves whole to the next line.
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
}

std::size_t TextPainter::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::string>()(k.text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(k.pixelSize10));
    mix(static_cast<std::size_t>(k.width));
    mix(static_cast<std::size_t>(k.height));
    // The three values are one byte wide, so the shifts place them side by side without overlap.
    mix(k.flags | (k.align << 8) | (k.maxLines << 16));
    return h;
}

TextPainter::TextPainter(const std::string& fontFamily) : family(fontFamily) {
    ltrContext = MakeContext(PANGO_DIRECTION_LTR);
    rtlContext = MakeContext(PANGO_DIRECTION_RTL);
}

TextPainter::~TextPainter() {
    for (auto& [key, entry] : cache) g_object_unref(entry.layout);
    g_object_unref(ltrContext);
    g_object_unref(rtlContext);
}

// Finds or builds the layout for these inputs. The returned reference is good until the cache
// drops the entry, so use it before calling Layout again.
TextPainter::Entry& TextPainter::Layout(const std::string& text, const TextStyle& style, int width, int height) {
    // The count is stored in one byte of the key, hence the cap at 255; zero means no line limit.
    int lines = style.wrap ? std::clamp(style.maxLines, 0, 255) : 1;
    // Whatever changes the layout must be part of the key, or a stale one would be reused. Sizes
    // are kept in tenths, so 14.0 and 14.04 share an entry. Height counts only for wrapped text,
    // and vertical alignment is left out because Origin applies it.
    Key key{text,
            static_cast<int>(std::lround(style.pixelSize * 10)),
            width,
            style.wrap ? height : 0,
            static_cast<std::uint8_t>((style.bold ? 1 : 0) | (style.rightToLeft ? 2 : 0) | (style.wrap ? 4 : 0) |
                                      (style.keepEnd ? 8 : 0) | (style.wrap && style.breakAnywhere ? 16 : 0)),
            static_cast<std::uint8_t>(style.align),
            static_cast<std::uint8_t>(lines)};
    auto it = cache.find(key);
    if (it != cache.end()) {
        it->second.lastUsed = frame;
        return it->second;
    }
    if (cache.size() >= cacheLimit) {
        for (auto& [k, e] : cache) g_object_unref(e.layout);
        cache.clear();
    }

    PangoLayout* layout = pango_layout_new(style.rightToLeft ? rtlContext : ltrContext);
    // Keeps the base direction of the context, so a right-to-left label that begins with a Latin
    // word still runs right to left.
    pango_layout_set_auto_dir(layout, FALSE);
    pango_layout_set_alignment(layout, ToPango(style.align, style.rightToLeft));
    std::string valid = ValidUtf8(text);
    pango_layout_set_text(layout, valid.data(), static_cast<int>(valid.size()));
    if (width > 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        if (style.wrap) {
            pango_layout_set_wrap(layout, style.breakAnywhere ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
            // No height and no line count: as many lines as the text needs.
            if (lines > 0 || height > 0) {
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
                // Pango reads a negative height as a number of lines per paragraph and a positive
                // one as a height in Pango units.
                pango_layout_set_height(layout, lines > 0 ? -lines : height * PANGO_SCALE);
            }
        } else {
            pango_layout_set_ellipsize(layout, style.keepEnd ? PANGO_ELLIPSIZE_START : PANGO_ELLIPSIZE_END);
            pango_layout_set_height(layout, -1);
        }
    }
    float lineFactor = lineHeight;
    // Two lines of 20 px in a 54 px box give 54 / 40 = 1.35; a 40 px box gives 1, raised to 1.25,
    // and an 80 px box gives 2, lowered to 1.5.
    if (style.wrap && lines > 1 && height > 0 && style.pixelSize > 0)
        lineFactor = std::clamp(static_cast<float>(height) / (lines * style.pixelSize), tightLineHeight, lineHeight);
    SetFont(layout, style, style.pixelSize, lineFactor);
    // A one-line label a little too long for its box is set slightly smaller before
    // it is cut with an ellipsis.
    bool shrunk = false;
    // The ellipsis test needs the font already set. At 20 px the second try uses 17 px, and Pango
    // still cuts the text if that is too wide.
    if (width > 0 && !style.wrap && !style.keepEnd && pango_layout_is_ellipsized(layout)) {
        SetFont(layout, style, style.pixelSize * shrinkLimit, lineFactor);
        shrunk = true;
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    Entry& entry = cache[key];
    entry.layout = layout;
    entry.lastUsed = frame;
    // True for shrunk text as well, even when the smaller size fits completely.
    entry.cut = shrunk || pango_layout_is_ellipsized(layout);
    entry.logical = {static_cast<float>(logical.x), static_cast<float>(logical.y), static_cast<float>(logical.width),
                     static_cast<float>(logical.height)};
    return entry;
}

// Text of height 30 in a box at y 10 with height 40 starts at 15 when centred and at 20 when at
// the bottom. Text taller than the box gets a negative offset when centred and sticks out equally
// above and below. Rounding puts the layout on whole pixels.
Vec2 TextPainter::Origin(const Entry& entry, const TextStyle& style, Rect box) const {
    float y = box.y;
    float h = entry.logical.y + entry.logical.height;
    switch (style.verticalAlign) {
    case TextVerticalAlign::top: break;
    case TextVerticalAlign::middle: y = box.y + (box.height - h) / 2; break;
    case TextVerticalAlign::bottom: y = box.y + box.height - h; break;
    }
    return {std::round(box.x), std::round(y)};
}

void TextPainter::Draw(cairo_t* cr, const std::string& text, const TextStyle& style, Rect box, Color color) {
    if (text.empty() || color.a <= 0) return;
    int width = static_cast<int>(std::floor(box.width));
    if (width <= 0) return;
    Entry& entry = Layout(text, style, width, static_cast<int>(std::floor(box.height)));
    Vec2 origin = Origin(entry, style, box);
    cairo_save(cr);
    // The box is already in pixels, so the caller's scale must not apply again. Cairo keeps the
    // clip in device space, so it survives this reset.
    cairo_identity_matrix(cr);
    cairo_translate(cr, origin.x, origin.y);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    pango_cairo_show_layout(cr, entry.layout);
    cairo_restore(cr);
}

// Places the caret after the last character. Empty text is laid out too, unlike in Draw, so an
// empty input still gets a caret.
Rect TextPainter::CaretRect(const std::string& text, const TextStyle& style, Rect box) {
    int width = std::max(1, static_cast<int>(std::floor(box.width)));
    Entry& entry = Layout(text, style, width, static_cast<int>(std::floor(box.height)));
    PangoRectangle strong;
    // Measured on the layout's own text, since ValidUtf8 may have changed its length.
    int index = static_cast<int>(std::strlen(pango_layout_get_text(entry.layout)));
    pango_layout_get_cursor_pos(entry.layout, index, &strong, nullptr);
    Vec2 origin = Origin(entry, style, box);
    float x = origin.x + static_cast<float>(strong.x) / PANGO_SCALE;
    float y = origin.y + static_cast<float>(strong.y) / PANGO_SCALE;
    float h = static_cast<float>(strong.height) / PANGO_SCALE;
    if (h <= 0) h = style.pixelSize * 1.2f;
    // Keep the caret inside the box even when the text fills it.
    x = std::clamp(x, box.x, box.x + box.width - 1);
    return {x, y, 1, h};
}

Vec2 TextPainter::Measure(const std::string& text, const TextStyle& style, float maxWidth) {
    Entry& entry = Layout(text, style, std::max(1, static_cast<int>(std::floor(maxWidth))), 0);
    return {entry.logical.width, entry.logical.y + entry.logical.height};
}

TextStyle TextPainter::StyleOf(const Text& label, float pixelSize) {
    TextStyle style;
    style.pixelSize = std::max(1.f, pixelSize);
    style.bold = label.Bold();
    style.rightToLeft = label.IsRightToLeft();
    style.align = label.Align();
    style.verticalAlign = label.VerticalAlign();
    style.wrap = label.Wraps();
    style.maxLines = label.MaxLines();
    style.breakAnywhere = label.BreaksAnywhere();
    return style;
}

// Uses the same key as Draw for the same text, style and box, so the reported size and cut match
// what is drawn.
TextPainter::Extent TextPainter::Lay(const std::string& text, const TextStyle& style, Vec2 box) {
    Entry& entry = Layout(text, style, std::max(1, static_cast<int>(std::floor(box.x))),
                          static_cast<int>(std::floor(box.y)));
    return {{entry.logical.width, entry.logical.y + entry.logical.height}, entry.cut};
}

// Sweeps on every 60th frame. An entry last used in frame 10 survives the sweep at 180, being 170
// frames old, and goes at 240.
void TextPainter::EndFrame() {
    ++frame;
    if (frame % 60 != 0) return;
    for (auto it = cache.begin(); it != cache.end();) {
        if (frame - it->second.lastUsed > evictAfterFrames) {
            g_object_unref(it->second.layout);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}
