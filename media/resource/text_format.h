#pragma once
// A text format of the user interface: a Pango font description (family, size in pixels, normal
// weight, upright, normal stretch; layouts made from it never wrap), made on first use by its
// generator, with its line height and its ellipsis trimming sign, each made once. The shared
// formats are asked for from several threads, so each part is made exactly once.
#include "media/com_resource.h"
#include "media/resource/text_layout.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Resource {

class TextFormat {
public:
    using Pointer = Media::DrawObject<PangoFontDescription>;
    using Generator = Media::ComResource<PangoFontDescription>::Generator;

    TextFormat() = default;
    explicit TextFormat(Generator generator) : format_(std::move(generator)) {}
    // The sign goes first, then the format, then its generator.
    ~TextFormat();
    TextFormat(const TextFormat&) = delete;
    TextFormat& operator=(const TextFormat&) = delete;

    void setGenerator(Generator generator) { format_.setGenerator(std::move(generator)); }

    // The format of the family at the size in pixels.
    static Pointer create(std::string_view family, float size);
    // The format that the "Font" style key describes: "size[,family]", the family defaulting to
    // the style's "DefaultFamily". A size that is not a number raises the style document's
    // conversion error.
    static Pointer createFromStyle(std::string_view key);

    // The description, made on first use.
    PangoFontDescription* get() { return format_.createResource(); }
    // The height of a line, measured once (a height of 0 is measured again).
    float getHeight();
    std::string getName();
    // The size in pixels.
    float getSize();
    // Made once; the same sign on every call.
    const TrimmingSign* getTrimmingSign();
    // The width of the text in this format, rounded up.
    unsigned getTextSize(std::string_view text);

private:
    Media::ComResource<PangoFontDescription> format_;
    std::mutex mutex_; // guards the height and the sign
    float height_ = 0;
    std::unique_ptr<TrimmingSign> trimmingSign_;
};

// The style's "DefaultFamily", or the program's own default before the style is read.
std::string defaultFontFamily();

// What a "Font" style key describes: "size[,family]", the family defaulting to "DefaultFamily".
// A size that is not a number raises the style document's conversion error.
struct StyleFont {
    std::string family;
    float size = 0;
};
StyleFont readStyleFont(std::string_view key);

} // namespace Resource
