/*
 * Puts a row of navigation buttons and an address field above a file browser, and ties the panel
 * to the shared bookmark list. Buttons, address and bookmark menus send the browser to a path; its
 * navigation handler then refreshes the address, which shows the bookmark's name when the path has
 * one. Changes to the bookmarks are announced through the event service, so the other panels
 * refresh as well. The panel with index 0 loads the bookmark file when it is built and saves it
 * when it is destroyed.
 */
#include "ui/dialogs/explorer_component.h"

#include "foundation/event_service.h"
#include "foundation/file_name.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "ui/dialogs/explorer_bookmarks.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_dialog.h"
#include "ui/window/brush_set.h"
#include "ui/window/icon_shape.h"
#include "ui/window/list_box.h"
#include "ui/window/tool_tips.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <gdk/gdk.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace Component {
namespace {

using EventServiceInstance = System::Service<Event::EventService>;

constexpr int tooltipTime = 3000; // ms

// Call it after the list has changed, since the listeners read the names from it at once. Without
// an event service nothing is announced.
void raiseBookmarkListeners() {
    if (EventServiceInstance::exists()) EventServiceInstance::get().bookmarkListeners.raise();
}

// Takes its argument by value because the expansion works in place; the caller's unexpanded path
// is kept.
std::string expanded(std::string path) {
    System::FileName::expandVariable(path);
    return path;
}

// The error_code overload does not throw; a path that cannot be examined counts as absent. Files
// pass as well as folders.
bool existsOnDisk(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

// The program's own folders, in the menu's order.
struct DataFolder {
    const char* text;
    const char* path;
};
constexpr DataFolder dataFolders[] = {
    {"アプリケーションデータフォルダ", "%AppData%/"},
    {"スクリプトフォルダ", "%Script%/"},
    {"プラグインフォルダ", "%Plugin%/"},
    {"図形ファイルフォルダ", "%Figure%/"},
    {"遷移画像ファイルフォルダ", "%Transition%/"},
    {"エイリアスファイルフォルダ", "%Alias%/"},
    {"初期値・プリセットフォルダ", "%Default%/"},
    {"バックアップファイルフォルダ", "%Backup%/"},
    {"ログファイルフォルダ", "%Log%/"},
    {"言語ファイルフォルダ", "%Language%/"},
};

// Used for both loading and saving, so a replacement file must be set before panel 0 is built and
// stay set until it is destroyed.
std::string bookmarkPath() {
    const std::string& file = ExplorerComponent::bookmarkFile();
    return file.empty() ? BookmarkList::defaultFile() : file;
}

} // namespace

const Window::WindowClient::DefaultLayout ExplorerComponent::firstLayout{0.0f, 0.0f, 0.2f, 0.7f, 0, true};
const Window::WindowClient::DefaultLayout ExplorerComponent::otherLayout{0.0f, 0.0f, 0.2f, 0.7f, 0, false};

// Returns a reference to the stored function, so assigning to it replaces the dialog for all
// panels. `name` carries the proposal in and the entered text out; on a cancel it is left as it
// was and the answer is false.
ExplorerComponent::NameDialog& ExplorerComponent::nameDialog() {
    static NameDialog dialog = [](const std::string& title, std::string& name) {
        Dialog::InputStringDialog input;
        input.title = title;
        auto* field = input.addItemText(name, true);
        if (!input.create(0)) return false;
        name = field->text;
        return true;
    };
    return dialog;
}

std::string& ExplorerComponent::bookmarkFile() {
    static std::string file;
    return file;
}

std::string ExplorerComponent::panelTitle(int index) { return "メディアエクスプローラー:" + std::to_string(index + 1); }

// Index 0 gives "Window.explorer:1". The same text names the panel's settings group, so changing
// it would lose stored settings.
std::string ExplorerComponent::panelId(int index) { return "Window.explorer:" + std::to_string(index + 1); }

ExplorerComponent::ExplorerComponent(int index)
    : WindowClientRenderTarget(panelTitle(index), panelId(index), index == 0 ? firstLayout : otherLayout),
      config(panelId(index)),
      index_(index) {
    build();
}

ExplorerComponent::ExplorerComponent(Window::PanelHost& host, int index)
    : WindowClientRenderTarget(host, panelTitle(index), panelId(index), index == 0 ? firstLayout : otherLayout),
      config(panelId(index)),
      index_(index) {
    build();
}

ExplorerComponent::~ExplorerComponent() {
    // Closed first, because the callbacks wrapped by it use the browser, which is released further
    // down.
    listeners_.close();
    // The list box is shared and was given this panel as its owner, so it must not stay open once
    // the panel is gone.
    Window::ListBox::hideIfOwner(this);
    // Matches the load in build: a single panel owns the file, so several panels do not write it
    // one after another.
    if (index_ == 0) BookmarkList::shared().saveIfChanged(bookmarkPath());
    // The browser saves its view into the group, which then goes into the main ini.
    browser.reset();
    config.destroySection();
}

// Run by both constructors. The controls must exist before the handlers that use them are set, and
// the frame needs its source rectangle before children are added.
void ExplorerComponent::build() {
    contextMenuTarget = true;
    frame.depth = depth;
    // Points at the client rectangle instead of copying it, so procMove only has to lay out again
    // after a change of size.
    frame.source = &clientRect;
    frame.clip = &clientRect;
    Window::relayoutChildren(frame);
    const int h = Setting::Style::explorerHeaderHeight;

    buttonRow = std::make_unique<Control::LayoutControl>(frame, 0, 0, 0, h);
    // The buttons are squares placed side by side by the header height: for a height of 20 they
    // start at 0, 20 and 40, and the address row begins at 60.
    const auto button = [this, h](int x, Window::Icon icon, const char* tip) {
        auto made = std::make_unique<Control::IconButtonControl>(*buttonRow, x, h, &Window::iconShape(icon), true);
        made->toolTipText = tip;
        return made;
    };
    backButton = button(0, Window::Icon::ArrowLeft, "前に戻る");
    forwardButton = button(h, Window::Icon::ArrowRight, "次に移動");
    parentButton = button(2 * h, Window::Icon::ArrowUp, "親のフォルダに移動");
    addressRow = std::make_unique<Control::LayoutControl>(*buttonRow, 3 * h, 0, 0, 0);
    address = std::make_unique<Control::EditControl>(*addressRow, 0, -h);
    // Refuses control characters, so a pasted line break or tab cannot get into the path.
    address->setInputFilter(L"[^\\x00-\\x1f]");
    bookmarkButton = std::make_unique<Control::IconButtonControl>(*addressRow, -h, 0,
                                                                  &Window::iconShape(Window::Icon::Folder), false);
    bookmarkButton->toolTipText = "ブックマークを表示";

    browser = std::make_unique<Control::ExplorerControl>(frame, 0, h, 0, 0);
    // The browser adds its settings to the group before the group is attached to the main ini.
    browser->addSettings(config);
    config.attach(*mainIni);

    // The browser keeps its history from its first folder on, shown or not.
    backButton->clickHandler = [this](Control::ButtonControl&) { browser->browseBack(); };
    forwardButton->clickHandler = [this](Control::ButtonControl&) { browser->browseForward(); };
    parentButton->clickHandler = [this](Control::ButtonControl&) { browser->browseParent(); };
    bookmarkButton->clickHandler = [this](Control::ButtonControl&) { showBookmarkList(); };
    // Enter alone is taken; for other keys the answer is false. The text goes to the browser as
    // typed, without expanding a path variable.
    address->keyCallback = [this](unsigned key) {
        if (key != Control::Key::enter) return false;
        browser->browseToPath(address->text);
        return true;
    };
    browser->navigationHandler = [this](Control::ExplorerControl&) { updateAddressText(); };
    // Every panel built while the event service exists listens, so adding or removing a bookmark
    // in one changes the address text of the others.
    if (EventServiceInstance::exists())
        EventServiceInstance::get().bookmarkListeners.add(listeners_([this] { updateAddressText(); }));
    if (index_ == 0) BookmarkList::shared().load(bookmarkPath());
}

std::string ExplorerComponent::findBookmarkName() const {
    return BookmarkList::shared().findName(browser->currentPath());
}

// Repaints at once, since the text changes from outside the field, after a navigation or a
// bookmark change.
void ExplorerComponent::updateAddressText() {
    address->setText(findBookmarkName());
    address->procPaint();
}

// The expanded path serves for the proposed name and the existence test, but `path` is stored as
// given, so a bookmark under "%Plugin%/" follows that folder if it moves.
void ExplorerComponent::addBookmark(const std::string& path) {
    const std::string real = expanded(path);
    std::string name = proposedBookmarkName(real);
    if (!existsOnDisk(real)) {
        Dialog::showError("このフォルダはブックマークに追加できません");
        return;
    }
    // Works on a copy, so replacing the stored function while the dialog is open does not affect
    // the call. An empty function acts like a cancel.
    const NameDialog ask = nameDialog();
    if (!ask || !ask("ブックマークの追加", name)) return;
    BookmarkList::shared().add(std::move(name), path);
    raiseBookmarkListeners();
}

// Removes by path, so several bookmarks of the current folder go together, whatever their names.
void ExplorerComponent::removeCurrentBookmark() {
    BookmarkList::shared().removePath(browser->currentPath());
    raiseBookmarkListeners();
}

// With bookmarks, opens a list over the address row; without, shows a hint at the pointer instead.
void ExplorerComponent::showBookmarkList() {
    auto& list = BookmarkList::shared();
    if (list.empty()) {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return;
        int x = 0;
        int y = 0;
        if (GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display)))
            gdk_device_get_position(pointer, nullptr, &x, &y);
        // Moved down by the cursor size so that the pointer does not cover the hint: a pointer at
        // y 100 with a cursor size of 24 puts it at 124.
        Window::ToolTips::show(x, y + static_cast<int>(gdk_display_get_default_cursor_size(display)),
                               "ブックマークを追加すると表示されます", tooltipTime);
        return;
    }
    // Must come before the items are added, because the selection below is a position in the
    // sorted list. A changed order also marks the list for saving.
    list.sortByName();
    Window::ListBox::initialize();
    for (const Bookmark& bookmark : list.items()) {
        // The path is copied, as the list may change while the box is open, and it is expanded
        // only at the choice. The wrapper ties the callback to this panel's life.
        Window::ListBox::addItem(bookmark.name,
                                 listeners_([this, path = bookmark.path] { browser->browseToPath(expanded(path)); }));
    }
    const auto current = list.lastIndexOf(browser->currentPath());
    // -1 selects nothing when the current path has no bookmark; with several, the last one is
    // selected.
    Window::ListBox::setSelection(current ? static_cast<int>(*current) : -1);
    const Media::PixelRect& row = addressRow->controlRect;
    Window::ListBox::show(row.x, row.y, row.width, row.height, this);
}

// Adding and removing are enabled in opposition, judged by the current path when the menu is
// filled.
void ExplorerComponent::fillBookmarkMenu(Window::BaseMenu& menu) {
    const std::string current = browser->currentPath();
    const bool bookmarked = BookmarkList::shared().contains(current);
    // Captures the path the menu was opened for, so that folder is added even if the browser moves
    // on meanwhile. Removal reads the current path at the click instead.
    const Window::MenuItemRef add = menu.insertItem("ブックマークに追加", [this, current] { addBookmark(current); });
    Window::enableMenuItem(add, !bookmarked);
    const Window::MenuItemRef remove = menu.insertItem("ブックマークから削除", [this] { removeCurrentBookmark(); });
    Window::enableMenuItem(remove, bookmarked);
    menu.insertSeparator();
    {
        Window::BaseMenu folders(menu, "アプリケーションデータ");
        for (const DataFolder& folder : dataFolders) {
            const std::string path = folder.path;
            folders.insertItem(folder.text, [this, path] { browser->browseToPath(expanded(path)); });
        }
    }
    menu.insertSeparator();
    procWindowMenu(menu);
}

void ExplorerComponent::procContextMenu(int, int) {
    Window::PopupMenu menu;
    fillBookmarkMenu(menu);
    menu.show();
}

// Skips painting while hidden or without a draw state. The background goes first, since the
// children are painted over it.
void ExplorerComponent::procPaint() {
    if (isHidden() || !drawState()) return;
    setArea(clientRect);
    Media::DrawScope draw(*this);
    // The row's gaps and a browser that has nothing to show yet.
    fillRectangle(0, 0, clientRect.width, clientRect.height,
                  Window::WindowService::get().brushes()[Window::BrushSet::background]);
    Window::paintChildren(frame);
}

void ExplorerComponent::procMove() { Window::relayoutChildren(frame); }

// Accepts any panel: the cast gives null for one that is not a media explorer, and an explorer
// without a current path is treated the same way, so both show their translated title. Otherwise
// the text is the bookmark's name or the plain path.
std::string explorerItemText(Window::WindowClient& panel) {
    if (auto* explorer = dynamic_cast<ExplorerComponent*>(&panel)) {
        const std::string& current = explorer->browser->currentPath();
        if (!current.empty()) return BookmarkList::shared().findName(current);
    }
    return Translate::translate(Translate::Table::Menu, panel.title);
}

} // namespace Component
