#pragma once
// Shortcut keys: every command that can be given a key is named in one table, in registration
// order. Key presses no focused object took become commands here; a command bound to a menu item
// shows its key in the item's text; the user's changes live in "%AppData%/keyboard.ini".
//
// Commands are stored under their source-text names, so the saved keys survive a language change;
// a saved translated name (files written while a language was active) is still accepted on reading.
#include "foundation/ini_file.h"
#include "foundation/service.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace Window {

// Key code: bits 0..11 a virtual-key number, plus these modifier bits; 0 means no key.
enum ShortcutModifier : int { ShortcutAlt = 0x1000, ShortcutShift = 0x2000, ShortcutControl = 0x4000 };

struct Shortcut {
    std::string name; // source text; the key of keyboard.ini
    int code = 0;
    int defaultCode = 0;
    std::function<void()> handler; // empty for a command bound to a menu item
    GtkWidget* menu = nullptr; // the menu that holds the bound item
    int menuItemId = 0;
    std::string translatedName; // the name as the menus show it; empty when the same

    // "Ctrl+", "Shift+", "Alt+" and the key's name; empty (with a WARN) for a key without a name.
    static std::string getCodeName(int code);
};

class ShortcutTable {
public:
    // What the table needs from the menus and the dispatcher; each may be empty.
    struct Seams {
        // Writes the key name after the tab of the item's text.
        std::function<void(GtkWidget* menu, int id, const std::string& keyName)> setItemText;
        // Runs the handler of a bar item by its id.
        std::function<void(int id)> runMenuCommand;
        // Ends a press or a drag in progress and puts the default cursor back.
        std::function<void()> cancelPress;
        // True while an edit records an undo step: no command may run then.
        std::function<bool()> recordingUndo;
    };

    // Adds the "KeyCode" names of the system document and reads keyboard.ini from %AppData%.
    ShortcutTable();
    // The same with an explicit file and "KeyCode" section (tests).
    ShortcutTable(const System::IniFile::SectionRef& keyCodes, std::string path);
    ShortcutTable(const ShortcutTable&) = delete;
    ShortcutTable& operator=(const ShortcutTable&) = delete;

    static ShortcutTable& acquire() { return System::Service<ShortcutTable>::acquire(); }
    static void release() { System::Service<ShortcutTable>::release(); }
    static bool exists() { return System::Service<ShortcutTable>::exists(); }
    static ShortcutTable& get() { return System::Service<ShortcutTable>::get(); }

    // Reads the saved codes again; the first occurrence of a name wins, a damaged section ends
    // the reading and keeps what was read before it.
    void loadShortcutFile();
    const std::unordered_map<std::string, int>& savedCodes() const { return savedCodes_; }

    // Adds a command (a saved code takes its key from any other command; a default never does).
    Shortcut& registerShortcut(const std::string& name, int defaultCode, std::function<void()> handler,
                               GtkWidget* menu = nullptr, int menuItemId = 0, const std::string& translatedName = {});
    Shortcut* findByCode(int code);
    // A key press: modifiers are the event's own (ShortcutModifier bits). True when a command ran.
    bool executeShortcut(unsigned key, unsigned modifiers);
    // The default code of the command the key with these modifiers runs, or 0.
    int getDefaultShortcutCode(unsigned key, unsigned modifiers);
    void removeShortcutIf(const std::function<bool(const Shortcut&)>& predicate);
    // Writes the commands whose code differs from the default, atomically. False (and an ERROR
    // line) when the file could not be written; the old file then stays.
    bool saveShortcutFile() const;

    const std::vector<Shortcut>& shortcuts() const { return shortcuts_; }
    std::vector<Shortcut>& shortcuts() { return shortcuts_; }
    const std::string& path() const { return path_; }

    Seams seams;

private:
    void addKeyCodeNames(const System::IniFile::SectionRef& keyCodes);

    std::vector<Shortcut> shortcuts_;
    std::unordered_map<std::string, int> savedCodes_;
    std::string path_;
};

// The built-in key names (78 entries, "" for 0) plus those added from "KeyCode"; by code & 0xFFF.
const std::unordered_map<int, std::string>& shortcutKeyNames();

} // namespace Window
