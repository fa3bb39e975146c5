#pragma once
// The scene list panel: one row per scene in the project's display order. A click makes the
// row's scene current, a drag reorders the scenes (the root scene stays first), the row menu
// offers the scene commands, and a dropped media or exchange file becomes a new scene.
// Main thread only.
#include "ui/window/button_control.h"
#include "ui/window/list_item_control.h"
#include "ui/window/listener_guard.h"
#include "ui/window/text_control.h"
#include "ui/window/window_client.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Edit {
class EditService;
class Scene;
} // namespace Edit

namespace Component {

class SceneListComponent;

// Which way a dragged row swaps, the pointer d pixels below its top: -1 with the previous row,
// +1 with the next, 0 none. No neighbour on a side: no swap that way.
int sceneRowSwap(int d, int ownHeight, std::optional<int> previousHeight, std::optional<int> nextHeight);

class SceneButtonControl : public Control::ButtonControl, public Control::ListItemBase {
public:
    SceneButtonControl(SceneListComponent& list, std::shared_ptr<Edit::Scene> scene);

    // The order value is the scene's display order; the root scene's row never moves.
    int getOrder() const override;
    void setOrder(int order) override;
    bool movable() const override;

    void procLeftDown(int x, int y) override;
    void procDrag(int x, int y) override;
    void procLeftUp(int x, int y) override;
    void procCaptureEnd() override;
    void procToolTip() override;
    void procContextMenu(int x, int y) override;
    void procPaint() override;

    SceneListComponent& list;
    std::shared_ptr<Edit::Scene> scene;
    bool menuOpen = false;

private:
    // The body colour by the scene and the mouse (see procPaint).
    std::size_t bodyBrush() const;
};

class SceneListComponent : public Window::WindowClientRenderTarget {
public:
    static const DefaultLayout defaultLayout;

    // In the window service, which must exist; registers the scene listener.
    explicit SceneListComponent(Edit::EditService& edit);
    // In another host (tests).
    SceneListComponent(Window::PanelHost& host, Edit::EditService& edit);
    ~SceneListComponent() override;

    // Rows for every scene, ordered by display order, stacked and repainted.
    void rebuildList();
    // Swaps the row with its neighbour (-1 above, +1 below) when both may move: the scenes'
    // display orders are exchanged through the edit service, then the rows re-sorted.
    void swapRows(SceneButtonControl& row, int direction);
    int rowHeight() const;

    void procPaint() override;
    void procMove() override;
    void procContextMenu(int x, int y) override;
    bool procDropOver(int x, int y, Window::DropRecord& record) override;
    bool procDrop(int x, int y, Window::DropRecord& record) override;
    void procDropLeave() override;

    Edit::EditService& edit;
    Window::LayoutFrame frame;
    std::unique_ptr<Control::TitleHeaderControl> header;
    std::unique_ptr<Control::ListItemControl> list;

private:
    void build();
    Window::ListenerGuard listeners_;
};

// Whether a file dropped on the scene list makes a scene: an exchange file ("pvo") does, a text
// file never, anything else when the effects can show it (`canShow`).
bool acceptsSceneFile(const std::string& path, const std::function<bool(const std::string&)>& canShow);

} // namespace Component
