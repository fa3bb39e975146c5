#pragma once
// A text laid out with Pango in one text format, and what the user interface measures of it.
// Layouts come from one Pango context per thread whose metrics are not hinted, so that widths keep
// their fractions ("natural" measuring) and drawing matches measuring.
#include "media/com_resource.h"

#include <string_view>

typedef struct _PangoContext PangoContext;

namespace Resource {

// The sign that stands for the cut-off end of a trimmed text: an ellipsis.
struct TrimmingSign {};

struct TextMetrics {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    int lineCount = 0;
};

struct TextSize {
    float width = 0;
    float height = 0;
};

class TextLayout {
public:
    // The bounds a new layout is laid out in; formats never wrap, so a line is never cut by them.
    static constexpr float maxExtent = 65536;
    using Pointer = Media::DrawObject<PangoLayout>;

    TextLayout() = default;
    // A layout of the text in the format, made now.
    TextLayout(const PangoFontDescription* format, std::string_view text);

    // A new layout of the text in the format.
    static Pointer create(const PangoFontDescription* format, std::string_view text);

    PangoLayout* get() { return layout_.createResource(); }
    // Trims the text to the width (a negative width is 0), character by character, ending it with
    // the sign; without a sign the text is only bounded.
    void setTrimming(float width, const TrimmingSign* sign);
    float getMaxWidth() const { return maxWidth_; }
    TextMetrics getMetrics();
    TextSize getSize();

private:
    Media::ComResource<PangoLayout> layout_;
    float maxWidth_ = maxExtent;
};

// The Pango context of the calling thread that every layout of the user interface is made in.
PangoContext* textContext();

} // namespace Resource
