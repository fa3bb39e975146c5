#pragma once
// Translation of the interface's Japanese source texts through an optional language file
// "%Language%/<name>.lml2" (or, when the user has none of that name, the program's own in the
// "Language" folder beside it): an ini document whose sections "Effect", "Message", "Menu",
// "Dialog" and "Name" map source texts to translations. Without a language file, or without an
// entry, a text stays as it is. The main ini section "Translate" holds "Language": the file's base
// name, "*" for an automatic choice on the first run, or empty for the source texts.
#include "foundation/config.h"
#include "foundation/main_ini.h"
#include "foundation/service.h"

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Translate {

enum class Table { Effect, Message, Menu, Dialog, Name };
inline constexpr std::size_t tableCount = 5;
// The section of the language file that fills the table.
const char* tableName(Table table);

class TranslateService {
public:
    // Loads "Translate" from the main ini (taking a reference to it), then the language file.
    TranslateService();
    // Writes "Translate" back into the main ini.
    ~TranslateService();
    TranslateService(const TranslateService&) = delete;
    TranslateService& operator=(const TranslateService&) = delete;

    // (Re)fills the tables from the "Language" setting; never fails (a broken or missing file
    // leaves the source texts).
    void loadLanguageFile();
    // The translation of the text in that table when a language is active and the table has it;
    // otherwise the text itself.
    const std::string& lookup(Table table, const std::string& text) const;

    // "Default", then the base names of the "*.lml2" files in %Language% and in the program's own
    // language folder, sorted by name, each name once.
    static std::vector<std::string> getLanguageFileList();
    // Copies a language file chosen by the user into %Language% (replacing one of the same name),
    // makes it the language, applies it and tells the user.
    void registerLanguageFile(const std::string& path);
    // Reloads the tables and lets the user interface take the new texts.
    void applyLanguage();

    // The language setting ("Language" of "Translate").
    const std::string& language() const { return language_; }
    void setLanguage(std::string language) { language_ = std::move(language); }

    // Called by applyLanguage() after the tables were reloaded, in registration order: the window
    // rebuilds its menus, the edit service announces every kind of change so that panels redraw.
    void addLanguageListener(std::function<void()> listener);
    // Stops playback before the box that registerLanguageFile() shows (set by the movie player).
    void setPlaybackStopper(std::function<void()> stopper);
    bool hasPlaybackStopper() const { return static_cast<bool>(playbackStopper_); }

    // The process-wide service.
    static TranslateService& acquire() { return System::Service<TranslateService>::acquire(); }
    static void release() { System::Service<TranslateService>::release(); }
    static TranslateService& get() { return System::Service<TranslateService>::get(); }

private:
    std::array<std::unordered_map<std::string, std::string>, tableCount> tables_;
    std::vector<std::function<void()>> languageListeners_;
    std::function<void()> playbackStopper_;
    std::string language_ = "*";
    Setting::MainIniReference mainIni_;
    System::Config config_{"Translate"}; // declared last: saves while the main ini is still held
};

// The language of the user's messages as the locale names it: LC_ALL, else LC_MESSAGES, else LANG
// (the first one set and not empty), up to its territory, codeset or modifier ("ja" for
// "ja_JP.UTF-8"). Empty when none is set and for the C and POSIX locales, which name no language.
std::string userInterfaceLanguage();

// True while a language file is loaded.
bool isTranslationActive();
// The translation through the service when it exists, else the text itself.
std::string translate(Table table, const std::string& text);
// The translation of a menu text.
std::string translateString(const std::string& text);

} // namespace Translate
