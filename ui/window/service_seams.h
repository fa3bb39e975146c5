#pragma once
// STAND-INS, to be replaced: the least the window and the program entry need of foundation
// services that are being built elsewhere right now (the setting service with the main ini and
// the style document, the translation service, the logger, the event service's start and exit
// lists, the exception box, the shared service template). Each piece goes as soon as the real
// service lands; nothing outside ui/window may include this file.
#include "ui/window/window_render_target.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Window::Seam {

// %AppData%: LUMORA2_DATA when set, else the folder "data" beside the program when it exists,
// else $XDG_DATA_HOME/lumora2 (~/.local/share/lumora2).
std::filesystem::path appDataFolder();
// %AppInstall%: the folder of the program.
std::filesystem::path appInstallFolder();

// An ini document: sections of "key=value" lines, the first value of a key winning.
class IniDocument {
public:
    // A missing file leaves the document as it is; `merge` keeps keys already read.
    void load(const std::filesystem::path& file, bool merge = false);
    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    void set(const std::string& section, const std::string& key, std::string value);
    bool hasSection(const std::string& section) const;
    // Writes every section ("\r\n" line ends) through a temporary file renamed over the old one.
    void save(const std::filesystem::path& file) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };
    Section* find(const std::string& section);
    const Section* find(const std::string& section) const;
    std::vector<Section> sections_;
};

// The setting service as far as the window goes: the main ini lumora2.ini (saved on release)
// and the style document style.conf (%AppData%, then %AppInstall%).
class Settings {
public:
    Settings();
    ~Settings();
    IniDocument& mainIni() { return mainIni_; }
    const IniDocument& style() const { return style_; }
    const IniDocument& system() const { return system_; }
    int styleInt(const std::string& section, const std::string& key, int fallback) const;
    std::string styleString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // The index-th colour of a comma-separated "rrggbb[aa]" list (past the end: the last);
    // colours the document lacks come from the program's own defaults.
    Colour styleColour(const std::string& key, int index = 0) const;

    static Settings* instance;

private:
    std::filesystem::path mainIniPath_;
    IniDocument mainIni_;
    IniDocument style_;
    IniDocument system_;
};

// Parses "rrggbb" or "rrggbbaa" (blanks around allowed).
std::optional<Colour> parseColour(std::string_view text);

// The translation service's "Message" table with no language loaded: the text itself.
std::string translateMessage(std::string_view text);

// The logger: lines go to standard error.
class Logger {
public:
    Logger();
    ~Logger();
};

// The event service's start (14) and exit (15) listener lists.
struct EventLists {
    std::vector<std::function<void()>> startListeners;
    std::vector<std::function<void()>> exitListeners;
    static EventLists* instance;
};

// The exception box: logs the text and shows it under "Lumora Pelvan2 [version] : Application
// Exception" through the installed message box.
void showException(std::string_view text);

} // namespace Window::Seam
