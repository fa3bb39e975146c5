#pragma once
// The anchors of the preview frame on screen: lays them out over the image rectangle, draws them,
// finds the one under the mouse and turns presses, drags, double clicks and arrow keys into the
// anchor events of the effects that published them, one undo step per drag and one edit section
// per drag step. The window side (modifier keys, double clicks, the mouse drag, brushes) is asked
// through the virtual operations, so that the rules run without a display. Main thread only.
#include "effect/anchor_list.h"
#include "effect/effect_facts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace Edit {
class EditService;
}
namespace Window {
class WindowMouse;
}

namespace Anchor {

// The screen members of an item for a frame centred on (cx, cy) with half sizes (hw, hh): each
// point at (cx + x * hw, cy - y * hh), the centre, and by kind the enlarged small area (9), the
// axis handle's rescaled end and pixel factor (4) or the corner pushed off its neighbours (5).
void updateScreenPoints(AnchorItem& item, float cx, float cy, float hw, float hh);
// Whether the control point (x, y) hits the item's screen shape.
bool hitTest(const AnchorItem& item, float x, float y);

// Flags the control itself reads.
namespace ControlFlag {
inline constexpr std::uint32_t AxisX = 0x4;
inline constexpr std::uint32_t AxisY = 0x8;
inline constexpr std::uint32_t AxisZ = 0x10;
inline constexpr std::uint32_t ToolTip = 0x8000;
inline constexpr std::uint32_t ObjectAnchor = 0x10000;
inline constexpr std::uint32_t Docked = 0x20000;
inline constexpr std::uint32_t Button = 0x40000;
inline constexpr std::uint32_t FixedToolTip = 0x200000;
inline constexpr std::uint32_t SizeItem = 0x400000;
inline constexpr std::uint32_t OffersSnaps = 0x4000000;
inline constexpr std::uint32_t NeverDrawn = 0x8000000;
inline constexpr std::uint32_t NeverHit = 0x10000000;
inline constexpr std::uint32_t HoverOnly = 0x20000000;
inline constexpr std::uint32_t RawOffset = 0x40000000;
} // namespace ControlFlag

class AnchorControl {
public:
    // Drag states.
    static constexpr int idle = 0;
    static constexpr int leftDrag = 1;
    static constexpr int rightDrag = 2;

    explicit AnchorControl(Edit::EditService* edit);
    virtual ~AnchorControl() = default;
    AnchorControl(const AnchorControl&) = delete;
    AnchorControl& operator=(const AnchorControl&) = delete;

    // The frame's anchors; replaced whenever a preview frame arrives, then laid out again.
    AnchorList anchors;
    // Whether the effect refuses to write what a drag step asked (a camera whose items cannot take
    // it); the cursor then says so. Set by the program's wiring; none: nothing is refused.
    std::function<bool(const AnchorEvent& event)> dragRefused;

    // Where the frame image is shown (control pixels) and the control's size.
    void setImageRect(float left, float top, float right, float bottom, float controlWidth, float controlHeight);
    void layoutAnchors();
    AnchorItem* findAnchorAt(int x, int y);
    AnchorItem* findCameraAnchor();
    bool setHoverAnchor(AnchorItem* item);
    void clearHoverAnchor();
    AnchorItem* hoverAnchor() const { return hover_; }

    // The object a context menu at the point is about: that of a whole-object anchor, or of the
    // whole-object anchor that a section anchor stands for; none for other anchors or with Ctrl.
    std::shared_ptr<Edit::Object> contextObjectAt(int x, int y);
    // The press rules of the left button (x, y in control pixels).
    void pressAnchor(int x, int y);
    // button: 1 left, 2 right.
    void beginAnchorDrag(int x, int y, int button, AnchorItem* item);
    void moveAnchorDrag(int totalX, int totalY);
    // An arrow key nudges a running drag by one pixel; false for other keys and when idle.
    bool nudgeAnchorDrag(unsigned key);
    void endAnchorDrag();

    // Draws every anchor into the context, the control's top-left corner at (originX, originY).
    void drawAnchors(cairo_t* context, float originX = 0, float originY = 0);
    // The style colour of the item's brush.
    const char* getAnchorBrush(const AnchorItem& item) const;
    void drawAnchor(cairo_t* context, const AnchorItem& item, cairo_pattern_t* brush, float width, bool dashed,
                    bool hovered);
    // The hovered anchor's tooltip, empty when it has none.
    std::string toolTipText() const;

    int dragState() const { return dragState_; }
    const AnchorViewState& viewState() const { return view_; }
    const std::vector<AnchorEvent>& dragEvents() const { return events_; }

protected:
    // The window side; the defaults stand for no window.
    virtual bool keyHeld(unsigned /*key*/) const { return false; }
    virtual bool isDoubleClick() const { return false; }
    // Later moves come to moveAnchorDrag; the drag cursor when dragging anchors.
    virtual void startMouseDrag(bool /*dragCursor*/) {}
    // A failed drag step gives the mouse back.
    virtual void cancelMouseDrag() {}
    // The drag cursor, or the not-allowed one while the effect refuses the drag.
    virtual void showDragRefused(bool /*refused*/) {}
    // The brush of a style colour.
    virtual cairo_pattern_t* styleBrush(const char* key) const;
    // The control that a selection by click names.
    virtual Window::WindowMouse* selectionControl() { return nullptr; }
    // What the effects read about the model and the render engine.
    virtual Effect::EffectFacts eventFacts() const;
    virtual void repaintAnchors() {}

    Edit::EditService* edit_;

private:
    bool sendEvent(AnchorEvent& event);
    void queueDrag(const AnchorItem& item, int type);
    bool isSelectedObjectAnchor(const AnchorItem& item) const;
    bool isFocusObject(const AnchorItem& item) const;
    // The object's whole-object anchor of the item's effect, for a section anchor.
    AnchorItem* wholeObjectAnchorOf(const AnchorItem& item);
    void failDrag(const std::exception_ptr& failure);

    AnchorViewState view_;
    float controlWidth_ = 0;
    float controlHeight_ = 0;
    AnchorItem* hover_ = nullptr;
    std::shared_ptr<Effect::EffectBase> hoverEffect_;
    int hoverIndex_ = 0;
    std::uint32_t hoverFlags_ = 0;
    int dragState_ = idle;
    int lastX_ = 0;
    int lastY_ = 0;
    std::vector<AnchorEvent> events_;
};

} // namespace Anchor
