#pragma once
// The base of effects with a position that the preview shows as anchors: while a preview frame
// renders they publish handles into the request's anchor list, and the user's drags and clicks on
// them come back as anchor events that change the position items. Three bases specialise it:
// MoveEffect for outputs and controls that place a whole object, MoveXYAnchorEffect and
// MoveXYZAnchorEffect for filters with a point of their own.
#include "effect/anchor_list.h"
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_matrix.h"
#include "effect/object_frames.h"

#include <functional>
#include <optional>

namespace Effect {

// What the object setting panel shows, for the anchors; installed by the panel. Without it a click
// selects no section and the current point is the one of the context's section.
struct SettingPanelAccess {
    // Makes the section of the shown object that holds the frame the current one.
    std::function<void(int frame)> selectSectionAtFrame;
    // The point the panel shows for the object, or none when it shows another object.
    std::function<std::optional<int>(const Edit::Object& object)> currentPoint;
    // The panel's section view mode; 2 shows the sections, so the preview marks the section after
    // the current one too. None: no section view.
    std::function<int()> sectionViewMode;
};
void setSettingPanelAccess(SettingPanelAccess access);
bool hasSettingPanelAccess();
const SettingPanelAccess& settingPanelAccess();

// Anchor flags that these bases set.
namespace AnchorFlag {
inline constexpr std::uint32_t Main = 0x10000; // the main anchor of an output or control
inline constexpr std::uint32_t PerPoint = 0x80000; // a double click moves the cursor to the point
inline constexpr std::uint32_t AxisHandle = 0x100000; // with AxisX, AxisY or AxisZ
inline constexpr std::uint32_t AxisX = 0x4;
inline constexpr std::uint32_t AxisY = 0x8;
inline constexpr std::uint32_t AxisZ = 0x10;
inline constexpr std::uint32_t Corner = 0x200000; // a corner of the frame: a drag resizes
inline constexpr std::uint32_t SizeItem = 0x400000; // the resize changes the source's size
inline constexpr std::uint32_t Snaps = 0x2000000;
inline constexpr std::uint32_t SnapsToOthers = 0x4000000;
inline constexpr std::uint32_t ShowsOnly = 0x20000000; // not focused, or its position moves
} // namespace AnchorFlag

class AnchorEffectBase : public EffectBase {
public:
    // "X", "Y" and, where present, "Z", in this order; owned by the concrete effect.
    const EffectItemNumber::LinkedItems* positionItems = nullptr;

    // The common gate: nothing for a display-locked effect, a locked layer, an effect outside the
    // object's chain, or a filter of an object without the focus; otherwise createAnchors, with
    // the placement's position and the context's time restored afterwards.
    void publishAnchors(EffectContext& context, int width, int height) override;
    // 1 drag: moveAnchor. 2 click: the clipping view switch, or the point's section in the setting
    // panel. 3 double click on a point anchor: the cursor to the point's frame. Others: false.
    bool anchorEvent(Anchor::AnchorEvent& event) override;

    virtual void createAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self, int width,
                               int height) = 0;
    virtual void moveAnchor(Anchor::AnchorEvent& event) = 0;
    // A kind-6 point for a filter, else a kind-8 point.
    virtual Anchor::AnchorItem& addAnchor(Anchor::AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                                          const std::shared_ptr<EffectBase>& self, int index, float x, float y, float z,
                                          const Matrix4& transform, std::uint32_t flags);
    // Only the bases with a point of their own have these; the others raise "not implement.".
    virtual void setCurrentAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                                  std::uint32_t flags);
    virtual void setSectionAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                                  std::uint32_t flags);
    // The clip vector of the anchor's point at time t (frames), moving the context there.
    virtual Vector4 getAnchorPosition(EffectContext& context, double time) = 0;
    // A display-only mark at the transformed point: in the style colour "Anchor" for a filter.
    virtual void drawAnchor(Anchor::AnchorList& list, const std::shared_ptr<EffectBase>& self, const Vector4& point,
                            const Matrix4& transform);

    // The points along the position's movement, as one path (and dots with "DisplayObjectMovePoint"):
    // only when a position item moves and every movement allows a path.
    void drawMotionPath(EffectContext& context, const std::shared_ptr<EffectBase>& self);
    // The times the path samples, in order: e x 32 + 1 evenly from start to end (e the sections,
    // or 2 when every item ignores midpoints), and one at each midpoint.
    static std::vector<double> motionPathTimes(const ObjectFrames& frames, bool ignoreMidpoints);

protected:
    AnchorEffectBase() = default;
    // Links the position items to each other (their movements measure paths together) and makes
    // them the anchor items.
    void setPositionItems(EffectItemNumber::LinkedItems& list, std::initializer_list<EffectItemNumber*> members);

    // Some position item holds more than one value.
    bool positionMoves() const;
    // Every position item holds its own value at point d (a constant one stands for every point),
    // and a movement claims d.
    bool ownsPoint(int pointIndex, int sectionCount) const;
    bool isFilter() const { return role == EffectRole::Filter; }
    // The placement the render engine gives the context, with the centre offsets removed.
    ObjectTransformContext centredPlacement(EffectContext& context) const;
    // Moves the context to the time (frame its integer part) and recomputes its section.
    static void moveContextTo(EffectContext& context, double time);

    // The point anchors of the filters with an x/y or x/y/z point (the position items' count).
    void createPointAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self);
    void setCurrentPointAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                               std::uint32_t flags);
    void setSectionPointAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                               std::uint32_t flags);
    Vector4 getPointAnchorPosition(EffectContext& context, double time);
    void movePointAnchor(Anchor::AnchorEvent& event);

    // The drag's new point: the stored start point moved by the mouse's total offset, through the
    // stored transform. The event's current point becomes it; returns the step from the former.
    Vector3 dragStep(Anchor::AnchorEvent& event) const;
    // Adds the step to the position items at the event's point.
    void addToPosition(const Anchor::AnchorEvent& event, const Vector3& step);
};

// The shared part of the x/y and x/y/z filter bases: the point's anchor, one per stored point while
// the position moves, and the motion path; a drag moves the point's position items.
class PointAnchorEffect : public AnchorEffectBase {
public:
    void createAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self, int, int) override {
        createPointAnchors(context, self);
    }
    void moveAnchor(Anchor::AnchorEvent& event) override { movePointAnchor(event); }
    void setCurrentAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                          std::uint32_t flags) override {
        setCurrentPointAnchor(context, self, index, flags);
    }
    void setSectionAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                          std::uint32_t flags) override {
        setSectionPointAnchor(context, self, index, flags);
    }
    Vector4 getAnchorPosition(EffectContext& context, double time) override {
        return getPointAnchorPosition(context, time);
    }

protected:
    PointAnchorEffect() = default;
};

// The effect's own handle when it may publish anchors for the context's object: the context has a
// list to fill, the effect is not display-locked and sits in the chain of an object on an unlocked
// layer, and, when asked, the object is the one being edited. None otherwise.
std::shared_ptr<EffectBase> anchorPublisher(EffectContext& context, const EffectBase& effect, bool focusedOnly,
                                            const char* place);

// A colour of the section "Color" of the style document, or none without one.
std::optional<Anchor::AnchorColour> styleColour(const char* key);

// The mouse offset (pixels) moves the point through the transform in the preview's area.
Vector4 projectToViewport(const Anchor::AnchorEvent& event, const Vector4& point, const Matrix4& transform);
// Where the drag has taken the anchor: its start point (drag vector 0) moved by the mouse's total
// offset through its drag matrix, with w = 1.
Vector4 draggedPoint(const Anchor::AnchorEvent& event);

} // namespace Effect
