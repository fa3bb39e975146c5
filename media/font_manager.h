#pragma once
// The registry of the fonts the system offers, over fontconfig, and the fonts handed to Pango for
// drawing. Filled once; read without a lock afterwards from any thread.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

typedef struct _PangoFontDescription PangoFontDescription;

namespace Media {

// One face as fontconfig lists it: its family names with their languages (typographic name
// first, the legacy per-weight family name last), whether its slant is upright, its weight on the
// 1..999 scale.
struct FontFace {
    std::vector<std::pair<std::string, std::string>> families; // (language, name)
    bool upright = true;
    int weight = 400;
};

// A registered family. Its menu settings ("label", "order", "hide") persist in the section
// "Font.<name>"; the defaults apply until the settings service loads them.
class FontDefine {
public:
    FontDefine(std::string name, int defaultOrder, bool defaultHide, int weight)
        : name(std::move(name)), order(defaultOrder), hide(defaultHide), weight(weight) {}
    const std::string& getName() const { return name; }

    std::string name;
    std::string label;
    int order;
    bool hide;
    int weight; // of the registered (upright) face
};

// What to ask Pango for.
struct FontRequest {
    std::string family;
    int weight = 400;
    bool italic = false;
    // A new description; the caller frees it with pango_font_description_free.
    PangoFontDescription* createDescription() const;
};

class FontManager {
public:
    // The family of the interface's texts when the style names none.
    static constexpr const char* fallbackFamily = "Noto Sans CJK JP";
    // The family used for names that are not registered.
    std::string defaultFamily = fallbackFamily;

    // Registers the faces in order. `userLanguage` is the user's language ("ja"), empty when it
    // cannot be read.
    void registerFont(const std::vector<FontFace>& faces, std::string_view userLanguage);
    // The faces fontconfig knows, and the user's language from the locale environment ("en" for
    // the C and POSIX locales, empty when none is set).
    static std::vector<FontFace> systemFaces();
    static std::string userLanguage();

    FontRequest getFont(std::string_view name, bool bold, bool italic) const;
    const FontDefine* find(std::string_view name) const;
    std::vector<const FontDefine*> getFontListByName() const; // natural order of the names
    std::vector<const FontDefine*> getFontListByOrder() const; // by the "order" setting
    std::size_t size() const { return fonts_.size(); }

private:
    std::unordered_map<std::string, std::unique_ptr<FontDefine>> fonts_;
    int orderCounter_ = 0;
    // Names already reported missing: a text object asks on every frame, from any render thread.
    mutable std::mutex missingMutex_;
    mutable std::unordered_set<std::string> missingLogged_;
};

} // namespace Media
