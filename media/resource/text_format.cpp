/*
 * Builds Pango font descriptions, either from a family and size or from a style key that
 * readStyleFont parses first, and measures text with them. The getters reach the description
 * through get(), so it exists before it is read. Line height and trimming sign are kept after the
 * first request, under one mutex.
 */
#include "media/resource/text_format.h"

#include "foundation/setting_service.h"
#include "media/font_manager.h"

#include <pango/pango.h>

#include <cmath>

namespace Resource {

std::string defaultFontFamily() {
    return Setting::Style::defaultFontFamily.empty() ? Media::FontManager::fallbackFamily
                                                     : Setting::Style::defaultFontFamily;
}

TextFormat::~TextFormat() {
    trimmingSign_.reset();
    format_.release();
}

TextFormat::Pointer TextFormat::create(std::string_view family, float size) {
    Pointer format(pango_font_description_new());
    pango_font_description_set_family(format.get(), std::string(family).c_str());
    // Pango counts in 1/PANGO_SCALE units, 1024 to the pixel: a size of 12 is stored as 12288, and
    // getSize divides it back.
    pango_font_description_set_absolute_size(format.get(), static_cast<double>(size) * PANGO_SCALE);
    pango_font_description_set_weight(format.get(), PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(format.get(), PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(format.get(), PANGO_STRETCH_NORMAL);
    return format;
}

StyleFont readStyleFont(std::string_view key) {
    const auto pieces = Setting::SettingService::get().font.getOrCreateValue(key).split(",");
    StyleFont font;
    font.size = pieces[0].toFloat();
    // "14,Sans" gives size 14 and family Sans; "14" alone has one piece and takes the default
    // family.
    font.family = pieces.size() > 1 ? pieces[1].toString(defaultFontFamily()) : defaultFontFamily();
    return font;
}

TextFormat::Pointer TextFormat::createFromStyle(std::string_view key) {
    const StyleFont font = readStyleFont(key);
    return create(font.family, font.size);
}

float TextFormat::getHeight() {
    // Fetched before the mutex is taken, so the generator does not run under it.
    PangoFontDescription* format = get();
    std::lock_guard guard(mutex_);
    // 0 means not yet measured. An empty text still has one line, so its layout has the height of
    // the font.
    if (height_ == 0) height_ = TextLayout(format, "").getMetrics().height;
    return height_;
}

std::string TextFormat::getName() {
    const char* family = pango_font_description_get_family(get());
    // Pango returns null when no family is set, and a std::string must not be built from null.
    return family ? family : "";
}

float TextFormat::getSize() { return static_cast<float>(pango_font_description_get_size(get())) / PANGO_SCALE; }

const TrimmingSign* TextFormat::getTrimmingSign() {
    get();
    std::lock_guard guard(mutex_);
    if (!trimmingSign_) trimmingSign_ = std::make_unique<TrimmingSign>();
    return trimmingSign_.get();
}

unsigned TextFormat::getTextSize(std::string_view text) {
    // Rounding up keeps the last fraction of a pixel inside: a width of 40.2 gives 41.
    return static_cast<unsigned>(std::ceil(TextLayout(get(), text).getMetrics().width));
}

} // namespace Resource
