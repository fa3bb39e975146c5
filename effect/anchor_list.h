#pragma once
// The preview handles of one frame. Effects append anchors while a preview frame renders; the video
// worker clears its list before each frame and hands it to the frame's receiver, which shows the
// anchors and sends the user's drags back to the effects that added them. The list stores points
// already projected to normalised device coordinates (x -1 left .. 1 right, y -1 bottom .. 1 top),
// so it does not depend on the preview's size.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
}

namespace Anchor {

struct AnchorPoint {
    float x = 0.0f;
    float y = 0.0f;
};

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
    AnchorList() = default;
    AnchorList(const AnchorList&) = delete;
    AnchorList& operator=(const AnchorList&) = delete;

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
    std::vector<AnchorItem> items_;
};

} // namespace Anchor
