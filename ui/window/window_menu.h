#pragma once
// Menus whose items carry their own handlers. An item gets a command id from its root menu's
// counter (40000 + the handlers the root already holds); the root keeps the handler under it, so
// the menu bar, a shortcut key or a pop-up menu can run it. Ids are never reused while the root
// lives: emptying the menus keeps the command table, so refilled items get new ids.
//
// GTK side: every item is a check item whose mark shows only when checked, so that any item may
// later be greyed, checked or radio-marked. The item keeps its text as "text\tkey"; the part
// before the tab is the label ("&" access keys become GTK mnemonics), the key is shown
// right-aligned. No GTK accelerators are installed: the shortcut table dispatches keys.
#include "foundation/service.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace Window {

using MenuHandler = std::function<void()>;

// An inserted item: the menu that holds it and its command id.
struct MenuItemRef {
    GtkWidget* menu = nullptr;
    int id = 0;
};

class RootMenu {
public:
    static constexpr int firstCommandId = 40000;

    explicit RootMenu(GtkWidget* menu) : menu_(menu) {}
    virtual ~RootMenu() = default;
    RootMenu(const RootMenu&) = delete;
    RootMenu& operator=(const RootMenu&) = delete;

    GtkWidget* menu() const { return menu_; }
    // Stores the handler under the next id and answers the id.
    int addCommand(MenuHandler handler);
    // Runs the handler stored under the id; false when there is none.
    bool runCommand(int id) const;
    std::size_t commandCount() const { return commands_.size(); }
    // An item of this root was chosen.
    virtual void activated(int id) { runCommand(id); }

protected:
    GtkWidget* menu_;
    std::unordered_map<int, MenuHandler> commands_;
};

class BaseMenu {
public:
    // A submenu appended to the parent shell with the translated caption.
    BaseMenu(RootMenu& root, GtkWidget* parentShell, const std::string& caption);
    // The root's own menu.
    explicit BaseMenu(RootMenu& root);
    // A submenu of another menu.
    BaseMenu(const BaseMenu& parent, const std::string& caption);
    virtual ~BaseMenu() = default;

    MenuItemRef insertItem(const std::string& text, MenuHandler handler);
    void insertSeparator();
    void setRadioItem(MenuItemRef item);
    // The position of the item whose submenu is the given one, or -1.
    int getSubMenuPosition(GtkWidget* submenu) const;
    // Gives the item of this menu that opens the submenu the radio look and the check (the folder
    // holding the current choice).
    void checkSubMenu(GtkWidget* submenu);

    RootMenu& root() const { return *root_; }
    GtkWidget* menu() const { return menu_; }
    // The item that opens this submenu in its parent (null for a root's own menu).
    GtkWidget* parentItem() const { return parentItem_; }

protected:
    RootMenu* root_;
    GtkWidget* menu_;
    GtkWidget* parentItem_ = nullptr;
};

// Items by their menu and id (searched through submenus too).
GtkWidget* findMenuItem(GtkWidget* menu, int id);
void enableMenuItem(MenuItemRef item, bool enabled);
void checkMenuItem(MenuItemRef item, bool checked);
bool isMenuItemEnabled(MenuItemRef item);
bool isMenuItemChecked(MenuItemRef item);
bool isMenuItemRadio(MenuItemRef item);
// The item that opens a submenu: greyed or not, its mark and its radio look.
void enableSubMenu(const BaseMenu& folder, bool enabled);
bool isSubMenuEnabled(const BaseMenu& folder);
bool isSubMenuChecked(const BaseMenu& folder);
bool isSubMenuRadio(const BaseMenu& folder);
// The item's text as kept: "text" or "text\tkey". Empty for an unknown item.
std::string menuItemText(MenuItemRef item);
// What GTK shows: the label with its mnemonics, and the key part.
std::string menuItemLabel(MenuItemRef item);
std::string menuItemKey(MenuItemRef item);
// The label widget that shows an item's text (not its key part), for reading a menu back; null for
// a separator or a folder's item.
GtkWidget* menuItemTextLabel(GtkWidget* item);
// "&" access keys as GTK mnemonics: "&x" → "_x", "&&" → "&", "_" → "__".
std::string toMnemonic(const std::string& text);

// A context menu with its own command table; built, shown and dropped within one handler.
class PopupMenu : public RootMenu, public BaseMenu {
public:
    PopupMenu();
    ~PopupMenu() override;
    using RootMenu::menu;

    // Shows the menu at the pointer until it closes; then the after-close function, then the
    // chosen item's handler (with the pop-up flag set), then the mouse service's held-key check.
    // Mouse input reaches no object meanwhile.
    void show(const std::function<void()>& afterClose = {});
    void activated(int id) override { chosen_ = id; }

    // Whether a pop-up menu is open or its chosen handler runs; where the last one opened.
    static bool popupActive() { return active_; }
    static int popupX() { return pointX_; }
    static int popupY() { return pointY_; }

    // Tests: called once the menu is shown and running its loop.
    static inline std::function<void(PopupMenu&)> onShown;

private:
    int chosen_ = 0;
    static inline bool active_ = false;
    static inline int pointX_ = 0;
    static inline int pointY_ = 0;
};

class WindowMenuManager;

// One top menu of the bar.
class WindowMenu : public BaseMenu {
public:
    WindowMenu(WindowMenuManager& bar, std::string caption, int index);

    const std::string& caption() const { return caption_; }
    int index() const { return index_; }
    // The caption again, translated (after a language change).
    void updateItemText();

    // The command name as the menus show it: translated caption ":" item text (before its key).
    static std::string getCommandName(MenuItemRef item, const std::string& caption);
    // The name the shortcut table keeps: the same from the source texts, whatever the language.
    static std::string getSourceCommandName(MenuItemRef item, const std::string& caption);
    // Makes the item a shortcut command (0: no default key).
    static void registerShortcut(MenuItemRef item, const std::string& caption, int defaultCode);
    void registerShortcut(MenuItemRef item, int defaultCode) { registerShortcut(item, caption_, defaultCode); }

    // The key name after a tab (none when empty).
    static void setItemText(GtkWidget* menu, int id, const std::string& keyName);
    // A new text before the old key part.
    static void replaceItemText(GtkWidget* menu, int id, const std::string& text);

    // Numbered entries made on demand in a submenu, over a block of reserved ids.
    class ItemList {
    public:
        using Provider = std::function<std::vector<std::string>()>;
        ItemList(const BaseMenu& submenu, int count, std::function<void(int)> select, Provider provider);

        // Rebuilds the entries ("&%d %s" when numbered); nothing once registered.
        void updateItemList(bool numbered);
        // Fixes the entries and makes each a shortcut command named after the top menu.
        void registerShortcuts(const WindowMenu& topMenu);
        int firstId() const { return firstId_; }
        int count() const { return count_; }
        bool registered() const { return registered_; }
        GtkWidget* menu() const { return menu_; }

    private:
        // The provider's entries, at most the reserved count.
        std::vector<std::string> entries();

        GtkWidget* menu_;
        RootMenu* root_;
        int firstId_;
        int count_;
        Provider provider_;
        bool registered_ = false;
    };

private:
    std::string caption_;
    int index_;
};

// The main window's menu bar with its five top menus, and what refreshes them as they open.
class WindowMenuManager : public RootMenu {
public:
    static constexpr const char* captions[5] = {"ファイル", "編集", "表示", "設定", "その他"};

    explicit WindowMenuManager(GtkWidget* menuBar);
    ~WindowMenuManager() override;

    static WindowMenuManager& acquire(GtkWidget* menuBar) {
        return System::Service<WindowMenuManager>::acquire(menuBar);
    }
    static void release() { System::Service<WindowMenuManager>::release(); }
    static bool exists() { return System::Service<WindowMenuManager>::exists(); }
    static WindowMenuManager& get() { return System::Service<WindowMenuManager>::get(); }

    WindowMenu& topMenu(int index) { return *menus_.at(static_cast<std::size_t>(index)); }

    void registerEnableState(MenuItemRef item, std::function<bool()> enabled);
    void registerCheckState(MenuItemRef item, std::function<bool()> checked);
    void registerTextState(MenuItemRef item, std::function<std::string()> text);
    WindowMenu::ItemList& addItemList(std::unique_ptr<WindowMenu::ItemList> list);

    // Runs the callbacks, then rebuilds the item lists (each time a top menu opens).
    void refreshMenus();
    // Empties the five top menus, the callback tables and the item lists; the ids stay taken.
    void clearMenus();

private:
    GtkWidget* window_ = nullptr;
    unsigned long keyHandler_ = 0;
    unsigned long barHandler_ = 0;
    bool barDestroyed_ = false;
    std::vector<std::unique_ptr<WindowMenu>> menus_;
    std::unordered_map<int, std::function<bool()>> enableTable_;
    std::unordered_map<int, std::function<bool()>> checkTable_;
    std::unordered_map<int, std::function<std::string()>> textTable_;
    std::vector<std::unique_ptr<WindowMenu::ItemList>> itemLists_;
};

} // namespace Window
