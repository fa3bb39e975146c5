#pragma once
// The timeline's object area: one row of layer-height pixels per layer with the objects as bars.
// It finds the object and part under the pointer, starts and ends the drags (objects, edges and
// midpoints through ObjectDragSession, cursor scrub, rubber band, pan), scrolls and zooms by the
// wheel, and paints its rows through timeline_paint. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/render_target.h"
#include "ui/timeline/object_drag_session.h"
#include "ui/timeline/timeline_drag.h"
#include "ui/timeline/timeline_paint.h"
#include "ui/window/window_control.h"

namespace Window {
class BaseMenu;
}

namespace Component {

class EditComponent;

// What the object area's context menu fixes when it opens: its commands act on these, not on what
// the pointer or the cursor show when an item is chosen.
struct ContextPlace {
    int layer = 0; // under the pointer
    int frame = 0; // under the pointer, snapped
    int workFrame = 0; // split and new midpoints: the cursor with "AddSectionSplitByCursorFrame"
    std::shared_ptr<Edit::Object> object; // under the pointer; none while Ctrl is held
    int midpoint = -1; // of the object under the pointer, from 1
    bool ctrl = false;
};

class EditLayerObjectControl : public Window::WindowControlRenderTarget {
public:
    EditLayerObjectControl(EditComponent& owner, Window::WindowControl& parent, int x, int y, int width, int height);

    void procHover(int x, int y) override;
    void procDrag(int x, int y) override;
    void procDragCancel() override;
    bool procDragKey(unsigned key) override;
    void procKeyRelease() override;
    void procLeftDown(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procLeave() override;
    void procCaptureEnd() override;
    void procWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    bool procDropOver(int x, int y, Window::DropRecord& record) override;
    bool procDrop(int x, int y, Window::DropRecord& record) override;
    void procDropRefused(int x, int y, Window::DropRecord& record) override;
    void procDropLeave() override;
    void procToolTip() override;
    void procPaint() override;

    // The frame under x snapped to the nearest object edge, cursor or grid line within
    // 80000 / zoom + 1 frames (context menus and drops).
    int snappedFrameAt(int x) const;
    // The values the context menu at (x, y) fixes; selects the object under the pointer first.
    ContextPlace openContextPlace(int x, int y, bool ctrl);
    // The context menu's items for the place: the empty-selection menu or the object menu.
    void fillContextMenu(Window::BaseMenu& menu, const ContextPlace& place);
    // Whether a drop whose first file is this one can make objects: an object alias, or a file the
    // registry has a source for (by what the readers make of it, as the drop decides).
    static bool acceptsDroppedFile(const std::string& file);
    // Places the dropped files at the frame, the first on the layer, each further one a layer
    // lower. An unsupported file (or an empty name, or one past the last layer) ends the drop, the
    // files before it staying placed, and its reason is posted; false then.
    bool dropFiles(const std::vector<std::string>& files, int layer, int frame);
    // Where a refused drop's reason goes: posted to the main window's error box.
    std::function<void(const std::string& text)> postRefusal;
    // The hover tip's text: the first effect's name, and its display name when that differs.
    static std::string objectTipText(const Edit::Object& object);

    // One row when its layer is visible.
    void paintRow(int layer);

    std::shared_ptr<Edit::Object> hitTestObject(int x, int y) const;

    // The hovered object, its part and midpoint.
    std::shared_ptr<Edit::Object> hover;
    PartHit hoverPart;
    // The header's hovered layer, painted in the hover colour.
    int headerHoverLayer = -1;
    DragKind dragKind() const;
    const ObjectDragSession& session() const { return session_; }
    // The overlays over a saved strip: the guide line of a menu or a drop at a frame, and the
    // playback cursor at the played frame; putting the strip back erases them.
    void drawGuideLine(int64_t frame);
    void drawPlaybackCursor();
    void restoreBackground();
    const TimelineOverlay& overlay() const { return overlay_; }

private:
    bool keyDown(unsigned key) const;
    void setHover(std::shared_ptr<Edit::Object> object, PartHit part);
    void beginDrag(DragKind kind, int x, int y);
    void beginObjectDrag(DragKind kind, int x, int y, int midpoint);
    void moveSelection(int x, int y);
    void stepEdge(int64_t delta);
    // After an applied drag step: the owner's object-change path, with the row of the dragged object
    // only when the step reached nothing else.
    void showStep(bool rowOnly);
    // The time tooltip of an edge or midpoint drag, under the object's row at the dragged frame.
    void showMoveTime();
    // Whether the file dragged over the area is taken; decided once a drag.
    bool acceptsDrag(const std::string& file);
    // A refused drop's reason to the user.
    void tellRefusal(const std::string& text);
    void endDrag(bool clear);
    void finishObjectDrag();
    void selectInRectangle();
    void selectEdgeGroup(DragKind kind);
    SnapTargets snapTargets() const;

    EditComponent& owner_;
    ObjectDragSession session_;
    DragRecord drag_; // scrub, rubber band and pan; object drags keep theirs in the session
    int pressX_ = 0;
    int pressY_ = 0;
    int bandLeft_ = 0;
    int bandTop_ = 0;
    int bandRight_ = 0;
    int bandBottom_ = 0;
    bool bandShown_ = false;
    std::optional<std::pair<std::string, bool>> dragVerdict_; // the dragged file, and whether it is taken
    NameImages names_;
    TimelineOverlay overlay_;
};

} // namespace Component
