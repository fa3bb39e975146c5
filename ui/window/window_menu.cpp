/*
 * Builds GTK menus from text and handler pairs and routes a click back to the handler through a
 * numeric id. Inserting an item stores the handler in the root's command table, then makes a
 * widget that carries the id and its texts; activation hands the id to the root, which for the bar
 * runs the handler at once and for a pop-up keeps it until the nested loop has ended. When a top
 * menu shows, the manager runs its state callbacks and refills the on-demand lists. Later calls
 * find an item by searching the menu tree for its id, so an id whose item is gone is ignored.
 */
#include "ui/window/window_menu.h"

#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "foundation/translate_service.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

namespace Window {

namespace {

// Names under which widgets carry data: the first holds an ItemData the item owns, the other two
// are flags where any non-null pointer means set.
constexpr const char* itemDataKey = "lumora-menu-item";
constexpr const char* folderMarkKey = "lumora-folder-mark";
constexpr const char* evenRowsKey = "lumora-even-rows";

// What an item carries besides its widget.
struct ItemData {
    int id = 0;
    // Not owned; the root must outlive its items, since activation calls into it.
    RootMenu* root = nullptr;
    std::string text; // "text" or "text\tkey", translated
    std::string source; // the source text before the key part
    // The wanted state. GTK's own active flag is brought into line with it by setMark.
    bool checked = false;
    bool settingMark = false; // GTK activates the item when its mark is set
    GtkWidget* item = nullptr;
    GtkWidget* label = nullptr;
    GtkWidget* key = nullptr; // made with the first key text: most items never show one
};

// Null for separators and folder items, which carry no such data, so callers walking a menu must
// test the answer.
ItemData* itemData(GtkWidget* item) { return static_cast<ItemData*>(g_object_get_data(G_OBJECT(item), itemDataKey)); }

std::string translateMenu(const std::string& text) { return Translate::translate(Translate::Table::Menu, text); }

// Without a tab, find answers npos and the whole text comes back: "Open\tCtrl+O" and "Open" both
// give "Open".
std::string beforeTab(const std::string& text) { return text.substr(0, text.find('\t')); }

// Check marks show only on checked items, whatever the theme draws for an unchecked one.
void installMarkStyle() {
    static bool installed = false;
    // Without a screen the flag stays unset, so the next appended item tries again.
    if (installed || !gdk_screen_get_default()) return;
    installed = true;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider,
                                    "menuitem check:not(:checked), menuitem radio:not(:checked) {"
                                    " -gtk-icon-source: none; background-image: none; border-color: transparent;"
                                    " box-shadow: none; background-color: transparent; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider; this drops ours.
    g_object_unref(provider);
}

// Puts the key label beside the item's text: the label moves into a box with it.
void addKeyLabel(ItemData& data) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
    // Removing the label drops the item's reference, which would free the label before the box
    // takes it; this one keeps it alive in between.
    g_object_ref(data.label);
    gtk_container_remove(GTK_CONTAINER(data.item), data.label);
    gtk_box_pack_start(GTK_BOX(box), data.label, TRUE, TRUE, 0);
    g_object_unref(data.label);
    data.key = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(data.key), 1.0f);
    gtk_style_context_add_class(gtk_widget_get_style_context(data.key), "accelerator");
    gtk_box_pack_end(GTK_BOX(box), data.key, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(data.item), box);
    // The item may be on screen already, and new widgets start hidden.
    gtk_widget_show_all(box);
}

// Latin letters lay out in a font with a shorter line than the Japanese fallback font, so a label
// of Latin text only (a name from a script file, a font name) would make its row lower than its
// Japanese neighbours. Every menu label is as high as a line holding both, in its own font; the
// measure is kept per font.
void keepLineHeight(GtkWidget* label) {
    static std::string measuredFont;
    static int measuredHeight = 0;
    PangoContext* context = gtk_widget_get_pango_context(label);
    char* font = pango_font_description_to_string(pango_context_get_font_description(context));
    // The resolution is part of the key because the same font description gives another pixel
    // height at another resolution.
    const std::string key = std::string(font) + "@" + std::to_string(pango_cairo_context_get_resolution(context));
    g_free(font);
    if (key != measuredFont) {
        PangoLayout* layout = pango_layout_new(context);
        // Latin letters, a kana and a kanji; a measure, never shown.
        pango_layout_set_text(layout, "Ag\u3042\u6f22", -1);
        pango_layout_get_pixel_size(layout, nullptr, &measuredHeight);
        g_object_unref(layout);
        measuredFont = key;
    }
    // A width of -1 keeps the natural width; the height is a minimum, so a taller label still
    // fits.
    gtk_widget_set_size_request(label, -1, measuredHeight);
}

// The rows' labels take their height when their menu shows, once they have their style: not while
// a menu of many items is built, most of whose folders are never opened.
void evenRowsWhenShown(GtkWidget* menu) {
    // The flag keeps a second call from connecting a second handler, and anything but a GtkMenu,
    // such as a menu bar, is left alone.
    if (!GTK_IS_MENU(menu) || g_object_get_data(G_OBJECT(menu), evenRowsKey)) return;
    g_object_set_data(G_OBJECT(menu), evenRowsKey, GINT_TO_POINTER(1));
    g_signal_connect(menu, "show", G_CALLBACK(+[](GtkWidget* shown, gpointer) {
                         GList* children = gtk_container_get_children(GTK_CONTAINER(shown));
                         for (GList* child = children; child; child = child->next) {
                             GtkWidget* item = GTK_WIDGET(child->data);
                             const ItemData* data = itemData(item);
                             // An item with a key has a box as its child, so its label must come
                             // from the data. A folder's child is the label itself, and a
                             // separator has none.
                             GtkWidget* label = data ? data->label : gtk_bin_get_child(GTK_BIN(item));
                             if (label && GTK_IS_LABEL(label)) keepLineHeight(label);
                         }
                         g_list_free(children);
                     }),
                     nullptr);
}

// Splits the kept text at the first tab. "&Open\tCtrl+O" sets the label to "_Open" and the key to
// "Ctrl+O"; only the first part is read for mnemonics.
void showText(ItemData& data) {
    const auto tab = data.text.find('\t');
    gtk_label_set_text_with_mnemonic(GTK_LABEL(data.label), toMnemonic(data.text.substr(0, tab)).c_str());
    if (tab == std::string::npos) {
        // A key label once made stays, emptied, and is used again when a key returns.
        if (data.key) gtk_label_set_text(GTK_LABEL(data.key), "");
        return;
    }
    if (!data.key) addKeyLabel(data);
    gtk_label_set_text(GTK_LABEL(data.key), data.text.substr(tab + 1).c_str());
}

// Brings GTK's flag to data.checked. Setting it emits "activate", which would run the item's
// command, so settingMark tells onActivate to ignore that emission.
void setMark(GtkWidget* widget, ItemData& data) {
    if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) == data.checked) return;
    data.settingMark = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), data.checked);
    data.settingMark = false;
}

// GTK has toggled the item before this handler runs. With checked false, a click turns the flag
// on; setMark sees the difference and turns it off again, and the nested "activate" stops at
// settingMark. The command then decides through checkMenuItem whether the mark changes.
void onActivate(GtkMenuItem* widget, gpointer) {
    ItemData* data = itemData(GTK_WIDGET(widget));
    if (!data || data->settingMark) return;
    // GTK flips the mark on activation; marks follow the check callbacks only.
    setMark(GTK_WIDGET(widget), *data);
    // Virtual: the bar runs the command here, a pop-up just notes the id. Nothing reads data after
    // the call, as a command may empty the menu that holds this item.
    data->root->activated(data->id);
}

// An item of the root under the id, appended to the menu.
GtkWidget* appendItem(GtkWidget* menu, RootMenu& root, int id, const std::string& text, const std::string& source) {
    installMarkStyle();
    GtkWidget* item = gtk_check_menu_item_new();
    // The braces fill the first four fields in declaration order, so moving those fields in
    // ItemData changes what lands where.
    auto* data = new ItemData{id, &root, text, source};
    // Ties the data's life to the widget: it is deleted with the item, so pointers from itemData
    // must not be kept across a rebuild.
    g_object_set_data_full(G_OBJECT(item), itemDataKey, data, [](gpointer p) { delete static_cast<ItemData*>(p); });
    data->item = item;
    data->label = gtk_label_new(nullptr);
    gtk_label_set_use_underline(GTK_LABEL(data->label), TRUE);
    // Without this the underlined letter would have no widget to activate.
    gtk_label_set_mnemonic_widget(GTK_LABEL(data->label), item);
    gtk_label_set_xalign(GTK_LABEL(data->label), 0.0f);
    gtk_container_add(GTK_CONTAINER(item), data->label);
    showText(*data);
    g_signal_connect(item, "activate", G_CALLBACK(onActivate), nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show_all(item);
    return item;
}

void removeAllItems(GtkWidget* menu) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    // The child list is a copy, so destroying items while walking it is fine. A folder's submenu
    // is destroyed with its item.
    for (GList* child = children; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(children);
}

// Pops the menu up at the pointer. GTK places and grabs by the input event being handled; outside
// one (a timer, an idle call) there is none, so a release of the pointer on the root window stands in.
void popUpAtPointer(GtkMenu* menu) {
    // The answer is a copy that must be freed on both paths, also when it has no window to place
    // the menu by.
    GdkEvent* current = gtk_get_current_event();
    if (current && gdk_event_get_window(current)) {
        gtk_menu_popup_at_pointer(menu, current);
        gdk_event_free(current);
        return;
    }
    if (current) gdk_event_free(current);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(menu));
    GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
    // The event owns this reference, hence the extra ref on a window that GDK keeps for itself.
    event->button.window =
        GDK_WINDOW(g_object_ref(gdk_screen_get_root_window(gdk_display_get_default_screen(display))));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = 3;
    // GTK reads the pointer's position through the event's device, so the made-up event needs one.
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_menu_popup_at_pointer(menu, event);
    gdk_event_free(event); // drops the window's reference
}

ItemData* findData(MenuItemRef item) {
    GtkWidget* widget = item.menu ? findMenuItem(item.menu, item.id) : nullptr;
    return widget ? itemData(widget) : nullptr;
}

} // namespace

// Works byte by byte, which is sound in UTF-8 because '&' and '_' cannot occur inside a longer
// character. "&Save_As && Exit" becomes "_Save__As & Exit". An '&' at the very end has nothing to
// mark and stays as it is.
std::string toMnemonic(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += "__";
        } else if (c == '&' && i + 1 < text.size()) {
            out += text[i + 1] == '&' ? "&" : "_";
            // Skips the second '&' of a pair, which would otherwise start an access key of its
            // own.
            if (text[i + 1] == '&') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// The id comes from the table's size: the first is 40000, the third 40002. Handlers must therefore
// not be erased, or the size would yield an id still in use and emplace would keep the old handler
// and drop the new one.
int RootMenu::addCommand(MenuHandler handler) {
    const int id = firstCommandId + static_cast<int>(commands_.size());
    commands_.emplace(id, std::move(handler));
    return id;
}

// An empty handler counts as missing. True means the handler was called and returned; an exception
// from it passes through.
bool RootMenu::runCommand(int id) const {
    const auto found = commands_.find(id);
    if (found == commands_.end() || !found->second) return false;
    const MenuHandler handler = found->second; // the handler may add commands
    handler();
    return true;
}

BaseMenu::BaseMenu(RootMenu& root, GtkWidget* parentShell, const std::string& caption)
    : root_(&root), menu_(gtk_menu_new()) {
    evenRowsWhenShown(menu_);
    const std::string label = toMnemonic(translateMenu(caption));
    if (GTK_IS_MENU_BAR(parentShell)) {
        parentItem_ = gtk_menu_item_new_with_mnemonic(label.c_str());
    } else {
        // A check item, so that the folder holding a menu's current choice can carry the mark too;
        // the mark follows checkSubMenu only, never a click.
        parentItem_ = gtk_check_menu_item_new_with_mnemonic(label.c_str());
        // A click toggles the folder's item, and this sets it back to its mark. On an unmarked
        // folder, active becomes true, differs from the mark and is set to false; that emits
        // "toggled" again, but now both agree and the recursion ends.
        g_signal_connect(parentItem_, "toggled", G_CALLBACK(+[](GtkCheckMenuItem* item, gpointer) {
                             const bool marked = g_object_get_data(G_OBJECT(item), folderMarkKey) != nullptr;
                             if (gtk_check_menu_item_get_active(item) != marked)
                                 gtk_check_menu_item_set_active(item, marked);
                         }),
                         nullptr);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(parentItem_), menu_);
    gtk_menu_shell_append(GTK_MENU_SHELL(parentShell), parentItem_);
    gtk_widget_show(parentItem_);
}

// Reads the menu from the root, so the root part must be constructed first; PopupMenu ensures this
// by naming RootMenu as its first base.
BaseMenu::BaseMenu(RootMenu& root) : root_(&root), menu_(root.menu()) { evenRowsWhenShown(menu_); }

BaseMenu::BaseMenu(const BaseMenu& parent, const std::string& caption)
    : BaseMenu(parent.root(), parent.menu(), caption) {}

MenuItemRef BaseMenu::insertItem(const std::string& text, MenuHandler handler) {
    const int id = root_->addCommand(std::move(handler));
    // The text is translated whole, key part included, while the source keeps the untranslated
    // part before the tab, which shortcut names are built from.
    appendItem(menu_, *root_, id, translateMenu(text), beforeTab(text));
    return {menu_, id};
}

void BaseMenu::insertSeparator() {
    GtkWidget* separator = gtk_separator_menu_item_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), separator);
    gtk_widget_show(separator);
}

// Changes the look alone. Items are not grouped: checking one does not uncheck its neighbours, so
// the caller has to do that.
void BaseMenu::setRadioItem(MenuItemRef item) {
    if (GtkWidget* widget = findMenuItem(item.menu, item.id))
        gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(widget), TRUE);
}

void BaseMenu::checkSubMenu(GtkWidget* submenu) {
    const int position = getSubMenuPosition(submenu);
    if (position < 0) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu_));
    auto* item = static_cast<GtkWidget*>(g_list_nth_data(children, static_cast<unsigned>(position)));
    g_list_free(children);
    // The top items of a bar are plain items and cannot carry a mark.
    if (!GTK_IS_CHECK_MENU_ITEM(item)) return;
    // The mark must be set before the item is made active, or the "toggled" handler would find no
    // mark and switch it straight back.
    g_object_set_data(G_OBJECT(item), folderMarkKey, GINT_TO_POINTER(1));
    gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item), TRUE);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
}

void enableSubMenu(const BaseMenu& folder, bool enabled) {
    if (GtkWidget* item = folder.parentItem()) gtk_widget_set_sensitive(item, enabled);
}

bool isSubMenuEnabled(const BaseMenu& folder) {
    GtkWidget* item = folder.parentItem();
    return item && gtk_widget_get_sensitive(item);
}

bool isSubMenuChecked(const BaseMenu& folder) {
    GtkWidget* item = folder.parentItem();
    return item && GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
}

bool isSubMenuRadio(const BaseMenu& folder) {
    GtkWidget* item = folder.parentItem();
    return item && GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(item));
}

bool isMenuItemRadio(MenuItemRef item) {
    GtkWidget* widget = item.menu ? findMenuItem(item.menu, item.id) : nullptr;
    return widget && gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(widget));
}

// Counts all children, separators included, so the result fits g_list_nth_data on the same child
// list: an item, a separator and then the folder give 2. Deeper submenus are not searched.
int BaseMenu::getSubMenuPosition(GtkWidget* submenu) const {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu_));
    int position = -1;
    int index = 0;
    for (GList* child = children; child; child = child->next, ++index) {
        if (GTK_IS_MENU_ITEM(child->data) && gtk_menu_item_get_submenu(GTK_MENU_ITEM(child->data)) == submenu) {
            position = index;
            break;
        }
    }
    g_list_free(children);
    return position;
}

// Depth-first search. An item without a submenu passes null to the recursive call, which ends at
// the first test. Because the search descends, a reference naming the bar finds an item in any of
// its submenus; refreshMenus relies on that.
GtkWidget* findMenuItem(GtkWidget* menu, int id) {
    if (!menu || !GTK_IS_CONTAINER(menu)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next) {
        GtkWidget* widget = GTK_WIDGET(child->data);
        if (const ItemData* data = itemData(widget); data && data->id == id)
            found = widget;
        else if (GTK_IS_MENU_ITEM(widget))
            found = findMenuItem(gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)), id);
    }
    g_list_free(children);
    return found;
}

void enableMenuItem(MenuItemRef item, bool enabled) {
    if (GtkWidget* widget = findMenuItem(item.menu, item.id)) gtk_widget_set_sensitive(widget, enabled);
}

void checkMenuItem(MenuItemRef item, bool checked) {
    GtkWidget* widget = findMenuItem(item.menu, item.id);
    if (!widget) return;
    // Stored first, because setMark takes the wanted state from the data.
    itemData(widget)->checked = checked;
    setMark(widget, *itemData(widget));
}

bool isMenuItemEnabled(MenuItemRef item) {
    GtkWidget* widget = findMenuItem(item.menu, item.id);
    return widget && gtk_widget_get_sensitive(widget);
}

bool isMenuItemChecked(MenuItemRef item) {
    const ItemData* data = findData(item);
    return data && data->checked;
}

std::string menuItemText(MenuItemRef item) {
    const ItemData* data = findData(item);
    return data ? data->text : std::string();
}

std::string menuItemLabel(MenuItemRef item) {
    const ItemData* data = findData(item);
    // Gives the label with its mnemonic underscores, "_Open" rather than "Open".
    return data ? gtk_label_get_label(GTK_LABEL(data->label)) : std::string();
}

GtkWidget* menuItemTextLabel(GtkWidget* item) {
    const ItemData* data = itemData(item);
    return data ? data->label : nullptr;
}

std::string menuItemKey(MenuItemRef item) {
    const ItemData* data = findData(item);
    return data && data->key ? gtk_label_get_text(GTK_LABEL(data->key)) : std::string();
}

// A new menu's reference is floating; sinking it makes this object the owner. Both bases point at
// the same widget.
PopupMenu::PopupMenu()
    : RootMenu(GTK_WIDGET(g_object_ref_sink(gtk_menu_new()))), BaseMenu(static_cast<RootMenu&>(*this)) {}

PopupMenu::~PopupMenu() {
    // Destroying takes the items down while our reference still keeps the menu object valid; the
    // unref then lets it go. RootMenu must still exist here, as the items point to it.
    gtk_widget_destroy(RootMenu::menu_);
    g_object_unref(RootMenu::menu_);
}

// Blocks in a nested main loop until the menu closes. GTK closes the menu before it activates the
// chosen item, but both happen in one event dispatch, and the loop returns after that dispatch, so
// chosen_ is set by the time it is tested below.
void PopupMenu::show(const std::function<void()>& afterClose) {
    GtkMenu* menu = GTK_MENU(RootMenu::menu_);
    if (GdkDisplay* display = gdk_display_get_default()) {
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        gdk_device_get_position(pointer, nullptr, &pointX_, &pointY_);
    }
    if (!gtk_menu_get_attach_widget(menu) && WindowService::exists())
        gtk_menu_attach_to_widget(menu, WindowService::get().drawingArea(), nullptr);
    // Ids start at 40000, so 0 can stand for nothing chosen.
    chosen_ = 0;
    // No tooltip of the window stays above the menu.
    ToolTips::hide();
    // While the menu runs its loop, a press that reaches the window finds no object.
    const bool wasBusy = WindowMouseService::setDispatchBusy(true);
    active_ = true;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // A menu taken down without deactivating (its grab lost, its attach widget gone) ends the loop too.
    const gulong closed = g_signal_connect_swapped(menu, "deactivate", G_CALLBACK(g_main_loop_quit), loop);
    const gulong hidden = g_signal_connect_swapped(menu, "hide", G_CALLBACK(g_main_loop_quit), loop);
    gtk_widget_show_all(GTK_WIDGET(menu));
    popUpAtPointer(menu);
    if (onShown) onShown(*this);
    // If the menu did not open, or onShown has closed it, the quit has already gone by and the
    // loop would wait for a signal that does not come.
    if (gtk_widget_get_visible(GTK_WIDGET(menu))) g_main_loop_run(loop);
    // Both handlers hold the loop's pointer, so they must go before the loop is released.
    g_signal_handler_disconnect(menu, closed);
    g_signal_handler_disconnect(menu, hidden);
    g_main_loop_unref(loop);
    active_ = false;
    // Puts back the earlier state instead of false, as this call may itself run inside a busy
    // stretch.
    WindowMouseService::setDispatchBusy(wasBusy);

    if (afterClose) afterClose();
    if (chosen_) {
        active_ = true;
        try {
            runCommand(chosen_);
        } catch (...) {
            // The flag is static and would otherwise stay set after the exception, reporting an
            // open pop-up.
            active_ = false;
            throw;
        }
        active_ = false;
    }
    // The key's release may have gone to the menu's own loop.
    if (WindowMouseService::exists()) WindowMouseService::get().checkHeldKey();
}

// The base is initialised before the members, so it reads the caption before caption_ takes it
// over.
WindowMenu::WindowMenu(WindowMenuManager& bar, std::string caption, int index)
    : BaseMenu(bar, bar.menu(), caption), caption_(std::move(caption)), index_(index) {
    g_signal_connect_swapped(menu_, "show", G_CALLBACK(+[](WindowMenuManager* manager) { manager->refreshMenus(); }),
                             &bar);
}

void WindowMenu::updateItemText() {
    // The item was made with a mnemonic label and keeps that setting, so the underscore still
    // marks the access key.
    gtk_menu_item_set_label(GTK_MENU_ITEM(parentItem_), toMnemonic(translateMenu(caption_)).c_str());
}

// For "&Open\tCtrl+O" under "File" this gives "File:&Open": the key goes, the '&' stays. An
// unknown item leaves nothing after the colon.
std::string WindowMenu::getCommandName(MenuItemRef item, const std::string& caption) {
    return translateMenu(caption) + ":" + beforeTab(menuItemText(item));
}

std::string WindowMenu::getSourceCommandName(MenuItemRef item, const std::string& caption) {
    // The source is not touched by setItemText or replaceItemText, so the name holds while the
    // shown text changes.
    const ItemData* data = findData(item);
    return caption + ":" + (data ? data->source : std::string());
}

// The item must already be in its menu, since both names are read from its data.
void WindowMenu::registerShortcut(MenuItemRef item, const std::string& caption, int defaultCode) {
    ShortcutTable::get().registerShortcut(getSourceCommandName(item, caption), defaultCode, {}, item.menu, item.id,
                                          getCommandName(item, caption));
}

void WindowMenu::setItemText(GtkWidget* menu, int id, const std::string& keyName) {
    ItemData* data = findData({menu, id});
    if (!data) return;
    // The old key goes first, so keys do not pile up: "Open\tCtrl+O" with "F3" becomes "Open\tF3",
    // and with an empty name "Open".
    data->text = beforeTab(data->text);
    if (!keyName.empty()) data->text += "\t" + keyName;
    showText(*data);
}

void WindowMenu::replaceItemText(GtkWidget* menu, int id, const std::string& text) {
    ItemData* data = findData({menu, id});
    if (!data) return;
    const auto tab = data->text.find('\t');
    // The kept part starts at the tab itself: "Undo\tCtrl+Z" with "Undo typing" becomes "Undo
    // typing\tCtrl+Z". The new text should hold no tab, as showText splits at the first one.
    data->text = text + (tab == std::string::npos ? std::string() : data->text.substr(tab));
    showText(*data);
}

// Reserves count ids in one run, which are consecutive because nothing else adds commands in
// between. If the first is 40010 and count is 3, entries 0 to 2 own 40010 to 40012. The commands
// copy select and do not refer to this list, so they stay valid in the root after it is gone.
WindowMenu::ItemList::ItemList(const BaseMenu& submenu, int count, std::function<void(int)> select, Provider provider)
    : menu_(submenu.menu()),
      root_(&submenu.root()),
      firstId_(RootMenu::firstCommandId),
      count_(count),
      provider_(std::move(provider)) {
    for (int k = 0; k < count; ++k) {
        const int id = root_->addCommand([select, k] {
            if (select) select(k);
        });
        if (k == 0) firstId_ = id;
    }
}

std::vector<std::string> WindowMenu::ItemList::entries() {
    std::vector<std::string> list = provider_ ? provider_() : std::vector<std::string>();
    if (list.size() > static_cast<std::size_t>(count_)) {
        // Further entries would take the ids of other items and run their handlers.
        System::Log::warn("Window::WindowMenu::ItemList::updateItemList", "too many menu entries. %d > %d",
                          static_cast<int>(list.size()), count_);
        list.resize(static_cast<std::size_t>(count_));
    }
    return list;
}

// Does nothing once registered, because the shortcut table then refers to these items by menu and
// id. Otherwise it empties the whole submenu, so nothing else may be kept there.
void WindowMenu::ItemList::updateItemList(bool numbered) {
    if (registered_) return;
    removeAllItems(menu_);
    const auto list = entries();
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::string text =
            numbered ? System::cutToCodePoints(System::format("&%d %s", static_cast<int>(k) + 1, list[k]), 519)
                     : list[k];
        appendItem(menu_, *root_, firstId_ + static_cast<int>(k), text, list[k]);
    }
}

void WindowMenu::ItemList::registerShortcuts(const WindowMenu& topMenu) {
    // Must come before registered_ is set, or it would return without making the items. The
    // provider is asked again below and has to give the same entries in the same order for names
    // and ids to match.
    updateItemList(false);
    registered_ = true;
    const auto list = entries();
    for (std::size_t k = 0; k < list.size(); ++k) {
        ShortcutTable::get().registerShortcut(topMenu.caption() + ":" + list[k], 0, {}, menu_,
                                              firstId_ + static_cast<int>(k),
                                              translateMenu(topMenu.caption()) + ":" + list[k]);
    }
}

WindowMenuManager::WindowMenuManager(GtkWidget* menuBar) : RootMenu(menuBar) {
    // Closing the main window destroys the bar and its menus before this service is released;
    // the references keep the objects readable and the flag says there is nothing left to empty.
    g_object_ref(menu_);
    // The handler writes into this object, so the destructor disconnects it while the bar still
    // lives.
    barHandler_ = g_signal_connect_swapped(menu_, "destroy", G_CALLBACK(+[](bool* destroyed) { *destroyed = true; }),
                                           &barDestroyed_);
    for (int index = 0; index < 5; ++index)
        menus_.push_back(std::make_unique<WindowMenu>(*this, captions[index], index));
    // Alt keys go to the shortcut table before GTK's mnemonics: a key a command takes never opens
    // a menu. Keys the table leaves go on to the mnemonics (and not a second time to the window).
    window_ = gtk_widget_get_toplevel(menuBar);
    if (GTK_IS_WINDOW(window_)) {
        g_object_ref(window_);
        keyHandler_ = g_signal_connect(window_, "key-press-event",
                                       G_CALLBACK(+[](GtkWidget* window, GdkEventKey* key, gpointer) -> gboolean {
                                           if (!(key->state & GDK_MOD1_MASK)) return FALSE;
                                           // Offers the key to the focused widget and its parents
                                           // up to the window. TRUE means it was taken, and the
                                           // mnemonics are not tried.
                                           if (gtk_window_propagate_key_event(GTK_WINDOW(window), key)) return TRUE;
                                           gtk_window_activate_key(GTK_WINDOW(window), key);
                                           // Reports the key as handled even if no mnemonic
                                           // matched, because the window's default handler would
                                           // propagate it again.
                                           return TRUE;
                                       }),
                                       nullptr);
    } else {
        window_ = nullptr;
    }
}

WindowMenuManager::~WindowMenuManager() {
    if (window_) {
        // A destroyed window has dropped its handlers already.
        if (g_signal_handler_is_connected(window_, keyHandler_)) g_signal_handler_disconnect(window_, keyHandler_);
        g_object_unref(window_);
    }
    itemLists_.clear();
    if (!barDestroyed_) {
        g_signal_handler_disconnect(menu_, barHandler_);
        // Goes while the manager still exists, because the menus' "show" handlers hold a pointer
        // to it. The bar widget itself is not destroyed here.
        for (auto& menu : menus_) {
            removeAllItems(menu->menu());
            gtk_widget_destroy(menu->parentItem());
        }
    }
    g_object_unref(menu_);
}

void WindowMenuManager::registerEnableState(MenuItemRef item, std::function<bool()> enabled) {
    // Keyed by id alone, as refreshMenus searches from the bar. Registering an id again replaces
    // its callback, and an empty function must not be passed, since the refresh calls it untested.
    enableTable_[item.id] = std::move(enabled);
}

void WindowMenuManager::registerCheckState(MenuItemRef item, std::function<bool()> checked) {
    checkTable_[item.id] = std::move(checked);
}

void WindowMenuManager::registerTextState(MenuItemRef item, std::function<std::string()> text) {
    textTable_[item.id] = std::move(text);
}

WindowMenu::ItemList& WindowMenuManager::addItemList(std::unique_ptr<WindowMenu::ItemList> list) {
    itemLists_.push_back(std::move(list));
    // The list sits behind its own pointer, so the reference survives later additions; it ends
    // with clearMenus.
    return *itemLists_.back();
}

// The callbacks run while the tables are being walked, so they must not register states or clear
// the menus. Ids without an item are passed over.
void WindowMenuManager::refreshMenus() {
    ToolTips::hide();
    for (const auto& [id, enabled] : enableTable_) enableMenuItem({menu_, id}, enabled());
    for (const auto& [id, checked] : checkTable_) checkMenuItem({menu_, id}, checked());
    for (const auto& [id, text] : textTable_) WindowMenu::replaceItemText(menu_, id, text());
    for (auto& list : itemLists_) list->updateItemList(true);
}

void WindowMenuManager::clearMenus() {
    // The five items on the bar stay, just their menus are emptied. The lists must go as well,
    // since their submenus are destroyed along with the folders that open them.
    for (auto& menu : menus_) removeAllItems(menu->menu());
    enableTable_.clear();
    checkTable_.clear();
    textTable_.clear();
    itemLists_.clear();
}

} // namespace Window
