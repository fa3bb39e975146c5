/*
 * Lays out tagged text and draws it with Cairo, taking faces from fontconfig and metrics from
 * HarfBuzz. The first half opens faces, shares recently used ones and turns design units into
 * pixel metrics. The second walks the text twice: the measuring pass records line lengths, margins
 * and total size, and the drawing pass aligns and draws from those records. draw measures first if
 * needed; drawAtlas relies on cell sizes from an earlier layout and fills the records that
 * drawToBuffer then cuts apart. Tags act in both passes, so both must take the same path through
 * the text.
 */
#include "media/text_draw.h"

#include "foundation/exception.h"
#include "foundation/worker_thread.h"
#include "media/direct2d_service.h"
#include "media/draw_surface.h"
#include "media/render_target.h"
#include "media/resource/brush.h"
#include "media/resource/resource_service.h"
#include "media/resource/stroke_style_list.h"
#include "media/resource_buffer.h"
#include "platform/text/utf8.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace Resource {

// A face as loaded: HarfBuzz at design units for the metrics, Cairo for the outlines. Freed when
// the last text holding it and the list of recently used faces have let it go.
namespace {
std::atomic<std::size_t> liveFaces{0};
}

struct LoadedFont {
    LoadedFont() { ++liveFaces; }
    LoadedFont(const LoadedFont&) = delete;
    LoadedFont& operator=(const LoadedFont&) = delete;
    ~LoadedFont() {
        if (font) hb_font_destroy(font);
        if (face) hb_face_destroy(face);
        if (cairoFace) cairo_font_face_destroy(cairoFace);
        --liveFaces;
    }

    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr; // scale = units per em; immutable, so shared between threads
    cairo_font_face_t* cairoFace = nullptr;
    float unitsPerEm = 1000;
    float ascender = 0, descender = 0, lineGap = 0; // design units, descender positive
    bool hasColorBitmaps = false;
};

namespace {

constexpr const char* fontPlace = "Resource::FontFace::setFont";

using FontKey = std::tuple<std::string, int, bool>;

// The pattern fontconfig matches for the request, substituted; the caller destroys it.
FcPattern* requestPattern(const Media::FontRequest& request) {
    // Weights go from the OpenType scale to fontconfig's, for example 400 to 80 and 600 to 180.
    // The two substitutions must come before matching or sorting: the first applies the
    // configuration's aliases, the second fills in what the request left open.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(request.weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// The face of a matched pattern, which it takes.
std::shared_ptr<const LoadedFont> openMatchedFont(FcPattern* match, const Media::FontRequest& request);

std::shared_ptr<const LoadedFont> openFont(const Media::FontRequest& request) {
    FcPattern* pattern = requestPattern(request);
    FcResult result = FcResultNoMatch;
    // A match is the nearest installed face, so an unknown family still gives one. The result is a
    // pattern of its own, which is why the request can be destroyed first; null goes on to
    // openMatchedFont, which throws.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return openMatchedFont(match, request);
}

std::shared_ptr<const LoadedFont> openMatchedFont(FcPattern* match, const Media::FontRequest& request) {
    // Will point into the match, so the pattern must outlive the use of the name. The match, when
    // there is one, is destroyed once on each way out.
    FcChar8* file = nullptr;
    int index = 0;
    if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        if (match) FcPatternDestroy(match);
        throw System::buildLibraryErrorException("font->CreateFontFace", fontPlace, 0, request.family);
    }
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(file));
    if (!blob) {
        FcPatternDestroy(match);
        throw System::buildLibraryErrorException("font->CreateFontFace", fontPlace, 0, request.family);
    }
    auto loaded = std::make_shared<LoadedFont>();
    loaded->face = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
    hb_face_make_immutable(loaded->face);
    // A new HarfBuzz font is scaled to the face's units per em, so its metrics come in design
    // units, whatever the text size; FontFace::scale turns them into pixels. One object can thus
    // serve all sizes.
    loaded->font = hb_font_create(loaded->face);
    hb_font_make_immutable(loaded->font);
    loaded->unitsPerEm = static_cast<float>(hb_face_get_upem(loaded->face));
    hb_font_extents_t extents{};
    hb_font_get_h_extents(loaded->font, &extents);
    loaded->ascender = static_cast<float>(extents.ascender);
    loaded->descender = static_cast<float>(-extents.descender);
    loaded->lineGap = static_cast<float>(extents.line_gap);
    loaded->hasColorBitmaps = hb_ot_color_has_png(loaded->face);
    // The matched pattern carries fontconfig's synthetic bold and slant, which Cairo honours.
    loaded->cairoFace = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    return loaded;
}

// The face of the key: one of the faces used last, or a new one that `open` makes and that joins
// them. A project that goes through many fonts, or hours of editing, keeps only the last few beside
// those that texts being made still hold.
std::shared_ptr<const LoadedFont> keptFace(FontKey key,
                                           const std::function<std::shared_ptr<const LoadedFont>()>& open) {
    static std::mutex mutex;
    // Never destroyed, so that an exit handler drawing text still finds it.
    static auto& recent = *new std::list<std::pair<FontKey, std::shared_ptr<const LoadedFont>>>;
    // Held while `open` runs, so two threads asking for the same face load it once. `open` must
    // not come back here, since the mutex is not recursive. If it throws, the list is unchanged.
    std::lock_guard lock(mutex);
    auto found = std::find_if(recent.begin(), recent.end(), [&](const auto& entry) { return entry.first == key; });
    if (found != recent.end()) {
        recent.splice(recent.begin(), recent, found);
        return recent.front().second;
    }
    recent.emplace_front(std::move(key), open());
    // Drops only the list's share: a face that a text still holds lives on, and asking for its key
    // again loads a second copy.
    if (recent.size() > FontFace::keptFaceCount) recent.pop_back();
    return recent.front().second;
}

std::shared_ptr<const LoadedFont> loadFont(const Media::FontRequest& request) {
    return keptFace({request.family, request.weight, request.italic}, [&] { return openFont(request); });
}

using PatternHandle = std::shared_ptr<FcPattern>;

// The face that draws a character the request's own face lacks: the first of fontconfig's faces
// nearest the request that has it, as a desktop's text shows it. None when no installed face has it
// (the own face's missing-glyph box is drawn then). What fontconfig answers is kept per request and
// character, so that a long text asks it once per character its face lacks.
std::shared_ptr<const LoadedFont> loadFallbackFont(const Media::FontRequest& request, char32_t code) {
    static std::mutex mutex;
    // Never destroyed, as the faces above. The pattern of the face found, none when none has it.
    static auto& found = *new std::map<std::pair<FontKey, char32_t>, PatternHandle>;
    const std::pair<FontKey, char32_t> key{{request.family, request.weight, request.italic}, code};
    PatternHandle match;
    {
        std::lock_guard lock(mutex);
        auto known = found.find(key);
        if (known == found.end()) {
            if (found.size() >= 65536) found.clear();
            FcPattern* pattern = requestPattern(request);
            FcResult result = FcResultNoMatch;
            // Sorted by closeness to the request, so the first face whose character set holds the
            // code is the nearest one. Fonts of a sorted set are incomplete until
            // FcFontRenderPrepare merges the request into them.
            FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
            for (int i = 0; sorted && i < sorted->nfont; ++i) {
                FcCharSet* characters = nullptr;
                if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch &&
                    FcCharSetHasChar(characters, static_cast<FcChar32>(code))) {
                    match.reset(FcFontRenderPrepare(nullptr, pattern, sorted->fonts[i]), FcPatternDestroy);
                    break;
                }
            }
            if (sorted) FcFontSetDestroy(sorted);
            FcPatternDestroy(pattern);
            // The answer that no face has the character is kept too, as a null pattern, so it is
            // not searched for again either.
            known = found.emplace(key, match).first;
        }
        // Copied under the lock: the shared pointer keeps the pattern alive if another thread
        // clears the table meanwhile. The lock is released before keptFace takes its own, so the
        // two are not held together.
        match = known->second;
    }
    FcChar8* file = nullptr;
    int index = 0;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    // Named by its file, which no family name begins with.
    const std::string name = std::string("\n") + reinterpret_cast<const char*>(file) + '\n' + std::to_string(index);
    try {
        // File and index replace the family in the key, so requests for different families that
        // end at one file share its face when weight and slant agree. The index tells the faces of
        // a collection apart.
        return keptFace({name, request.weight, request.italic}, [&] {
            // openMatchedFont destroys the pattern it is given; the extra reference is the one it
            // uses up.
            FcPatternReference(match.get());
            return openMatchedFont(match.get(), request);
        });
    } catch (const std::exception&) {
        return nullptr;
    }
}

Media::FontRequest requestFor(std::string_view name, bool bold, bool italic) {
    if (Media::Direct2DService::exists()) return Media::Direct2DService::get().getFont(name, bold, italic);
    return Media::FontRequest{name.empty() ? Media::FontManager::fallbackFamily : std::string(name), bold ? 600 : 400,
                              italic};
}

} // namespace

FontFace::FontFace() = default;

std::size_t FontFace::liveFaceCount() { return liveFaces.load(); }

FontFace::~FontFace() {
    if (scaledFont_) cairo_scaled_font_destroy(scaledFont_);
}

void FontFace::setFont(std::string_view name, float emSize, bool bold, bool italic, bool verticalWriting) {
    request_ = requestFor(name, bold, italic);
    setLoaded(loadFont(request_), emSize, verticalWriting);
    // The fallbacks belong to the old request. Clearing them ends the references faceFor gave out,
    // so callers must drop any they kept; TextDraw::setFont resets glyphFace_ for this.
    fallbacks_.clear();
}

// Stays with this face when nothing is loaded, for codes below 0x20, when the face has the glyph
// and when no other face is found. The returned reference lasts until the next setFont: the vector
// holds pointers, so adding a fallback does not move the others.
FontFace& FontFace::faceFor(char32_t code) {
    hb_codepoint_t index = 0;
    if (!loaded_ || code < 0x20 || hb_font_get_nominal_glyph(loaded_->font, code, &index)) return *this;
    std::shared_ptr<const LoadedFont> other = loadFallbackFont(request_, code);
    if (!other || other == loaded_) return *this;
    for (const auto& fallback : fallbacks_)
        if (fallback->loaded_ == other) return *fallback;
    auto fallback = std::make_unique<FontFace>();
    fallback->request_ = request_;
    fallback->setLoaded(std::move(other), size, vertical);
    fallbacks_.push_back(std::move(fallback));
    return *fallbacks_.back();
}

void FontFace::setLoaded(std::shared_ptr<const LoadedFont> loaded, float emSize, bool verticalWriting) {
    const LoadedFont& font = *loaded;
    // Cairo's scaled font depends on face and size alone, so a change of writing direction keeps
    // it.
    if (loaded != loaded_ || emSize != size) {
        if (scaledFont_) cairo_scaled_font_destroy(scaledFont_);
        scaledFont_ = nullptr;
    }
    loaded_ = std::move(loaded);
    size = emSize;
    vertical = verticalWriting;
    // With 2048 units per em and size 32 the scale is 1/64: an ascender of 1900 puts the baseline
    // at 29.69 pixels, and with a descender of 500 and no gap the line is 37.5 high.
    scale = emSize / font.unitsPerEm;
    if (vertical) {
        baseline = emSize * 0.5f;
        lineHeight = emSize;
    } else {
        baseline = font.ascender * scale;
        lineHeight = (font.ascender + font.lineGap + font.descender) * scale;
    }
}

cairo_scaled_font_t* FontFace::scaledFont() {
    // Made on first use and then kept, so a face used for measuring alone needs none. A font must
    // have been set before, since loaded_ is dereferenced here.
    if (!scaledFont_) {
        cairo_matrix_t fontMatrix;
        cairo_matrix_t identity;
        cairo_matrix_init_scale(&fontMatrix, size, size);
        cairo_matrix_init_identity(&identity);
        // Glyphs land at fractional positions: unhinted outlines and metrics.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        scaledFont_ = cairo_scaled_font_create(loaded_->cairoFace, &fontMatrix, &identity, options);
        cairo_font_options_destroy(options);
    }
    return scaledFont_;
}

void FontGlyph::setGlyph(const FontFace& face, char32_t code) {
    codePoint = code;
    hb_codepoint_t index = 0;
    hb_font_get_nominal_glyph(face.loaded().font, code, &index);
    glyphIndex = index;
    readMetrics(face);
}

void FontGlyph::setGlyphVertical(const FontFace& face, char32_t code) {
    setGlyph(face, code);
    // The "vert" feature of a one-character run written top to bottom gives the variant.
    hb_buffer_t* buffer = hb_buffer_create();
    const auto character = static_cast<std::uint32_t>(code);
    hb_buffer_add_utf32(buffer, &character, 1, 0, 1);
    hb_buffer_guess_segment_properties(buffer);
    // Set after the guess, which is wanted for script and language only; its direction would be
    // the script's usual one, not top to bottom.
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    const hb_feature_t vert{HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(face.loaded().font, buffer, &vert, 1);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    // A result of several glyphs or of the missing glyph is ignored, which leaves the ordinary
    // glyph from setGlyph.
    if (count == 1 && infos[0].codepoint != 0) glyphIndex = infos[0].codepoint;
    hb_buffer_destroy(buffer);
    readMetrics(face);
}

void FontGlyph::readMetrics(const FontFace& face) {
    hb_font_t* font = face.loaded().font;
    const float s = face.scale;
    const auto widthUnits = static_cast<float>(hb_font_get_glyph_h_advance(font, glyphIndex));
    // Vertical advances run downwards and are negative in HarfBuzz; here down is positive.
    const auto heightUnits = static_cast<float>(-hb_font_get_glyph_v_advance(font, glyphIndex));
    hb_position_t originXUnits = 0, originYUnits = 0;
    hb_font_get_glyph_v_origin(font, glyphIndex, &originXUnits, &originYUnits);
    hb_glyph_extents_t box{};
    hb_font_get_glyph_extents(font, glyphIndex, &box);
    const auto xMin = static_cast<float>(box.x_bearing);
    const auto xMax = static_cast<float>(box.x_bearing + box.width);
    const auto yMax = static_cast<float>(box.y_bearing);
    const auto yMin = static_cast<float>(box.y_bearing + box.height);
    const auto vOrigin = static_cast<float>(originYUnits);
    advanceX = widthUnits * s;
    advanceY = heightUnits * s;
    // With scale 0.02, an advance of 600 and ink from -50 to 650 units, both bearings are -1 pixel
    // and both overhangs 1. A negative bearing means ink outside the advance; the overhangs hold
    // that part alone, so that cells can be widened by it.
    leftBearing = xMin * s;
    rightBearing = (widthUnits - xMax) * s;
    topBearing = (vOrigin - yMax) * s;
    bottomBearing = (heightUnits - (vOrigin - yMin)) * s;
    verticalOriginY = vOrigin * s;
    leftOverhang = leftBearing < 0 ? -leftBearing : 0;
    rightOverhang = rightBearing < 0 ? -rightBearing : 0;
    topOverhang = topBearing < 0 ? -topBearing : 0;
    bottomOverhang = bottomBearing < 0 ? -bottomBearing : 0;
    originX = originY = 0;
    color = false;
    if (face.loaded().hasColorBitmaps) {
        hb_blob_t* png = hb_ot_color_glyph_reference_png(font, glyphIndex);
        color = hb_blob_get_length(png) > 0;
        hb_blob_destroy(png);
    }
}

} // namespace Resource

namespace Media {
namespace {

bool isSixHexDigits(const std::wstring& text) {
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](wchar_t c) {
               return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
           });
}

std::string toUtf8(const std::wstring& codes) { return Platform::Text::fromCodePoints(codes); }

float toFloat(const std::wstring& text) { return std::stof(text); }

// "+k" and "-k" move the current value; a plain value replaces it.
float relativeValue(const std::wstring& text, float current) {
    // With 10 as the current value "+5" gives 15, "-5" gives 5 and "5" gives 5; a negative
    // absolute value cannot be written. Empty text throws here, before its first character is
    // looked at.
    const float value = toFloat(text);
    return text[0] == L'+' || text[0] == L'-' ? current + value : value;
}

const StrokeStyle* roundedStrokeStyle() {
    if (Resource::ResourceService::exists())
        return Resource::ResourceService::get().strokeStyles[Resource::StrokeStyleList::rounded];
    static const StrokeStyle rounded{CapStyle::Round, LineJoin::Round, 1, DashStyle::Solid, {}};
    return &rounded;
}

} // namespace

TextDraw::TextDraw() = default;
TextDraw::~TextDraw() = default;

int TextDraw::imageWidth() const { return static_cast<int>(std::ceil(marginLeft + width + marginRight)); }
int TextDraw::imageHeight() const { return static_cast<int>(std::ceil(marginTop + height + marginBottom)); }

void TextDraw::decodeText() {
    codes_ = Platform::Text::toCodePoints(text);
    // The tag matcher must be reset with the same codes that tryTag later passes to it.
    // beginLayout decodes only while codes_ is empty, so a text changed afterwards needs another
    // call.
    tags_.reset(codes_);
}

void TextDraw::setFont(std::string_view name, float size, float edgeWidth, bool boldStyle, bool italicStyle) {
    currentSize_ = std::clamp(size, 1.0f, 1000.0f);
    face_.setFont(name, currentSize_, boldStyle, italicStyle, vertical);
    // May point at a fallback that face_ has just cleared.
    glyphFace_ = nullptr;
    edgeWidth_ = std::max(edgeWidth, 0.0f);
    strokeStyle_ = roundJoin ? roundedStrokeStyle() : nullptr;
    shadowOffset_ = shadowFactor > 0 ? currentSize_ * 0.05f : 0.0f;
    // Half the edge lies outside the outline, plus one pixel of room. The shadow falls right and
    // down, so margin2_ adds its offset: edge 4 and size 40 with a shadow give 3 and 5.
    margin1_ = edgeWidth_ * 0.5f + 1;
    margin2_ = margin1_ + shadowOffset_;
}

void TextDraw::setColor(const System::ColorRGBA& glyphColor, const System::ColorRGBA& edge) {
    currentColor_ = glyphColor;
    currentEdgeColor_ = edge;
    if (!target_) return;
    glyphBrush_ = Resource::ColorBrush::create(glyphColor);
    System::ColorRGBA edgeBrushColor = edge;
    if (shadowFactor > 0) edgeBrushColor.alpha *= shadowFactor;
    edgeBrush_ = Resource::ColorBrush::create(edgeBrushColor);
}

void TextDraw::beginLayout() {
    if (codes_.empty() && !text.empty()) decodeText();
    setFont(fontName, fontSize, fontSize * edgeFactor, bold, italic);
    setColor(color, edgeColor);
    position_ = 0;
    skipLineFeed_ = false;
    secondsPerGlyph_ = speed > 0 ? 1 / speed : 0;
    currentFontName_ = fontName;
    penX_ = penY_ = penZ_ = 0;
    // The drawing pass starts from the measured size, margins and firstVisible_, so they are reset
    // only before measuring.
    if (!measured) {
        width = height = 0;
        marginLeft = marginRight = marginTop = marginBottom = 0;
        firstVisible_ = 0;
    }
    // Columns run from right to left: drawing starts at the full width, while measuring starts at
    // 0 and goes negative.
    if (vertical) penX_ = measured ? width : 0;
    glyphCount = waitCount_ = 0;
    lineIndex_ = 0;
    elapsed = 0;
    cellY_ = cellsWidth = cellsHeight = 0;
}

void TextDraw::beginLine() {
    if (lineIndex_ < lines_.size()) {
        // While drawing, the record already holds the height and baseline of the tallest font on
        // the line, which the first glyph needs although the larger font comes later.
        line_ = lines_[lineIndex_];
    } else {
        line_ = LineRecord{face_.lineHeight, face_.baseline, 0, 0};
    }
    cellX_ = rowHeight_ = 0;
    float along = line_.startOffset;
    // For a width of 200, a line of 120 and lineAlign 0.5 the pen starts at 40 plus the offset. A
    // new record has length 0 and so starts at its offset.
    if (line_.length > 0) along = ((vertical ? height : width) - line_.length) * lineAlign + line_.startOffset;
    (vertical ? penY_ : penX_) = along;
}

bool TextDraw::layoutLine() {
    // The result is true when a line feed ended the line, so another follows, even an empty one;
    // it is false at the end of the codes or at a zero.
    beginLine();
    while (true) {
        if (position_ >= codes_.size()) return false;
        char32_t c = static_cast<char32_t>(codes_[position_++]);
        if (c == 0) return false;
        if (c == U'\n') {
            // Set by the clear tag, so that a line feed right after it does not open the new page
            // with an empty line.
            if (skipLineFeed_) {
                skipLineFeed_ = false;
                continue;
            }
            return true;
        }
        skipLineFeed_ = false;
        if (c < 32) continue;
        if (c == U'<' && tryTag()) continue;
        layoutGlyph(c);
        // Glyphs cleared by a later tag, not yet due, or met while measuring are laid out but not
        // drawn, so that numbers and times still advance.
        if (glyphCount >= firstVisible_ && elapsed <= displayTime && target_) {
            if (perGlyph) {
                float c0 = glyph_.leftOverhang + margin1_;
                float d0 = glyph_.topOverhang + margin2_;
                // originY holds the line's baseline; the difference turns it into the current
                // face's own. With 30 for the face and 40 for the line the glyph sits 30 below the
                // top inset, and the cell needs no room for the line's taller font.
                const float diff = face_.baseline - line_.baseline;
                if (vertical)
                    c0 += diff + line_.extent;
                else
                    d0 += diff;
                // The centre is relative to the text, not the atlas: the cell's left edge lies c0
                // before the pen, so pen 50, c0 3 and a cell 26 wide give 60. drawToBuffer adds
                // the margins.
                glyphs_.push_back(GlyphRecord{glyphCount, static_cast<float>(elapsed), cellLeft_, cellTop_, cellWidth_,
                                              cellHeight_, cellWidth_ * 0.5f + penX_ - c0,
                                              cellHeight_ * 0.5f + penY_ - d0, penZ_});
                drawGlyph(cellLeft_ + c0 + glyph_.originX, cellTop_ + d0 + glyph_.originY);
            } else {
                drawGlyph(marginLeft + penX_ + glyph_.originX, marginTop + penY_ + glyph_.originY);
            }
        }
        if (vertical) {
            const float e = penY_ + glyph_.advanceY;
            height = std::max(height, e + std::max(charSpacing, 0.0f));
            penY_ = e + charSpacing;
            width = std::max(width, line_.extent - penX_);
        } else {
            // Positive spacing counts towards the width, negative spacing only pulls the pen back:
            // a glyph ending at 30 with spacing -4 keeps width 30 and leaves the pen at 26.
            const float e = penX_ + glyph_.advanceX;
            width = std::max(width, e + std::max(charSpacing, 0.0f));
            penX_ = e + charSpacing;
            height = std::max(height, penY_ + line_.extent);
        }
        ++glyphCount;
        ++waitCount_;
        elapsed += secondsPerGlyph_;
    }
}

void TextDraw::layoutGlyph(char32_t codePoint) {
    const bool measuring = !measured;
    Resource::FontGlyph& g = glyph_;
    // The line's metrics stay those of the chosen face; only the glyph may come from another.
    glyphFace_ = &face_.faceFor(codePoint);
    if (vertical) {
        g.setGlyphVertical(*glyphFace_, codePoint);
        // The pen is at the column's right edge: at 100, with baseline 16 and advance 32, the
        // glyph starts at 68 and is centred on 84.
        g.originX = -g.advanceX * 0.5f - line_.baseline;
        g.originY = g.verticalOriginY;
        if (measuring) {
            if (penY_ + g.topBearing < 0) {
                line_.startOffset -= g.topBearing;
                penY_ -= g.topBearing;
            }
            marginTop = std::max(marginTop, margin1_ - g.topBearing - penY_);
            marginBottom = std::max(marginBottom, margin2_ - g.bottomBearing);
            marginRight = std::max(marginRight, margin2_ + penX_ - g.rightBearing);
            marginLeft = std::max(marginLeft, margin1_ - g.leftBearing);
        }
        g.leftOverhang = g.rightOverhang = g.topOverhang = g.bottomOverhang = 0;
    } else {
        g.setGlyph(*glyphFace_, codePoint);
        g.originY = line_.baseline;
        if (measuring) {
            // Ink that would start before the box moves the line instead: with the pen at 0 and a
            // bearing of -2 both pen and startOffset become 2. beginLine applies the offset again
            // when drawing, so the passes agree.
            if (penX_ + g.leftBearing < 0) {
                line_.startOffset -= g.leftBearing;
                penX_ -= g.leftBearing;
            }
            // How far edge and shadow reach past the text box. On the left the pen's distance
            // counts, so glyphs further along seldom matter; on the right each glyph is taken as
            // if it ended the line.
            marginLeft = std::max(marginLeft, margin1_ - g.leftBearing - penX_);
            marginRight = std::max(marginRight, margin2_ - g.rightBearing);
            marginTop = std::max(marginTop, margin1_ - g.topBearing - penY_);
            marginBottom = std::max(marginBottom, margin2_ - g.bottomBearing);
        }
    }
    const float w = vertical ? face_.lineHeight : g.advanceX;
    const float h = vertical ? g.advanceY : face_.lineHeight;
    // Atlas cells are placed from left to right, one row per text line, also for vertical text;
    // whole-number sizes keep neighbours from sharing a pixel.
    cellLeft_ = static_cast<int>(std::ceil(cellX_));
    cellTop_ = static_cast<int>(std::ceil(cellY_));
    cellWidth_ = static_cast<int>(std::ceil(g.rightOverhang + g.leftOverhang + margin1_ + margin2_ + w));
    cellHeight_ = static_cast<int>(std::ceil(g.bottomOverhang + g.topOverhang + margin1_ + margin2_ + h));
    cellX_ += static_cast<float>(cellWidth_);
    rowHeight_ = std::max(rowHeight_, static_cast<float>(cellHeight_));
}

void TextDraw::drawGlyph(float x, float y) {
    cairo_scaled_font_t* font = (glyphFace_ ? glyphFace_ : &face_)->scaledFont();
    cairo_glyph_t glyph{glyph_.glyphIndex, 0, 0};
    if (glyph_.color) {
        // Colour glyphs keep their own colours and get no edge and no shadow.
        if (recording_) {
            GlyphDraw colour;
            colour.x = x;
            colour.y = y;
            // The record needs its own reference: a font tag later in the text can destroy the
            // face's scaled font before the replay.
            colour.colourFont.reset(cairo_scaled_font_reference(font), cairo_scaled_font_destroy);
            colour.glyphIndex = glyph_.glyphIndex;
            recording_->push_back(std::move(colour));
            return;
        }
        cairo_save(target_);
        cairo_set_scaled_font(target_, font);
        cairo_translate(target_, x, y);
        cairo_set_source_rgba(target_, 0, 0, 0, 1);
        cairo_show_glyphs(target_, &glyph, 1);
        cairo_restore(target_);
        return;
    }
    cairo_save(target_);
    // Taken without the caller's transform, so the outline is relative to the glyph's own origin
    // and x, y can place it later.
    cairo_identity_matrix(target_);
    cairo_set_scaled_font(target_, font);
    cairo_new_path(target_);
    cairo_glyph_path(target_, &glyph, 1);
    DrawObject<cairo_path_t> path(cairo_copy_path(target_));
    // The current path is not part of what cairo_restore brings back, so it is emptied by hand.
    cairo_new_path(target_);
    cairo_restore(target_);
    if (!path || path->status != CAIRO_STATUS_SUCCESS) {
        throw System::buildLibraryErrorException("font.get()->GetGlyphRunOutline", "Media::TextDraw::drawGlyph",
                                                 path ? path->status : CAIRO_STATUS_NO_MEMORY, "no outline");
    }
    if (recording_) {
        const std::shared_ptr<cairo_path_t> outline(path.release(), cairo_path_destroy);
        // Each record keeps the brushes it was made with, because a colour tag can replace
        // glyphBrush_ and edgeBrush_ before the replay.
        const auto brush = [](const Brush& kept) {
            return std::shared_ptr<cairo_pattern_t>(kept ? cairo_pattern_reference(kept.get()) : nullptr,
                                                    [](cairo_pattern_t* p) {
                                                        if (p) cairo_pattern_destroy(p);
                                                    });
        };
        // The outline's reach across: its points (a curve stays within its control points),
        // widened by the stroke (a miter may reach out to its limit of 10 half widths), and a
        // pixel of antialiasing.
        float low = 1e30f, high = -1e30f;
        // Each element is a header followed by its points, and header.length counts both. An
        // outline without points, such as a space, leaves left far beyond right, so no band picks
        // it up.
        for (int i = 0; i < outline->num_data; i += outline->data[i].header.length)
            for (int k = 1; k < outline->data[i].header.length; ++k) {
                low = std::min(low, static_cast<float>(outline->data[i + k].point.x));
                high = std::max(high, static_cast<float>(outline->data[i + k].point.x));
            }
        const float reach = edgeWidth_ * (strokeStyle_ ? 0.5f : 5.0f) + 2.0f;
        const auto record = [&](const Brush& fill, float atX, float atY, const Brush& stroke) {
            GlyphDraw draw;
            draw.left = atX + low - reach;
            draw.right = atX + high + reach;
            draw.path = outline;
            draw.fill = brush(fill);
            draw.stroke = brush(stroke);
            draw.x = atX;
            draw.y = atY;
            draw.strokeWidth = edgeWidth_;
            draw.style = strokeStyle_;
            recording_->push_back(std::move(draw));
        };
        // A shadow takes the edge's place: the shadow is filled and stroked in the edge colour,
        // and the glyph above it is stroked in its own colour. Order matters, since the later
        // record covers the earlier.
        if (shadowOffset_ > 0) {
            record(edgeBrush_, x + shadowOffset_, y + shadowOffset_, edgeBrush_);
            record(glyphBrush_, x, y, glyphBrush_);
        } else {
            record(glyphBrush_, x, y, edgeBrush_);
        }
        return;
    }
    RenderTargetDirect3D target(target_);
    if (shadowOffset_ > 0) {
        target.drawGeometry(path.get(), edgeBrush_.get(), x + shadowOffset_, y + shadowOffset_, edgeBrush_.get(),
                            edgeWidth_, strokeStyle_);
        target.drawGeometry(path.get(), glyphBrush_.get(), x, y, glyphBrush_.get(), edgeWidth_, strokeStyle_);
    } else {
        target.drawGeometry(path.get(), glyphBrush_.get(), x, y, edgeBrush_.get(), edgeWidth_, strokeStyle_);
    }
}

void TextDraw::endLine() {
    // True only while measuring; the drawing pass finds its record and must leave it as it is.
    if (lineIndex_ == lines_.size()) {
        line_.length = vertical ? penY_ : penX_;
        lines_.push_back(line_);
    }
    ++lineIndex_;
    cellsWidth = std::max(cellsWidth, cellX_);
    cellY_ += rowHeight_;
    cellsHeight = std::max(cellsHeight, cellY_);
}

void TextDraw::nextLine() {
    if (vertical) {
        // From pen 0, an extent of 20 and a spacing of 5 give width 20 and the next column at -25.
        // Empty lines take their extent too.
        const float d = penX_ - line_.extent;
        width = std::max(width, -d);
        penX_ = d - lineSpacing;
    } else {
        const float b = line_.extent + penY_;
        height = std::max(height, b);
        penY_ = b + lineSpacing;
    }
}

void TextDraw::layout(cairo_t* target) {
    target_ = target;
    try {
        beginLayout();
        while (true) {
            const bool more = layoutLine();
            endLine();
            nextLine();
            if (!more) {
                measured = true;
                break;
            }
            // Measuring must reach the end, but a drawing can stop after the line in which time
            // ran out.
            if (measured && elapsed > displayTime) break;
        }
    } catch (...) {
        target_ = nullptr;
        throw;
    }
    target_ = nullptr;
}

namespace {

// The recorded glyphs that reach the columns left..right drawn in order into the context, as
// drawGlyph draws them.
void replayGlyphs(cairo_t* context, const std::vector<TextDraw::GlyphDraw>& glyphs, float left, float right) {
    for (const TextDraw::GlyphDraw& glyph : glyphs) {
        if (glyph.right < left || glyph.left > right) continue;
        if (glyph.colourFont) {
            cairo_glyph_t one{glyph.glyphIndex, 0, 0};
            cairo_save(context);
            cairo_set_scaled_font(context, glyph.colourFont.get());
            cairo_translate(context, glyph.x, glyph.y);
            cairo_set_source_rgba(context, 0, 0, 0, 1);
            cairo_show_glyphs(context, &one, 1);
            cairo_restore(context);
        } else {
            RenderTargetDirect3D(context).drawGeometry(glyph.path.get(), glyph.fill.get(), glyph.x, glyph.y,
                                                       glyph.stroke.get(), glyph.strokeWidth, glyph.style);
        }
    }
}

// The threads that draw the bands beside the caller's, made on first use and kept: a new
// thread's stack would fault its pages in again on every drawing.
std::vector<Worker::WorkerThread*>& bandWorkers() {
    static std::vector<Worker::WorkerThread*> workers = Worker::makeKeptHelpers("text band");
    return workers;
}

} // namespace

void TextDraw::drawGlyphsInBands(cairo_t* context, const std::vector<GlyphDraw>& glyphs) {
    if (glyphs.empty()) return;
    // The target must be an image surface with 4 bytes per pixel, and the context should carry no
    // transform: the bands copy raw pixels and set only a shift of their own.
    cairo_surface_t* target = cairo_get_target(context);
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    // Cairo rasterises a stroke that a surface's edge cuts a little differently near the cut, so
    // each band draws into an image of its own that reaches a whole glyph's width beyond it on
    // both sides (or to the image's edges, which cut alike): every glyph that touches the band
    // lies whole inside, and the band's columns come out as they would in the whole image.
    float widest = 0;
    for (const GlyphDraw& glyph : glyphs) widest = std::max(widest, glyph.right - glyph.left);
    const int apron = static_cast<int>(std::ceil(std::min(widest, 1e6f))) + 1;
    auto& helpers = bandWorkers();
    const int bands = std::clamp(static_cast<int>(helpers.size()) + 1, 1, width / std::max(128, 2 * apron));
    if (bands < 2) {
        replayGlyphs(context, glyphs, -1e30f, 1e30f);
        return;
    }
    // Pending drawing must reach the pixels before they are read directly; the mark at the end
    // tells Cairo that they were changed without it.
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    // Rounded up, so that the bands cover the width: 1000 columns in 3 bands are 334, 334 and 332,
    // and the helpers plus this thread are enough for them.
    const int bandWidth = (width + bands - 1) / bands;
    const auto drawBand = [&](int left) {
        const int right = std::min(width, left + bandWidth);
        const int from = std::max(0, left - apron), to = std::min(width, right + apron);
        cairo_surface_t* band = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, to - from, height);
        unsigned char* own = cairo_image_surface_get_data(band);
        const int ownStride = cairo_image_surface_get_stride(band);
        for (int y = 0; y < height; ++y)
            std::memcpy(own + static_cast<std::size_t>(y) * ownStride,
                        data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(from) * 4,
                        static_cast<std::size_t>(to - from) * 4);
        cairo_surface_mark_dirty(band);
        cairo_t* draw = cairo_create(band);
        // A new context has default settings, so the caller's are carried over; otherwise a banded
        // drawing would differ from a whole one.
        cairo_set_antialias(draw, cairo_get_antialias(context));
        cairo_set_tolerance(draw, cairo_get_tolerance(context));
        cairo_translate(draw, -from, 0);
        // The limits are the band's own, not the apron's: a glyph that touches only the apron
        // cannot change the columns copied back.
        replayGlyphs(draw, glyphs, static_cast<float>(left), static_cast<float>(right));
        cairo_destroy(draw);
        cairo_surface_flush(band);
        for (int y = 0; y < height; ++y)
            std::memcpy(data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(left) * 4,
                        own + static_cast<std::size_t>(y) * ownStride + static_cast<std::size_t>(left - from) * 4,
                        static_cast<std::size_t>(right - left) * 4);
        cairo_surface_destroy(band);
    };
    std::size_t used = 0;
    for (int left = bandWidth; left < width && used < helpers.size(); left += bandWidth)
        helpers[used++]->addTask(0, [&drawBand, left] { drawBand(left); });
    drawBand(0);
    // The tasks hold references to drawBand and the locals it uses, so this function must not
    // return before they end.
    for (std::size_t i = 0; i < used; ++i) helpers[i]->waitTasks();
    cairo_surface_mark_dirty(target);
}

void TextDraw::draw(ResourceBuffer& image) {
    if (glyphCount == 0 && measured) return;
    if (!measured) layout();
    if (glyphCount == 0) return;
    auto surface = image.getSurface();
    cairo_t* context = surface->beginDraw();
    // Flattening curves to a quarter pixel is invisible at this antialiasing, and halves the
    // cost of stroking the many curves of a CJK outline with round joins.
    cairo_set_tolerance(context, 0.25);
    std::vector<GlyphDraw> recorded;
    // Points at a local, so it is reset on success and on failure. Without bands the list stays
    // empty and drawGlyphsInBands returns at once.
    if (drawInBands) recording_ = &recorded;
    try {
        layout(context);
        recording_ = nullptr;
        drawGlyphsInBands(context, recorded);
    } catch (...) {
        recording_ = nullptr;
        surface->endDraw();
        throw;
    }
    surface->endDraw();
}

std::unique_ptr<ResourceBuffer> TextDraw::drawAtlas() {
    // The sizes come from an earlier layout. perGlyph stays set afterwards, so later drawings of
    // this object use cells as well.
    const auto atlasWidth = static_cast<std::uint32_t>(std::ceil(cellsWidth));
    const auto atlasHeight = static_cast<std::uint32_t>(std::ceil(cellsHeight));
    if (atlasWidth == 0 || atlasHeight == 0) return nullptr;
    auto atlas = std::make_unique<ResourceBuffer>(atlasWidth, atlasHeight);
    atlas->clearUav(0);
    perGlyph = true;
    glyphs_.reserve(static_cast<std::size_t>(glyphCount));
    draw(*atlas);
    return atlas;
}

void TextDraw::drawToBuffer(ResourceBuffer& atlas, GlyphCallback callback) {
    for (const GlyphRecord& record : glyphs_) {
        auto image = std::make_unique<ResourceBuffer>(static_cast<std::uint32_t>(std::max(record.cellWidth, 0)),
                                                      static_cast<std::uint32_t>(std::max(record.cellHeight, 0)));
        if (atlas.width >= static_cast<std::uint32_t>(record.cellX + record.cellWidth) &&
            atlas.height >= static_cast<std::uint32_t>(record.cellY + record.cellHeight)) {
            image->copyRegion(atlas, record.cellX, record.cellY, record.cellWidth, record.cellHeight);
            callback(image, record.index, record.time, marginLeft + record.centerX, marginTop + record.centerY,
                     record.z);
        }
    }
    callback = nullptr;
}

bool TextDraw::colorTag(const std::wstring& value, bool matched, const System::ColorRGBA& base,
                        System::ColorRGBA& out) const {
    // The colour is decided in each case: the base for a missing or empty value or an unknown
    // name, a preset, or hex with alpha 1. "FF8000" gives 1, 0.502, 0.
    out = base;
    if (!matched || value.empty()) return true;
    if (isSixHexDigits(value)) {
        const unsigned long rgb = std::stoul(value, nullptr, 16);
        out = System::ColorRGBA{((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1};
        return true;
    }
    System::ColorRGBA preset;
    if (presetColor && presetColor(toUtf8(value), preset)) out = preset;
    return true;
}

void TextDraw::growLineForFace() {
    // A line grows for a taller font and does not shrink again, and its baseline moves with it, so
    // glyphs of mixed sizes share one.
    if (face_.lineHeight > line_.extent) {
        line_.extent = face_.lineHeight;
        line_.baseline = face_.baseline;
    }
}

// At the character after "<": a tag moves the position past it and answers true; anything else
// (no match, a number that does not convert) leaves the "<" to be drawn.
bool TextDraw::tryTag() {
    const std::optional<TextTag> tag = tags_.match(codes_, position_);
    if (!tag) return false;
    const auto group = [&tag](std::size_t n) { return std::wstring(tag->groups[n - 1].value_or(std::wstring_view())); };
    const auto given = [&tag](std::size_t n) { return tag->groups[n - 1].has_value(); };
    try {
        switch (codes_[position_]) {
        case L'#': {
            System::ColorRGBA glyphColor, edge;
            colorTag(group(1), given(1), color, glyphColor);
            colorTag(group(2), given(2), edgeColor, edge);
            setColor(glyphColor, edge);
            break;
        }
        case L'@': {
            currentFontName_ = given(1) && !group(1).empty() ? toUtf8(group(1)) : fontName;
            setFont(currentFontName_, currentSize_, edgeWidth_, bold, italic);
            growLineForFace();
            break;
        }
        case L's': {
            float size = fontSize;
            if (given(1)) {
                const std::wstring value = group(1);
                // At size 40, "*1.5" gives 60 and "+10" gives 50; without a value the size returns
                // to fontSize.
                if (value[0] == L'*')
                    size = toFloat(value.substr(1)) * currentSize_;
                else
                    size = relativeValue(value, currentSize_);
            }
            size = std::clamp(size, 1.0f, 1000.0f);
            // The name given here is not stored in currentFontName_, so the next size tag without
            // one goes back to that of the last "@" tag.
            const std::string family = given(2) && !group(2).empty() ? toUtf8(group(2)) : currentFontName_;
            bool boldStyle = bold, italicStyle = italic;
            if (given(3)) {
                boldStyle = group(3).find(L'B') != std::wstring::npos;
                italicStyle = group(3).find(L'I') != std::wstring::npos;
            }
            const float edge = given(4) ? std::min(toFloat(group(4)), size) : edgeFactor * fontSize;
            setFont(family, size, edge, boldStyle, italicStyle);
            growLineForFace();
            break;
        }
        case L'p': {
            if (!given(1) || !given(2)) return false;
            // All three are converted before the pen moves, so that a number that fails leaves it
            // where it was.
            const float x = relativeValue(group(1), penX_);
            const float y = relativeValue(group(2), penY_);
            const float z = given(3) ? relativeValue(group(3), penZ_) : penZ_;
            penX_ = x;
            penY_ = y;
            penZ_ = z;
            break;
        }
        case L'r': {
            const double glyphsPerSecond = given(1) ? std::stod(group(1)) : speed;
            secondsPerGlyph_ = glyphsPerSecond > 0 ? 1 / glyphsPerSecond : 0;
            break;
        }
        case L'w': {
            const std::wstring value = group(1);
            // A "*" waits per glyph since the last such wait or clear: 12 glyphs and "*0.1" add
            // 1.2 seconds and restart the count. A plain number leaves the count alone.
            if (value[0] == L'*') {
                elapsed += waitCount_ * std::stod(value.substr(1));
                waitCount_ = 0;
            } else {
                elapsed += std::stod(value);
            }
            break;
        }
        case L'c': {
            double added = 0;
            if (given(1)) {
                const std::wstring value = group(1);
                added = value[0] == L'*' ? waitCount_ * std::stod(value.substr(1)) : std::stod(value);
            }
            elapsed += added;
            waitCount_ = 0;
            position_ += tag->length;
            // Once the clear is due, the glyphs before it are hidden. Measuring already finds
            // this, so the drawing pass knows it from its first glyph.
            if (displayTime >= elapsed) firstVisible_ = std::max(firstVisible_, glyphCount);
            // The old line is closed before the pen goes back to the first line, and beginLine
            // comes after that to set the position along the new one. Sizes keep their maxima, so
            // the image fits the largest page.
            endLine();
            if (vertical)
                penX_ = measured ? width : 0;
            else
                penY_ = 0;
            beginLine();
            // The new page's cells reuse the atlas from the top, since the cleared glyphs are no
            // longer drawn.
            cellY_ = 0;
            skipLineFeed_ = true;
            return true;
        }
        default: return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    position_ += tag->length;
    return true;
}

} // namespace Media
