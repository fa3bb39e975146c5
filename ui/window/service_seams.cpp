/*
 * Supplies the window code with its folders, settings, colours, logging and exception dialog.
 * Settings finds the data and install folders, loads the configuration and style files through
 * IniDocument, and writes the main ini back when it is destroyed. Style lookups go through the
 * loaded style document and fall back to the caller's value or, for colours, to the built-in
 * table. Logger directs the log to stderr for as long as it lives, and showException logs a text
 * before showing it.
 */
#include "ui/window/service_seams.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/message_box.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace Window::Seam {
namespace {

// Text of nothing but blanks gives an empty string; after that check the search from the end is
// certain to find something.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The program's own colours for the keys the window draws with.
const std::map<std::string, std::string>& defaultColours() {
    // Built on first use. A value may list several colours separated by commas, which styleColour
    // picks from by index.
    static const std::map<std::string, std::string> colours = {
        {"Background", "202020"},       {"WindowBorder", "4a4a4a"}, {"WindowSeparator", "2c2c2c"},
        {"BorderFocus", "5fa0ff"},      {"Footer", "1f3b57"},       {"FooterProgress", "16304a,2f6fb0"},
        {"Text", "e6e6e6"},
    };
    return colours;
}

} // namespace

std::filesystem::path appInstallFolder() {
    std::error_code error;
    // On Linux this link names the running executable. The error_code form does not throw for a
    // failed read, and the current folder is used instead.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : exe.parent_path();
}

// The first match wins: the environment variable, a data folder beside the program, XDG_DATA_HOME,
// then the home folder. The folder is not created here; saving does that.
std::filesystem::path appDataFolder() {
    if (const char* data = std::getenv("LUMORA2_DATA"); data && *data) return data;
    std::error_code error;
    auto portable = appInstallFolder() / "data";
    if (std::filesystem::is_directory(portable, error)) return portable;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "lumora2";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local/share/lumora2";
}

// With merge, values already present win and the file only adds what is missing.
void IniDocument::load(const std::filesystem::path& file, bool merge) {
    std::ifstream in(file, std::ios::binary);
    // Returns before the clearing, so a file that cannot be opened leaves the current contents
    // alone.
    if (!in) return;
    if (!merge) sections_.clear();
    std::string line;
    Section* current = nullptr;
    while (std::getline(in, line)) {
        // getline removes the line feed only, so the carriage return that save writes has to go
        // here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const auto close = line.find(']');
            if (close == std::string::npos) continue;
            const std::string name = line.substr(1, close - 1);
            // A section that appears twice is continued, not added again.
            current = find(name);
            if (!current) {
                sections_.push_back({name, {}});
                // Adding may move the sections in memory, so the pointer is taken afresh from the
                // end.
                current = &sections_.back();
            }
            continue;
        }
        const auto equals = line.find('=');
        if (!current || equals == std::string::npos) continue;
        // Splits at the first equals sign, so a value may contain more of them. Blanks are kept:
        // "a = b" has the key "a " with a trailing blank.
        std::string key = line.substr(0, equals);
        bool present = false;
        for (const auto& [k, v] : current->values) present = present || k == key;
        // The first value of a key wins, also for a repeat within one file.
        if (!present) current->values.emplace_back(std::move(key), line.substr(equals + 1));
    }
}

// Matches the exact name. The pointer is good only until a section is added.
IniDocument::Section* IniDocument::find(const std::string& section) {
    for (auto& s : sections_)
        if (s.name == section) return &s;
    return nullptr;
}

const IniDocument::Section* IniDocument::find(const std::string& section) const {
    for (const auto& s : sections_)
        if (s.name == section) return &s;
    return nullptr;
}

// nullopt means the section or key is missing; an empty value comes back as an empty string.
std::optional<std::string> IniDocument::get(const std::string& section, const std::string& key) const {
    if (const Section* s = find(section))
        for (const auto& [k, v] : s->values)
            if (k == key) return v;
    return std::nullopt;
}

bool IniDocument::hasSection(const std::string& section) const {
    return find(section) != nullptr;
}

void IniDocument::set(const std::string& section, const std::string& key, std::string value) {
    Section* s = find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    // Replaces in place to keep the order of the keys; a new key goes to the end.
    for (auto& [k, v] : s->values) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    s->values.emplace_back(key, std::move(value));
}

// Writes sections and values in their stored order. Comment lines and blank lines are not kept by
// load, so they do not come back.
void IniDocument::save(const std::filesystem::path& file) const {
    std::string text;
    for (const auto& s : sections_) {
        text += "[" + s.name + "]\r\n";
        for (const auto& [k, v] : s.values) text += k + "=" + v + "\r\n";
    }
    std::error_code error;
    // An error here is not examined, as it shows up when the temporary file cannot be written.
    std::filesystem::create_directories(file.parent_path(), error);
    // Sits beside the target, so the rename stays within one folder and the old file remains until
    // the new one is complete.
    const auto temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Pushes the buffered text out so that the check below also sees a late write error. The
        // block then closes the file before the rename.
        out.flush();
        if (!out) throw System::buildMessageException("System::IniFile::saveFile", "failed to write file.", temporary);
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0)
        throw System::buildLastErrorException("rename", "System::IniFile::saveFile");
    System::Log::verbose("System::IniFile", "saveFile : %s", file.string());
}

Settings* Settings::instance = nullptr;

Settings::Settings() {
    const auto data = appDataFolder();
    const auto install = appInstallFolder();
    // The data folder is loaded first and the install folder merged in, so the user's values
    // override those shipped with the program.
    system_.load(data / "system.conf");
    system_.load(install / "system.conf", true);
    style_.load(data / "style.conf");
    style_.load(install / "style.conf", true);
    mainIniPath_ = data / "lumora2.ini";
    mainIni_.load(mainIniPath_);
}

Settings::~Settings() {
    try {
        // An exception leaving a destructor would end the program at once, so it is caught here.
        mainIni_.save(mainIniPath_);
    } catch (const std::exception&) {
        // The builder has logged it; the program is ending anyway.
    }
}

int Settings::styleInt(const std::string& section, const std::string& key, int fallback) const {
    const auto value = style_.get(section, key);
    if (!value) return fallback;
    const std::string text = trim(*value);
    int result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    // Takes leading digits, so "12px" gives 12; text without a number or beyond the range of int
    // gives the fallback.
    return error == std::errc() && end != text.data() ? result : fallback;
}

std::string Settings::styleString(const std::string& section, const std::string& key, const std::string& fallback) const {
    const auto value = style_.get(section, key);
    // An empty value counts as missing; other values are returned untrimmed.
    return value && !value->empty() ? *value : fallback;
}

std::optional<Colour> parseColour(std::string_view text) {
    const std::string t = trim(text);
    if (t.size() != 6 && t.size() != 8) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value, 16);
    // The whole text must be hexadecimal, so a leading # or 0x is refused.
    if (error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    // Six digits get full alpha: 5fa0ff becomes 5fa0ffff, a red of 95 / 255, about 0.37, and an
    // alpha of 1.
    if (t.size() == 6) value = (value << 8) | 0xFF;
    return Colour{((value >> 24) & 0xFF) / 255.0, ((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                  (value & 0xFF) / 255.0};
}

Colour Settings::styleColour(const std::string& key, int index) const {
    auto value = style_.get("Color", key);
    // A blank value falls back to the built-in colour; a key unknown there too raises.
    if (!value || trim(*value).empty()) {
        const auto found = defaultColours().find(key);
        if (found == defaultColours().end())
            throw System::buildMessageException("Resource::ColorBrush::create", "ini file parameter invalid format(RGB) or undefined.", key);
        value = found->second;
    }
    std::vector<std::string> parts;
    std::stringstream stream(*value);
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
    if (parts.empty()) parts.push_back(*value);
    // The index is held inside the list: for "16304a,2f6fb0" both 1 and 5 give the second colour,
    // and a single colour serves whatever index is asked for.
    const auto& chosen = parts[std::min<std::size_t>(static_cast<std::size_t>(std::max(0, index)), parts.size() - 1)];
    const auto colour = parseColour(chosen);
    if (!colour)
        throw System::buildMessageException("Resource::ColorBrush::create", "ini file parameter invalid format(RGB) or undefined.", key);
    return *colour;
}

// Returns the text unchanged.
std::string translateMessage(std::string_view text) {
    return std::string(text);
}

Logger::Logger() {
    // The lambda captures nothing, so the sink does not depend on this object; the destructor
    // still removes it.
    System::Log::setSink([](const System::Log::Type& type, const std::string& source, const std::string& text) {
        const std::string line = System::Log::formatLine(type, source, text);
        std::fwrite(line.data(), 1, line.size(), stderr);
    });
}

Logger::~Logger() {
    System::Log::setSink({});
}

EventLists* EventLists::instance = nullptr;

void showException(std::string_view text) {
    // Logged first, so the text is on record even if the dialog fails. It is passed as an
    // argument, so percent signs in it are not read as formats.
    System::Log::error("Dialog::showException", "show exception dialog.\n%s", std::string(text));
    System::MessageBox::Request request;
    request.text = std::string(text);
    request.caption = "Lumora Pelvan2 [0.1.0] : Application Exception";
    request.icon = System::MessageBox::Icon::Error;
    System::MessageBox::current().show(request);
}

} // namespace Window::Seam
