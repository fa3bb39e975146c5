#pragma once
// The column left of the timeline's object area: one row per layer with its name, hidden and
// locked state. A click hides or shows the layer, Ctrl+click selects its objects, a drag moves the
// layer, and its context menu offers the layer commands; each change is one undo step.
// Main thread only.
#include "ui/window/window_control.h"

namespace Window {
class BaseMenu;
}

namespace Component {

class EditComponent;

class EditLayerHeaderControl : public Window::WindowControlRenderTarget {
public:
    EditLayerHeaderControl(EditComponent& owner, Window::WindowControl& parent, int x, int y, int width, int height);

    void procHover(int x, int y) override;
    void procDrag(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procLeftUp(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procLeave() override;
    void procCaptureEnd() override;
    void procKeyRelease() override;
    void procWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    void procPaint() override;

    void paintRow(int layer);
    // Layer commands, each one edit section and one undo step.
    void toggleLayerHide(int layer);
    void toggleLayerLock(int layer);
    void showOrHideOthers(int layer);
    void insertLayer(int layer);
    void deleteLayer(int layer);
    void renameLayer(int layer);

    int hoveredLayer = -1;

private:
    bool keyDown(unsigned key) const;
    void setHovered(int layer);
    void selectLayerObjects(int layer);
    template <typename Change>
    void changeLayerFlags(Change change);

    EditComponent& owner_;
    bool moveRecorded_ = false;
};

} // namespace Component
