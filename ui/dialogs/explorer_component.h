#pragma once
// A media explorer panel ("メディアエクスプローラー:N", id "Window.explorer:N", N from 1): back, forward
// and parent buttons, an address field (Enter browses to its text), a bookmark button and the
// folder browser below them. Every panel shares the one bookmark list; the first panel reads it
// when it is built and writes it back, when it changed, when it goes. A change of the list reaches
// every panel through the event service's bookmark listeners, which refresh the address fields.
// Main thread only.
#include "foundation/config.h"
#include "foundation/main_ini.h"
#include "ui/window/button_control.h"
#include "ui/window/edit_control.h"
#include "ui/window/explorer_control.h"
#include "ui/window/layout_control.h"
#include "ui/window/listener_guard.h"
#include "ui/window/window_client.h"

#include <functional>
#include <memory>
#include <string>

namespace Window {
class BaseMenu;
}

namespace Component {

class ExplorerComponent : public Window::WindowClientRenderTarget {
public:
    // The first panel's place, and that of every further one.
    static const DefaultLayout firstLayout;
    static const DefaultLayout otherLayout;

    // The bookmark name dialog: the title and the proposed name in, the entered name out; false
    // when cancelled. Tests replace it; by default the one-line input dialog.
    using NameDialog = std::function<bool(const std::string& title, std::string& name)>;
    static NameDialog& nameDialog();
    // Where the bookmark file lives; empty: "%AppData%/explorer.ini" (tests point it elsewhere).
    static std::string& bookmarkFile();

    // In the window service, which must exist.
    explicit ExplorerComponent(int index);
    // In another host (tests).
    ExplorerComponent(Window::PanelHost& host, int index);
    // The first panel writes the bookmarks when they changed; the browser then saves its view.
    ~ExplorerComponent() override;

    int index() const { return index_; }
    // The address field shows the current folder's bookmark name, else the folder's path.
    void updateAddressText();
    std::string findBookmarkName() const;
    // Asks for a name and bookmarks the path (unexpanded); a path that is neither file nor folder
    // once expanded shows an error and adds nothing.
    void addBookmark(const std::string& path);
    // Drops the bookmarks of the current folder and tells every panel.
    void removeCurrentBookmark();
    // The bookmark list below the address row, sorted by name; a tooltip when there is none.
    void showBookmarkList();
    // The panel menu: add or remove the current folder, the program's folders, the window items.
    void fillBookmarkMenu(Window::BaseMenu& menu);

    void procPaint() override;
    void procMove() override;
    void procContextMenu(int x, int y) override;

    // Declared before the browser: its settings group outlives it.
    Setting::MainIniReference mainIni;
    System::Config config;
    Window::LayoutFrame frame;
    std::unique_ptr<Control::LayoutControl> buttonRow;
    std::unique_ptr<Control::IconButtonControl> backButton;
    std::unique_ptr<Control::IconButtonControl> forwardButton;
    std::unique_ptr<Control::IconButtonControl> parentButton;
    std::unique_ptr<Control::LayoutControl> addressRow;
    std::unique_ptr<Control::EditControl> address;
    std::unique_ptr<Control::IconButtonControl> bookmarkButton;
    std::unique_ptr<Control::ExplorerControl> browser;

private:
    void build();
    static std::string panelTitle(int index);
    static std::string panelId(int index);

    int index_;
    Window::ListenerGuard listeners_;
};

// The view menu's text for an explorer panel: the bookmark name of its folder, else the folder,
// else its title through the "Menu" table.
std::string explorerItemText(Window::WindowClient& panel);

} // namespace Component
