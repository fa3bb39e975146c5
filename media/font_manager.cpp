/*
 * Gathers the installed font families from fontconfig, registers each under one name, and turns a
 * name with bold and italic flags into a request for Pango. systemFaces gives the faces in a fixed
 * sort order and registerFont walks them with the user's language, the first upright face to reach
 * a key winning it. getFont looks the key up exactly and falls back to the default family. The
 * font map has no lock, so registration must be finished before other threads read; the mutex
 * guards just the set of names reported missing.
 */
#include "media/font_manager.h"

#include "foundation/log.h"
#include "foundation/string_util.h"

#include <fontconfig/fontconfig.h>
#include <pango/pango.h>

#include <algorithm>
#include <cstdlib>

namespace Media {
namespace {

// Matches by prefix, so "zh" accepts both "zh-cn" and "zh-tw". An empty wanted language must be
// refused first, as an empty prefix would match everything.
bool languageMatches(const std::string& faceLanguage, std::string_view wanted) {
    return !wanted.empty() && faceLanguage.rfind(std::string(wanted), 0) == 0;
}

// The names of one language, in fontconfig's order.
std::vector<std::string> namesFor(const FontFace& face, std::string_view language) {
    std::vector<std::string> names;
    for (const auto& [faceLanguage, name] : face.families) {
        if (languageMatches(faceLanguage, language)) {
            names.push_back(name);
        }
    }
    return names;
}

} // namespace

PangoFontDescription* FontRequest::createDescription() const {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family.c_str());
    // The weight passes unconverted because Pango's scale also has 400 for normal and 700 for
    // bold.
    pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(description, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return description;
}

// For the language "ja", a face with a Japanese name is keyed by the last such name and shown; one
// with English names alone is keyed by the last of those and hidden by default.
void FontManager::registerFont(const std::vector<FontFace>& faces, std::string_view language) {
    fonts_.reserve(fonts_.size() + faces.size());
    for (const FontFace& face : faces) {
        if (face.families.empty()) {
            continue;
        }
        std::vector<std::string> local = namesFor(face, language);
        bool localised = !local.empty();
        std::vector<std::string> names = localised ? local : namesFor(face, "en");
        if (names.empty()) {
            // Neither the user's language nor English: the first name in any language serves.
            names.push_back(face.families.front().second);
        }
        // Slanted faces never become keys: a family registers through its upright faces.
        if (!face.upright) {
            continue;
        }
        // The key is the per-weight family name (fontconfig lists it last), as menus show it.
        const std::string& key = names.back();
        // Counted before the duplicate check, so numbers may have gaps: if the second of three
        // upright faces repeats a key, the families get orders 0 and 2.
        int order = orderCounter_++;
        if (fonts_.count(key)) {
            continue;
        }
        fonts_.emplace(key, std::make_unique<FontDefine>(key, order, !localised, face.weight));
        System::Log::info("Media::FontManager::registerFont", "register font [%s]%c", key, localised ? '*' : ' ');
    }
}

std::vector<FontFace> FontManager::systemFaces() {
    std::vector<FontFace> faces;
    FcPattern* pattern = FcPatternCreate();
    // fontconfig merges fonts that agree in all the listed properties. File and index are not read
    // below, but they keep separate faces separate.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SLANT, FC_WEIGHT, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FontFace face;
        FcChar8* name = nullptr;
        // The nth language belongs to the nth name; a name without one counts as English.
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
            FcChar8* language = nullptr;
            std::string lang = FcPatternGetString(font, FC_FAMILYLANG, n, &language) == FcResultMatch
                                   ? reinterpret_cast<const char*>(language)
                                   : "en";
            face.families.emplace_back(lang, reinterpret_cast<const char*>(name));
        }
        // The initial value stands if the font has no such property; the same goes for the weight
        // below.
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        face.upright = slant == FC_SLANT_ROMAN;
        double weight = FC_WEIGHT_REGULAR;
        FcPatternGetDouble(font, FC_WEIGHT, 0, &weight);
        // Converts from fontconfig's scale, where regular is 80 and bold 200, to 400 and 700.
        face.weight = static_cast<int>(FcWeightToOpenTypeDouble(weight));
        faces.push_back(std::move(face));
    }
    // fontconfig lists in no stable order; registration order decides which face wins a key.
    std::stable_sort(faces.begin(), faces.end(), [](const FontFace& a, const FontFace& b) {
        // With equal names the lighter face comes first and so wins the key: of 700 and 400, the
        // family is registered with 400.
        return std::tie(a.families, a.weight) < std::tie(b.families, b.weight);
    });
    if (set) {
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return faces;
}

std::string FontManager::userLanguage() {
    // The order of precedence POSIX gives for messages; the first variable that is set and not
    // empty decides.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            std::string text(value);
            // The system's own locale speaks English: its users read the families' English
            // names, which would otherwise leave every family hidden from the menus.
            if (text == "C" || text == "POSIX" || text.rfind("C.", 0) == 0) {
                return "en";
            }
            // Cuts territory, encoding and modifier: "ja_JP.UTF-8" becomes "ja". Without a
            // separator the whole text stays.
            return text.substr(0, text.find_first_of("_.@"));
        }
    }
    // An empty language matches no name, so registerFont then hides every family by default.
    return {};
}

// The define is held by pointer, so its address survives a rehash of the map.
const FontDefine* FontManager::find(std::string_view name) const {
    auto found = fonts_.find(std::string(name));
    return found == fonts_.end() ? nullptr : found->second.get();
}

// An unknown name gets the default family without checking that it is registered, at weight 600
// for bold or 400.
FontRequest FontManager::getFont(std::string_view name, bool bold, bool italic) const {
    const FontDefine* define = find(name);
    if (!define) {
        bool first = false;
        {
            std::lock_guard lock(missingMutex_);
            // True just for the first insertion of a name, so each missing name is logged once,
            // and outside the lock.
            first = missingLogged_.emplace(name).second;
        }
        if (first)
            System::Log::info("Media::FontManager::getFont", "font [%s] not found; using [%s]", std::string(name),
                              defaultFamily);
        return FontRequest{defaultFamily, bold ? 600 : 400, italic};
    }
    int weight = define->weight;
    if (bold) {
        // Bold is relative to the registered face: 400 becomes 600, while 900 would give 1100 and
        // is held at 999.
        weight = std::clamp(weight + 200, 1, 999);
    }
    return FontRequest{define->name, weight, italic};
}

// Builds a new list on each call, sorted because the map has no useful order. The pointers still
// belong to the manager.
std::vector<const FontDefine*> FontManager::getFontListByName() const {
    std::vector<const FontDefine*> list;
    for (const auto& [key, define] : fonts_) {
        list.push_back(define.get());
    }
    std::sort(list.begin(), list.end(),
              [](const FontDefine* a, const FontDefine* b) { return System::compareNatural(a->name, b->name) < 0; });
    return list;
}

std::vector<const FontDefine*> FontManager::getFontListByOrder() const {
    std::vector<const FontDefine*> list;
    for (const auto& [key, define] : fonts_) {
        list.push_back(define.get());
    }
    // Families with the same order value come out in no particular sequence among themselves.
    std::sort(list.begin(), list.end(), [](const FontDefine* a, const FontDefine* b) { return a->order < b->order; });
    return list;
}

} // namespace Media
