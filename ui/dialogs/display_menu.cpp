/*
 * Fills the display menu and supplies the small zoom and panel functions its items use. createMenu
 * inserts items in display order and registers each command with the bar as a shortcut; check
 * marks and explorer texts are registered as functions, so they can be asked for again later. The
 * work itself goes through the callbacks in Seams, and a callback left empty turns its item into
 * one that does nothing or falls back to a default. Handlers run long after createMenu has
 * returned, so they keep copies of those callbacks and refer to panels and layout that must
 * outlive the menu.
 */
#include "ui/dialogs/display_menu.h"

#include "foundation/format.h"
#include "foundation/translate_service.h"
#include "ui/window/panel_layout.h"
#include "ui/window/window_client.h"
#include "ui/window/window_menu.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace Menu {

bool isExplorerPanel(const Window::WindowClient& panel) {
    return std::string_view(panel.id()).starts_with("Window.explorer");
}

void togglePanel(Window::PanelLayout& layout, Window::WindowClient& panel) {
    // Read once up front: docking could alter the state, and both steps below must act on the
    // state before the toggle.
    const bool hidden = panel.isHidden();
    // A hidden panel first gets its room back in its area.
    if (hidden) layout.dockClient(panel);
    panel.setVisible(hidden);
    layout.updateLayout();
}

// From zoom 0 with a fit zoom of 100, a step in gives 110; a step out from there gives 99, so
// steps do not return exactly. The floor of 10 also keeps steps in moving: 10 becomes 11, while 4
// would round back to 4.
int stepPreviewZoom(int zoom, int fitZoom, bool in) {
    const float from = static_cast<float>(zoom == 0 ? fitZoom : zoom);
    const float scaled = from * (in ? 1.1f : 0.9f);
    return std::clamp(static_cast<int>(std::lround(scaled)), 10, 4000);
}

std::string previewZoomText(int zoom) { return zoom == 0 ? std::string("WindowSize") : System::format("%d%%", zoom); }

// The bar and the panel layout are held by reference and must outlive this object.
DisplayMenu::DisplayMenu(Window::WindowMenu& bar, Window::PanelLayout& panels, Seams seams)
    : bar_(bar), panels_(panels), seams_(std::move(seams)) {}

void DisplayMenu::createMenu() {
    auto& manager = Window::WindowMenuManager::get();
    auto& bar = bar_;
    auto& layout = panels_;
    // Items of the submenus are commands of the bar's caption too.
    const auto command = [&bar](Window::BaseMenu& menu, const std::string& text, int key, Window::MenuHandler handler) {
        const Window::MenuItemRef item = menu.insertItem(text, std::move(handler));
        bar.registerShortcut(item, key);
        return item;
    };
    const auto panelItem = [&](Window::BaseMenu& menu, Window::WindowClient& panel) {
        // The handlers copy this pointer, so the panel has to live as long as its menu item.
        Window::WindowClient* shown = &panel;
        const Window::MenuItemRef item =
            command(menu, panel.title, 0, [&layout, shown] { togglePanel(layout, *shown); });
        // Asks the panel itself, so the mark stays right when the panel is hidden or shown by
        // other means.
        manager.registerCheckState(item, [shown] { return !shown->isHidden(); });
        return item;
    };

    // Two passes over the same list with opposite tests place each panel once, either directly in
    // the bar's menu or in the explorer submenu. Panels added to the layout later get no item from
    // this pass.
    for (Window::WindowClient* panel : layout.panels())
        if (!isExplorerPanel(*panel)) panelItem(bar_, *panel);
    {
        Window::BaseMenu explorers(bar_, "メディアエクスプローラー");
        for (Window::WindowClient* panel : layout.panels()) {
            if (!isExplorerPanel(*panel)) continue;
            const Window::MenuItemRef item = panelItem(explorers, *panel);
            // Replaces the plain title with a computed text; the callback is copied into the
            // function, so it does not depend on this object.
            manager.registerTextState(item, [panel, text = seams_.explorerText] {
                if (text) return text(*panel);
                return Translate::translate(Translate::Table::Menu, panel->title);
            });
        }
    }
    bar_.insertSeparator();

    const Seams& seams = seams_;
    {
        Window::BaseMenu zoom(bar_, "プレビュー編集の拡大表示");
        const auto setZoom = seams.setPreviewZoom;
        // Without a list of zooms the submenu still gets its separator and the two step items.
        for (const int value : seams.previewZooms ? seams.previewZooms() : std::vector<int>{})
            command(zoom, previewZoomText(value), 0, [setZoom, value] {
                if (setZoom) setZoom(value);
            });
        zoom.insertSeparator();
        // Builds a handler for one direction. The current zoom is read when the item is chosen, so
        // repeated steps build on each other; without a fit zoom callback, 100 stands in.
        const auto step = [seams](bool in) {
            return [seams, in] {
                if (!seams.previewZoom || !seams.setPreviewZoom) return;
                seams.setPreviewZoom(stepPreviewZoom(seams.previewZoom(), seams.fitZoom ? seams.fitZoom() : 100, in));
            };
        };
        command(zoom, "ズームイン", 0x6B, step(true));
        command(zoom, "ズームアウト", 0x6D, step(false));
    }
    {
        Window::BaseMenu zoom(bar_, "レイヤー編集の拡大表示");
        // The callback takes a number of levels: 1 zooms in by one, -1 zooms out by one.
        const auto stepZoom = seams.stepTimelineZoom;
        command(zoom, "ズームイン(レイヤー)", 0xDE, [stepZoom] {
            if (stepZoom) stepZoom(1);
        });
        command(zoom, "ズームアウト(レイヤー)", 0xDC, [stepZoom] {
            if (stepZoom) stepZoom(-1);
        });
    }
    bar_.insertSeparator();

    for (const Toggle& aid : seams.displayAids) {
        const auto state = aid.state;
        const auto set = aid.set;
        // From the stored state at the time of the choice, whatever the mark showed.
        const Window::MenuItemRef item = command(bar_, aid.text, 0, [state, set] {
            if (state && set) set(!state());
        });
        // An aid without a state function gets no check mark, and choosing it does nothing because
        // there is no value to invert.
        if (state) manager.registerCheckState(item, state);
    }
    bar_.insertSeparator();

    {
        Window::BaseMenu play(bar_, "プレビュー再生");
        // The last argument is the player's command number. The handler holds its own copies of it
        // and of the callback, as the locals here are gone by the time it runs.
        const auto run = [&](const char* text, int key, int which) {
            const auto player = seams.play;
            command(play, text, key, [player, which] {
                if (player) player(which);
            });
        };
        run("プレビュー再生・停止", 0, 0);
        run("プレビュー再生・一時停止", 0x20, 1);
        run("再生バッファの最大まで取得して再生", 0, 2);
    }
}

} // namespace Menu
