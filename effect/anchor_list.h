#pragma once
// The preview handles of one frame. Effects append anchors while a preview frame renders; the video
// worker clears its list before each frame and hands it to the frame's receiver, which shows the
// anchors and sends the user's drags back to the effects that added them. The list stores points
// already projected to normalised device coordinates (x -1 left .. 1 right, y -1 bottom .. 1 top),
// so it does not depend on the preview's size.
#include "effect/effect_facts.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace Edit {
class Object;
class UpdateSection;
} // namespace Edit
namespace Effect {
class EffectBase;
}

namespace Anchor {

struct AnchorPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// 4 x 4 floats in rows; a point (x, y, z, 1) maps to the clip vector p x M.
using AnchorMatrix = std::array<float, 16>;
// A clip-space vector (X, Y, Z, W), or a point (x, y, z, 1) of the effect's space.
using ClipVector = std::array<float, 4>;
using AnchorColour = std::array<float, 4>; // r, g, b, a

// Whether the preview can show a clip vector: W / Z - 1 > 0 (in front of the near limit).
bool isVisible(const ClipVector& v);
// (X / W, Y / W), in normalised device coordinates.
AnchorPoint project(const ClipVector& v);

// The kinds of anchors.
namespace Kind {
inline constexpr int Handler = 1; // icon button
inline constexpr int Mark = 2; // display only
inline constexpr int ColouredMark = 3; // display only
inline constexpr int Line = 4; // axis handle
inline constexpr int Corner = 5; // corner of a frame
inline constexpr int ObjectPoint = 6;
inline constexpr int ClipPoint = 7;
inline constexpr int Point = 8;
inline constexpr int Rect = 9;
inline constexpr int ColouredPath = 10; // display only
inline constexpr int Path = 11; // display only
inline constexpr int Dot = 12; // display only
inline constexpr int CameraView = 13;
} // namespace Kind

// Index values beyond the sections of an object.
inline constexpr int wholeObjectIndex = 100000000;
inline constexpr int clippingViewIndex = 200000000;
inline constexpr int cameraViewIndex = 200000001;

class AnchorItem {
public:
    AnchorItem() = default;
    // The owner effect is the effect handle's object.
    AnchorItem(int kind, std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect, int index,
               std::uint32_t flags);
    // Items are large: the list moves them when it grows and never copies them.
    AnchorItem(AnchorItem&&) noexcept = default;
    AnchorItem& operator=(AnchorItem&&) noexcept = default;
    AnchorItem(const AnchorItem&) = delete;
    AnchorItem& operator=(const AnchorItem&) = delete;

    // Object, effect, index and flags equal: the same anchor, as a drag finds it again in a new frame.
    bool isSameAnchor(const AnchorItem& other) const;

    int kind = 0;
    std::shared_ptr<Edit::Object> object; // empty for display-only anchors
    std::shared_ptr<Effect::EffectBase> effect; // receives the anchor's events; empty for display-only anchors
    int index = 0; // the object's section, 100000000 the whole object, 2000000xx the view buttons
    std::uint32_t flags = 0;
    const Effect::EffectBase* owner = nullptr; // the adding effect, also for display-only anchors
    std::array<float, 4> colour{}; // coloured marks and paths only
    cairo_surface_t* icon = nullptr; // not owned; the picture of a button
    std::vector<AnchorPoint> points; // normalised device coordinates
    std::vector<AnchorPoint> snapPoints;
    // Stored by the adding effect and handed back unchanged in every drag event.
    std::array<float, 16> dragMatrix{};
    std::array<std::array<float, 4>, 5> dragVectors{};
    std::string name;
    std::uint32_t tag = 0;
    // Computed by the preview from the points; empty in a freshly filled list.
    std::vector<AnchorPoint> screenPoints;
    AnchorPoint screenCentre;
    float screenRadius = 0.0f;
};

class AnchorList {
public:
    using ObjectHandle = std::shared_ptr<Edit::Object>;
    using EffectHandle = std::shared_ptr<Effect::EffectBase>;

    AnchorList() = default;
    AnchorList(const AnchorList&) = delete;
    AnchorList& operator=(const AnchorList&) = delete;

    // The adders take points of the effect's space and the transform M that the effect computed;
    // the list keeps the projected points. Those that return an item return the empty item when
    // nothing was added (the point or shape is not visible), so that the caller may fill it either
    // way.

    // Kind 9: the width x height rectangle centred on the origin in the plane z = 0, clipped to
    // what is visible; flags 0x2000000 or 0x4000000 also record its corners as snap points when
    // it lies parallel to the view.
    AnchorItem& addRectAnchor(ObjectHandle object, EffectHandle effect, int index, int width, int height,
                              const AnchorMatrix& m, std::uint32_t flags);
    // Kinds 8, 6 and 7: one projected point.
    AnchorItem& addPointAnchor(ObjectHandle object, EffectHandle effect, int index, float x, float y, float z,
                               const AnchorMatrix& m, std::uint32_t flags);
    AnchorItem& addObjectPointAnchor(ObjectHandle object, EffectHandle effect, int index, float x, float y, float z,
                                     const AnchorMatrix& m, std::uint32_t flags);
    AnchorItem& addClipPointAnchor(ObjectHandle object, EffectHandle effect, int index, float x, float y, float z,
                                   const AnchorMatrix& m, std::uint32_t flags);
    // Kind 4, an axis handle from start to end; its drag context is M and the position twice.
    void addLineAnchor(const ClipVector& start, const ClipVector& end, ObjectHandle object, EffectHandle effect,
                       int index, float x, float y, float z, const AnchorMatrix& m, std::uint32_t flags);
    // Kind 5: a corner with its two neighbours; drag context M, c0 twice, c2, c3 and the position.
    void addCornerAnchor(const ClipVector& corner, const ClipVector& previous, const ClipVector& next,
                         ObjectHandle object, EffectHandle effect, int index, const ClipVector& c0,
                         const ClipVector& c2, float x, float y, float z, const ClipVector& c3, const AnchorMatrix& m,
                         std::uint32_t flags);
    // The four corner handles of a width x height rectangle: shown through A, each carrying its own
    // and the opposite corner through B, and v.
    void addFrameAnchors(ObjectHandle object, EffectHandle effect, int index, int width, int height, float x, float y,
                         float z, const ClipVector& v, const AnchorMatrix& b, const AnchorMatrix& a,
                         const AnchorMatrix& m, std::uint32_t flags);
    // Display only: the runs of visible clip vectors as paths (kind 10 with a colour, else 11), a
    // mark (3 with a colour, else 2) and a dot (12).
    void addPathAnchor(const Effect::EffectBase* effect, std::span<const ClipVector> vectors,
                       const std::optional<AnchorColour>& colour = std::nullopt);
    void addMarkAnchor(const Effect::EffectBase* effect, const ClipVector& vector,
                       const std::optional<AnchorColour>& colour = std::nullopt);
    void addDotAnchor(const Effect::EffectBase* effect, const ClipVector& vector);
    // Kind 1, a button docked with the icons: always added, flags exactly 0x68000.
    AnchorItem& addHandlerAnchor(ObjectHandle object, EffectHandle effect, int index, cairo_surface_t* icon);

    // Builds a new item in place at the end and returns it, so that the caller can fill it.
    AnchorItem& append(int kind, std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                       int index, std::uint32_t flags);
    // Destroys every item; the storage stays for the next frame.
    void clear() { items_.clear(); }
    // The preview takes a finished frame's anchors by swapping lists.
    void swap(AnchorList& other) noexcept { items_.swap(other.items_); }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    std::size_t capacity() const { return items_.capacity(); }
    AnchorItem& operator[](std::size_t index) { return items_[index]; }
    const AnchorItem& operator[](std::size_t index) const { return items_[index]; }
    std::vector<AnchorItem>::iterator begin() { return items_.begin(); }
    std::vector<AnchorItem>::iterator end() { return items_.end(); }
    std::vector<AnchorItem>::const_iterator begin() const { return items_.begin(); }
    std::vector<AnchorItem>::const_iterator end() const { return items_.end(); }

    // What an adder that adds nothing returns: never in a list; what callers write into it is
    // never read.
    static AnchorItem& emptyItem();

private:
    AnchorItem& addProjectedPoint(int kind, ObjectHandle object, EffectHandle effect, int index, float x, float y,
                                  float z, const AnchorMatrix& m, std::uint32_t flags);
    AnchorItem& appendDisplayOnly(int kind, const Effect::EffectBase* effect);

    std::vector<AnchorItem> items_;
};

// A corner that the preview offers to object snapping, in normalised device coordinates.
struct AnchorSnapPoint {
    const Edit::Object* object = nullptr; // none for the frame's own corners
    float x = 0.0f;
    float y = 0.0f;
};

// What the preview's anchor control shows the effects while they handle one of its events: where
// the frame is drawn, the anchors that can be hit, the corners to snap to, the objects that move
// with the drag, and a scratch list for the effects' snapping. The control owns it.
struct AnchorViewState {
    // The frame image in control pixels.
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    std::vector<const AnchorItem*> hitList;
    std::vector<AnchorSnapPoint> snapList;
    std::vector<const Edit::Object*> draggedObjects;
    std::vector<AnchorPoint> scratch;
};

// Event types.
namespace EventType {
inline constexpr int Drag = 1;
inline constexpr int Click = 2;
inline constexpr int DoubleClick = 3;
inline constexpr int RightDrag = 4;
} // namespace EventType

// What an effect's anchorEvent receives: the anchor's identity and drag context, copied from the
// item when the press began, and the mouse movement. The control keeps one per dragged anchor for
// the whole drag, so what an effect writes into the drag context stays for its next step.
class AnchorEvent {
public:
    AnchorEvent() = default;
    AnchorEvent(const AnchorItem& item, int type, const AnchorViewState* control = nullptr);

    const AnchorViewState* control = nullptr; // the sending control, or none
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    int index = 0;
    std::uint32_t flags = 0;
    int type = 0;
    std::array<float, 16> dragMatrix{};
    std::array<std::array<float, 4>, 5> dragVectors{};
    std::string name;
    std::uint32_t tag = 0;
    int totalX = 0, totalY = 0; // pixels since the press, after the axis lock
    int stepX = 0, stepY = 0; // pixels since the previous event of this drag
    // The modifier keys held at the time of the event (the camera's pan and zoom drags).
    bool shift = false;
    bool ctrl = false;
    // The edit section of the drag step or click; an effect that changes the model changes it
    // inside this section (the project lock is not re-entrant). None: the effect opens its own.
    Edit::UpdateSection* section = nullptr;
    // What the effect reads about objects, scenes and placements; filled by the sender, which
    // holds the model and the render engine.
    Effect::EffectFacts facts;
};

} // namespace Anchor
