#pragma once
// Text with inline tags, laid out glyph by glyph and drawn into a work image. Glyph metrics come
// from HarfBuzz on the font that the font registry names; outlines are Cairo paths of the glyph,
// stroked in the edge colour and filled in the glyph colour. A measuring pass (no target) fills
// the line list and the extents; the drawing pass reuses them for alignment and line metrics.
// One object per rendering, used by one thread.
#include "foundation/color.h"
#include "media/com_resource.h"
#include "media/font_manager.h"
#include "media/text_tags.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace Media {
class ResourceBuffer;
class RenderTargetDirect3D;
struct StrokeStyle;
} // namespace Media

namespace Resource {

struct LoadedFont;

// The font of the moment: its face, the em size and the line metrics in pixels.
class FontFace {
public:
    FontFace();
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The registered family's face (the default family for an unknown name) at the size.
    void setFont(std::string_view name, float size, bool bold, bool italic, bool vertical);
    // The face that draws the character: this one, or where it lacks the character another
    // installed face that has it, at the same size (kept until the next setFont).
    FontFace& faceFor(char32_t codePoint);
    // The Cairo font of the face at the em size, made on first use.
    cairo_scaled_font_t* scaledFont();
    const LoadedFont& loaded() const { return *loaded_; }
    // How many faces are kept for reuse after no text holds them any more.
    static constexpr std::size_t keptFaceCount = 16;
    // The faces loaded and not yet freed: those kept for reuse and those texts still hold.
    static std::size_t liveFaceCount();

    float size = 0;
    bool vertical = false;
    float lineHeight = 0;
    float baseline = 0;
    float scale = 0; // pixels per design unit

private:
    void setLoaded(std::shared_ptr<const LoadedFont> loaded, float size, bool vertical);

    std::shared_ptr<const LoadedFont> loaded_; // the face stays while this holds it
    cairo_scaled_font_t* scaledFont_ = nullptr;
    Media::FontRequest request_;
    std::vector<std::unique_ptr<FontFace>> fallbacks_;
};

// One glyph's index and metrics, in pixels.
struct FontGlyph {
    void setGlyph(const FontFace& face, char32_t codePoint);
    // The glyph replaced by its vertical variant before its metrics are read.
    void setGlyphVertical(const FontFace& face, char32_t codePoint);

    float advanceX = 0, advanceY = 0;
    float originX = 0, originY = 0;
    float leftBearing = 0, rightBearing = 0, topBearing = 0, bottomBearing = 0;
    float leftOverhang = 0, rightOverhang = 0, topOverhang = 0, bottomOverhang = 0;
    float verticalOriginY = 0; // pixels above the horizontal baseline
    char32_t codePoint = 0;
    unsigned glyphIndex = 0;
    bool color = false; // drawn in its own colours where Cairo can

private:
    void readMetrics(const FontFace& face);
};

} // namespace Resource

namespace Media {

class TextDraw {
public:
    struct LineRecord {
        float extent = 0; // line height, or column width in vertical writing
        float baseline = 0; // from the line's top (or a column's right edge) to the glyph origin
        float startOffset = 0;
        float length = 0; // the pen along the line at its end
    };
    struct GlyphRecord {
        int index = 0;
        float time = 0;
        int cellX = 0, cellY = 0, cellWidth = 0, cellHeight = 0;
        float centerX = 0, centerY = 0; // of the cell, relative to the text block
        float z = 0;
    };
    // (image, glyph index, time, x, y, z); the callback may take the image.
    using GlyphCallback =
        std::function<void(std::unique_ptr<ResourceBuffer>& image, int index, float time, float x, float y, float z)>;
    // The colour of a preset colour name; false when there is no such colour.
    using PresetColorLookup = std::function<bool(std::string_view name, System::ColorRGBA& colour)>;

    TextDraw();
    ~TextDraw();
    TextDraw(const TextDraw&) = delete;
    TextDraw& operator=(const TextDraw&) = delete;

    // Parameters, set before the first pass.
    std::string text; // UTF-8
    double displayTime = 0;
    bool vertical = false;
    float lineAlign = 0;
    std::string fontName;
    float fontSize = 0;
    float edgeFactor = 0;
    float shadowFactor = 0;
    bool roundJoin = false;
    bool bold = false;
    bool italic = false;
    System::ColorRGBA color{1, 1, 1, 1};
    System::ColorRGBA edgeColor{0, 0, 0, 1};
    float charSpacing = 0;
    float lineSpacing = 0;
    double speed = 0;
    bool perGlyph = false;
    // A drawing pass records its glyphs and draws them in column bands of the image on the
    // processor's threads, each band every glyph in order, so the pixels are those of drawing
    // them one after another; false draws them one after another (tests compare the two).
    bool drawInBands = true;
    PresetColorLookup presetColor; // none: no name is a colour

    // Results.
    int glyphCount = 0;
    float width = 0, height = 0;
    float marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    float cellsWidth = 0, cellsHeight = 0;
    double elapsed = 0;
    bool measured = false;
    const std::vector<LineRecord>& lines() const { return lines_; }
    const std::vector<GlyphRecord>& glyphs() const { return glyphs_; }
    // ceil(margins + extents): the size of the caller's image.
    int imageWidth() const;
    int imageHeight() const;

    // One pass; with a target it draws, without one it measures.
    void layout(cairo_t* target = nullptr);
    // A drawing pass into the image (cleared by the caller) when the measure found glyphs.
    void draw(ResourceBuffer& image);
    // Per glyph, after the measure: the atlas of ceil(cellsWidth) x ceil(cellsHeight), cleared,
    // with every glyph drawn into its own cell and recorded; none when a side is 0.
    std::unique_ptr<ResourceBuffer> drawAtlas();
    // Per glyph: every recorded cell of the atlas as its own image, handed to the callback.
    void drawToBuffer(ResourceBuffer& atlas, GlyphCallback callback);

    // The steps of a pass, for a caller that only needs the total time.
    void beginLayout();
    bool layoutLine(); // false at the end of the text
    void endLine();
    void nextLine(); // the move to the next line of a pass

private:
    void decodeText();
    void setFont(std::string_view name, float size, float edgeWidth, bool boldStyle, bool italicStyle);
    void setColor(const System::ColorRGBA& glyphColor, const System::ColorRGBA& edge);
    void beginLine();
    void layoutGlyph(char32_t codePoint);
    void drawGlyph(float x, float y);
    void growLineForFace();
    bool tryTag();
    bool colorTag(const std::wstring& value, bool matched, const System::ColorRGBA& base, System::ColorRGBA& out) const;

    std::wstring codes_; // the text as code points
    TextTagScanner tags_;
    std::size_t position_ = 0;
    bool skipLineFeed_ = false;
    float penX_ = 0, penY_ = 0, penZ_ = 0;
    Resource::FontFace face_;
    Resource::FontFace* glyphFace_ = nullptr; // the face of glyph_: face_ or one of its fallbacks
    Resource::FontGlyph glyph_;
    float currentSize_ = 0;
    float edgeWidth_ = 0;
    const StrokeStyle* strokeStyle_ = nullptr;
    float shadowOffset_ = 0;
    float margin1_ = 0, margin2_ = 0;
    std::string currentFontName_;
    System::ColorRGBA currentColor_{}, currentEdgeColor_{};
    Brush glyphBrush_, edgeBrush_;
    double secondsPerGlyph_ = 0;
    int waitCount_ = 0;
    int firstVisible_ = 0;
    std::vector<LineRecord> lines_;
    std::size_t lineIndex_ = 0;
    LineRecord line_;
    float cellX_ = 0, cellY_ = 0, rowHeight_ = 0;
    int cellLeft_ = 0, cellTop_ = 0, cellWidth_ = 0, cellHeight_ = 0;
    std::vector<GlyphRecord> glyphs_;
    cairo_t* target_ = nullptr;

public:
    // One glyph's drawing as a pass records it: an outline stroked and filled at (x, y), or a
    // colour glyph of its own font.
    struct GlyphDraw {
        std::shared_ptr<cairo_path_t> path;
        std::shared_ptr<cairo_pattern_t> fill, stroke;
        float x = 0, y = 0, strokeWidth = 0;
        const StrokeStyle* style = nullptr;
        std::shared_ptr<cairo_scaled_font_t> colourFont;
        unsigned long glyphIndex = 0;
        // What the drawing may touch across the image, in pixels (a colour glyph: everything).
        float left = -1e30f, right = 1e30f;
    };

private:
    // Draws the recorded glyphs into the context's image surface, in bands on several threads.
    static void drawGlyphsInBands(cairo_t* context, const std::vector<GlyphDraw>& glyphs);

    std::vector<GlyphDraw>* recording_ = nullptr;
};

} // namespace Media
