#pragma once
// Lays out and draws text labels with Pango: right-to-left paragraphs for Arabic
// labels, shaping, alignment, wrapping and ellipsis. Layouts are cached between
// frames, since laying out Arabic is the costly part of a frame.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/Math.h"
#include "engine/ui/Text.h"

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

struct TextStyle {
    float pixelSize = 32;  // font size in pixels
    bool bold = false;
    bool rightToLeft = false;
    TextAlign align = TextAlign::start;
    TextVerticalAlign verticalAlign = TextVerticalAlign::middle;
    bool wrap = false;
    int maxLines = 1;  // with wrap: 0 means as many as fit the rectangle
    bool breakAnywhere = false;  // with wrap: between any two characters, not only words
    // A one-line field keeps its end in view (where typing happens).
    bool keepEnd = false;
};

class TextPainter {
public:
    explicit TextPainter(const std::string& fontFamily);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // Draws `text` inside `box` (device pixels). The text may stand out of a box
    // too short for its lines; it is never cut at the box.
    void Draw(cairo_t* cr, const std::string& text, const TextStyle& style, Rect box, Color color);
    // Where a caret after the last character goes, in device pixels.
    Rect CaretRect(const std::string& text, const TextStyle& style, Rect box);
    // Size the text takes when laid out in at most `maxWidth` pixels.
    Vec2 Measure(const std::string& text, const TextStyle& style, float maxWidth);
    struct Extent {
        Vec2 size;         // pixels
        bool cut = false;  // ends in an ellipsis, or is set smaller to fit
    };
    // The text as Draw lays it out in `box` (device pixels). A wrapping style with a
    // box of no height takes as many lines as it needs.
    Extent Lay(const std::string& text, const TextStyle& style, Vec2 box);

    // How a label asks to be drawn, at `pixelSize`.
    static TextStyle StyleOf(const Text& label, float pixelSize);

    // Forgets layouts not used for a while.
    void EndFrame();
    std::size_t CachedLayouts() const { return cache.size(); }

private:
    struct Key {
        std::string text;
        int pixelSize10;  // tenths of a pixel
        int width;
        int height;
        std::uint8_t flags;
        std::uint8_t align;
        std::uint8_t maxLines;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        PangoLayout* layout = nullptr;
        std::uint64_t lastUsed = 0;
        Rect logical;  // pixels, relative to the layout's origin
        bool cut = false;
    };

    void SetFont(PangoLayout* layout, const TextStyle& style, float pixelSize, float lineFactor) const;
    Entry& Layout(const std::string& text, const TextStyle& style, int width, int height);
    Vec2 Origin(const Entry& entry, const TextStyle& style, Rect box) const;

    std::string family;
    PangoContext* ltrContext = nullptr;
    PangoContext* rtlContext = nullptr;
    std::unordered_map<Key, Entry, KeyHash> cache;
    std::uint64_t frame = 0;
};
