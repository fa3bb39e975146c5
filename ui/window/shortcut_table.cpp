/*
 * Maps key presses to commands through a list searched in registration order by an integer that
 * packs key number and modifier bits. Construction rebuilds the key names shared by the whole
 * process, then reads the saved codes; registration looks each new name up in them, so a later
 * reload does not change commands already listed. A saved code takes its key from earlier
 * commands, while a default code gives way to them. Saving writes the commands whose code departs
 * from the default.
 */
#include "ui/window/shortcut_table.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/log.h"
#include "foundation/setting_service.h"

#include <algorithm>
#include <charconv>
#include <glib.h>

namespace Window {

namespace {

std::unordered_map<int, std::string> builtInKeyNames() {
    // Number 0 has an empty name, so a code of modifiers alone is found without a warning: 0x4000
    // gives "Ctrl+".
    std::unordered_map<int, std::string> names{{0, ""}};
    for (int k = 0; k <= 9; ++k) names[0x30 + k] = std::string(1, static_cast<char>('0' + k));
    for (int k = 0; k < 26; ++k) names[0x41 + k] = std::string(1, static_cast<char>('A' + k));
    const std::pair<int, const char*> named[] = {{8, "BackSpace"},
                                                 {9, "Tab"},
                                                 {13, "Enter"},
                                                 {32, "Space"},
                                                 {45, "Insert"},
                                                 {46, "Delete"},
                                                 {36, "Home"},
                                                 {35, "End"},
                                                 {33, "PageUp"},
                                                 {34, "PageDown"},
                                                 {38, "↑"},
                                                 {40, "↓"},
                                                 {37, "←"},
                                                 {39, "→"},
                                                 {0x6F, "/ (NumPad)"},
                                                 {0x6A, "* (NumPad)"},
                                                 {0x6D, "- (NumPad)"},
                                                 {0x6B, "+ (NumPad)"},
                                                 {0x6E, ". (NumPad)"}};
    for (const auto& [code, name] : named) names[code] = name;
    for (int k = 0; k <= 9; ++k) names[0x60 + k] = System::format("%d (NumPad)", k);
    for (int k = 0; k < 12; ++k) names[0x70 + k] = System::format("F%d", k + 1);
    return names;
}

std::unordered_map<int, std::string>& keyNames() {
    static std::unordered_map<int, std::string> names = builtInKeyNames();
    return names;
}

} // namespace

const std::unordered_map<int, std::string>& shortcutKeyNames() { return keyNames(); }

// The low 12 bits pick the name and the modifier bits add the prefixes: 0x4053 becomes "Ctrl+S".
// An unknown key number gives empty text even when modifiers are set.
std::string Shortcut::getCodeName(int code) {
    if (code == 0) return {};
    const auto found = keyNames().find(code & 0xFFF);
    if (found == keyNames().end()) {
        System::Log::warn("Window::Shortcut::getCodeName", "invalid shortcut key code. %08x",
                          static_cast<unsigned>(code));
        return {};
    }
    std::string text;
    if (code & ShortcutControl) text += "Ctrl+";
    if (code & ShortcutShift) text += "Shift+";
    if (code & ShortcutAlt) text += "Alt+";
    return text + found->second;
}

// Without a setting service the section reference is empty and the built-in names stand alone.
ShortcutTable::ShortcutTable()
    : ShortcutTable(System::Service<Setting::SettingService>::exists()
                        ? Setting::SettingService::get().system.keyCode.get()
                        : System::IniFile::SectionRef(),
                    System::FileName::expandPath("%AppData%/keyboard.ini")) {}

ShortcutTable::ShortcutTable(const System::IniFile::SectionRef& keyCodes, std::string path) : path_(std::move(path)) {
    addKeyCodeNames(keyCodes);
    loadShortcutFile();
}

void ShortcutTable::addKeyCodeNames(const System::IniFile::SectionRef& keyCodes) {
    // Starting again from the built-in names drops what an earlier table added, since the map
    // outlives the tables.
    keyNames() = builtInKeyNames();
    for (const auto& [key, value] : keyCodes) {
        int code = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), code);
        // The whole key must be a decimal number: "65" passes, while "65x", an empty key or an
        // overflowing one is skipped.
        if (error != std::errc() || end != key.data() + key.size()) continue;
        if (value.text.empty() || !g_utf8_validate(value.text.data(), static_cast<gssize>(value.text.size()), nullptr))
            continue;
        // Modifier bits are masked off, so "4161" (0x1041) renames the same key as "65" (0x41).
        keyNames()[code & 0xFFF] = value.text;
    }
}

void ShortcutTable::loadShortcutFile() {
    savedCodes_.clear();
    System::IniFile file;
    file.loadFile(path_);
    try {
        // The sections must be numbered without a gap from 0: with 0, 1 and 3 present, reading
        // stops at 2 and section 3 is ignored.
        for (int n = 0;; ++n) {
            const auto section = file.getIndexedSection("shortcut", n);
            if (!section.exists()) break;
            std::string name = section.getValue("name").toString();
            const int code = section.getValue("code").toInt();
            savedCodes_.emplace(std::move(name), code);
        }
    } catch (const std::exception& e) {
        System::Log::warn("Window::ShortcutTable::loadShortcutFile", "%s", e.what());
    }
}

Shortcut& ShortcutTable::registerShortcut(const std::string& name, int defaultCode, std::function<void()> handler,
                                          GtkWidget* menu, int menuItemId, const std::string& translatedName) {
    Shortcut shortcut;
    shortcut.name = name;
    shortcut.defaultCode = defaultCode;
    shortcut.handler = std::move(handler);
    shortcut.menu = menu;
    shortcut.menuItemId = menuItemId;
    if (translatedName != name) shortcut.translatedName = translatedName;

    auto saved = savedCodes_.find(name);
    if (saved == savedCodes_.end() && !shortcut.translatedName.empty()) saved = savedCodes_.find(translatedName);
    if (saved != savedCodes_.end()) {
        shortcut.code = saved->second;
        // A saved 0 means the command has no key. Without this test it would match every other
        // keyless command and blank their item texts.
        if (saved->second != 0)
            for (Shortcut& other : shortcuts_)
                if (other.code == saved->second) {
                    other.code = 0;
                    if (other.menu && seams.setItemText) seams.setItemText(other.menu, other.menuItemId, {});
                }
    } else {
        // A default already in use leaves the new command without a key; the earlier command keeps
        // its own.
        shortcut.code = defaultCode != 0 && findByCode(defaultCode) ? 0 : defaultCode;
    }
    if (menu && seams.setItemText) seams.setItemText(menu, menuItemId, Shortcut::getCodeName(shortcut.code));
    shortcuts_.push_back(std::move(shortcut));
    // The reference points into a vector, so the next registration or removal can invalidate it.
    return shortcuts_.back();
}

Shortcut* ShortcutTable::findByCode(int code) {
    // Keyless commands are stored with code 0, so searching for 0 would return the first of them.
    if (code == 0) return nullptr;
    for (Shortcut& shortcut : shortcuts_)
        if (shortcut.code == code) return &shortcut;
    return nullptr;
}

bool ShortcutTable::executeShortcut(unsigned key, unsigned modifiers) {
    const int code = static_cast<int>(key) | static_cast<int>(modifiers & 0x7000);
    Shortcut* command = findByCode(code);
    if (!command) {
        // The second look-up ignores Ctrl and Shift but keeps Alt, so Alt+F5 never runs F5's command.
        if ((code & 0x1FFF) == 0) return false;
        // Ctrl+Shift+F5 (0x6074) is reduced to 0x0074 here and runs F5's command if the full code
        // had none.
        command = findByCode(code & 0x1FFF);
        if (!command) return false;
    }
    // The press is cancelled before the undo test, so it ends even when the command is then
    // refused.
    if (seams.cancelPress) seams.cancelPress();
    if (seams.recordingUndo && seams.recordingUndo()) return false;
    if (command->menu) {
        if (seams.runMenuCommand) seams.runMenuCommand(command->menuItemId);
    } else if (command->handler) {
        // A copy: the handler may register or remove commands.
        const auto handler = command->handler;
        handler();
    }
    return true;
}

// Matches the exact combination, without the second look-up of executeShortcut. If a command moved
// from F5 to F9, asking for F9 returns 0x74, the code of F5.
int ShortcutTable::getDefaultShortcutCode(unsigned key, unsigned modifiers) {
    const Shortcut* command = findByCode(static_cast<int>(key) | static_cast<int>(modifiers & 0x7000));
    return command ? command->defaultCode : 0;
}

// Later commands move up in the vector, so pointers and references to commands must not be kept
// across this call.
void ShortcutTable::removeShortcutIf(const std::function<bool(const Shortcut&)>& predicate) {
    std::erase_if(shortcuts_, predicate);
}

bool ShortcutTable::saveShortcutFile() const {
    try {
        System::IniFile::Save file(path_);
        int n = 0;
        for (const Shortcut& shortcut : shortcuts_) {
            if (shortcut.code == shortcut.defaultCode) continue;
            if (!System::IniFile::Save::canWriteValue("name", shortcut.name)) {
                System::Log::warn("Window::ShortcutTable::saveShortcutFile", "shortcut name not saved. %s",
                                  shortcut.name);
                continue;
            }
            // The number advances for written sections alone; skipped commands leave no gap, which
            // would end the reading in loadShortcutFile.
            file.writeSection(System::format("%s.%d", "shortcut", n++));
            file.writeValue("name", shortcut.name);
            file.writeValue("code", System::format("%d", shortcut.code));
        }
        // Closed inside the try block, so that an exception thrown here also turns into an error
        // line and a false result.
        file.close();
        return true;
    } catch (const std::exception& e) {
        System::Log::error("Window::ShortcutTable::saveShortcutFile", "%s", e.what());
        return false;
    }
}

} // namespace Window
