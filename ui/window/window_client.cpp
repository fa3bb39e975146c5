/*
 * Turns a panel's stored layout fractions into its pixel rectangle and tells the panel when that
 * changes. The constructor loads and checks the stored values before it joins the host, and
 * updatePosition() then derives clientRect from them and the host's current size. The menu
 * commands change the area, the order or the hidden flag and then ask the host for a new layout,
 * because such a change also concerns the neighbours.
 */
#include "ui/window/window_client.h"

#include "ui/window/panel_layout.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <algorithm>
#include <cmath>

namespace Window {

Media::PixelRect panelRect(float left, float top, float right, float bottom, int layoutWidth, int layoutHeight,
                           int separatorSize) {
    // In a layout 1000 wide with separators of 4, fractions 0.25 to 0.5 give x1 = 250 and x2 =
    // 496, so x = 251 and width = 246. The panel ends at 497 and a neighbour starting at 0.5
    // begins at 501, which leaves exactly the separator between them.
    const int x1 = static_cast<int>(static_cast<float>(layoutWidth) * left);
    const int x2 = static_cast<int>(static_cast<float>(layoutWidth) * right) - separatorSize;
    const int y1 = static_cast<int>(static_cast<float>(layoutHeight) * top);
    const int y2 = static_cast<int>(static_cast<float>(layoutHeight) * bottom) - separatorSize;
    return {x1 + 1, y1, x1 < x2 ? x2 - x1 : 0, y1 < y2 ? y2 - y1 : 0};
}

WindowClient::WindowClient(std::string title, const std::string& id, const DefaultLayout& layout)
    : WindowClient(WindowService::get(), std::move(title), id, layout) {}

WindowClient::WindowClient(PanelHost& host, std::string title, const std::string& id, const DefaultLayout& layout)
    : WindowMouse(&clientRect, 100), title(std::move(title)), host_(&host), layoutGroup_(id) {
    // The panel's own layout stands in for every value the main ini lacks or cannot read.
    layoutGroup_.addFloat("left", left, layout.left);
    layoutGroup_.addFloat("top", top, layout.top);
    layoutGroup_.addFloat("right", right, layout.right);
    layoutGroup_.addFloat("bottom", bottom, layout.bottom);
    layoutGroup_.addInt("area", area, layout.area);
    layoutGroup_.addInt("hide", hide, layout.shown ? 0 : 1);
    layoutGroup_.attach(*mainIni_);
    // "nan" or "inf" reads as a number but would poison every rectangle: it counts as unreadable.
    for (auto [value, fallback] : {std::pair{&left, layout.left}, std::pair{&top, layout.top},
                                   std::pair{&right, layout.right}, std::pair{&bottom, layout.bottom}}) {
        // This has to follow attach(), so that it checks the stored values and not just the
        // defaults.
        if (!std::isfinite(*value)) *value = fallback;
    }
    // Joins last, when the fractions are usable. The derived class is not constructed yet, so
    // addPanel() must not call procPaint() or rely on an overridden procMove().
    host_->addPanel(*this);
}

WindowClient::~WindowClient() { host_->removePanel(*this); }

// clientRect is assigned before procMove(), so an override already sees the new place. A hidden
// panel is told once that it went to hiddenRect, again only when forced, and is not painted.
void WindowClient::updatePosition(bool force) {
    if (isHidden()) {
        if (!(clientRect == hiddenRect)) {
            clientRect = hiddenRect;
            procMove();
        } else if (force) {
            procMove();
        }
        return;
    }
    const Media::PixelRect placed =
        panelRect(left, top, right, bottom, host_->layoutWidth(), host_->layoutHeight(), host_->separatorSize());
    if (placed == clientRect && !force) return;
    clientRect = placed;
    procMove();
    procPaint();
}

// Only this panel is placed anew. A caller that wants the others to take or give room calls
// updateLayout() afterwards, as the menu does.
void WindowClient::setVisible(bool show) {
    hide = show ? 0 : 1;
    updatePosition(false);
}

void WindowClient::procWindowMenu(BaseMenu& menu) {
    BaseMenu placement(menu, "ウィンドウ配置");
    static const char* const areaNames[] = {"左側エリア", "右側エリア", "上側エリア", "下側エリア", "中央エリア"};
    for (int i = 0; i < 5; ++i) {
        // The handlers capture the panel itself, so it must outlive the menu.
        const MenuItemRef item = placement.insertItem(areaNames[i], [this, i] {
            area = i;
            host_->updateLayout();
        });
        placement.setRadioItem(item);
        checkMenuItem(item, area == i);
    }
    placement.insertSeparator();
    // Moving and closing need a PanelLayout; with another host the menu ends after the areas.
    auto* layout = dynamic_cast<PanelLayout*>(host_);
    if (!layout) return;
    const std::vector<WindowClient*> sorted = layout->getSortedAreaClients(area);
    const auto at = std::find(sorted.begin(), sorted.end(), this);
    if (at == sorted.end()) return; // hidden
    const auto n = static_cast<std::ptrdiff_t>(sorted.size());
    const auto i = at - sorted.begin();
    BaseMenu moves(placement, "ウィンドウの移動");
    const auto command = [this, layout](void (PanelLayout::*move)(WindowClient&)) -> MenuHandler {
        // Captures copies of layout and move, since the handler runs after command() has returned.
        return [this, layout, move] {
            (layout->*move)(*this);
            host_->updateLayout();
        };
    };
    // The place in the sorted list decides what can be chosen: the first of three panels (i = 0)
    // can move down or last, but not up or first.
    enableMenuItem(moves.insertItem("先頭に移動", command(&PanelLayout::moveClientFirst)), n > 1 && i > 0);
    enableMenuItem(moves.insertItem("上に移動", command(&PanelLayout::moveClientUp)), n > 1 && i > 0);
    enableMenuItem(moves.insertItem("下に移動", command(&PanelLayout::moveClientDown)), n > 1 && i < n - 1);
    enableMenuItem(moves.insertItem("最後に移動", command(&PanelLayout::moveClientLast)), n > 1 && i < n - 1);
    placement.insertSeparator();
    placement.insertItem("ウィンドウを閉じる", [this, layout] {
        // Tested when the item is chosen, not when the menu is built.
        if (isHidden()) {
            layout->dockClient(*this); // room first, while it still takes none
            setVisible(true);
        } else {
            setVisible(false);
        }
        host_->updateLayout();
    });
}

void WindowClient::procContextMenu(int, int) {
    PopupMenu menu;
    procWindowMenu(menu);
    menu.show();
}

WindowClientRenderTarget::WindowClientRenderTarget(std::string title, const std::string& id,
                                                   const DefaultLayout& layout)
    : WindowClientRenderTarget(WindowService::get(), std::move(title), id, layout) {}

WindowClientRenderTarget::WindowClientRenderTarget(PanelHost& host, std::string title, const std::string& id,
                                                   const DefaultLayout& layout)
    : WindowClient(host, std::move(title), id, layout) {
    setDrawState(host.panelDrawState());
}

} // namespace Window
