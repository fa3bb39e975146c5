#pragma once
// The anchor base of the effects that place a whole object: the standard outputs, the particle
// output and the group and camera controls. Its anchors are the object's frame (or a point at its
// centre), the clipping view switch, the focused object's axis and corner handles at the point the
// setting panel shows, one anchor per stored point while the position moves, and the motion path.
// A drag moves the position, an axis handle one coordinate, a corner the size or zoom.
#include "effect/anchor_effect_base.h"

namespace Effect {

// The icon of the clipping view switch, shown or hidden; installed by the window. Without it the
// switch has no picture.
using ClippingSwitchIcon = cairo_surface_t* (*)(bool visible);
void setClippingSwitchIcon(ClippingSwitchIcon icon);
bool hasClippingSwitchIcon();

class MoveEffect : public AnchorEffectBase {
public:
    bool centerAnchor = false; // set while anchors are built: anchors at the object's centre
    EffectItemNumber* zoomItem = nullptr; // "拡大率", or none

    // The placement of the camera and group controls (one body for both): the context's placement
    // moved by the position items at the context, nothing else changed. The outputs replace it
    // with their own.
    ObjectTransformContext getOutputView(EffectContext& context) override;

    void createAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self, int width, int height) override;
    void moveAnchor(Anchor::AnchorEvent& event) override;
    // The object's position at the time, through its view.
    Vector4 getAnchorPosition(EffectContext& context, double time) override;

    // The ratio of a corner drag: the new diagonal from the opposite corner, measured along the
    // old one, over the old diagonal; each at least 16 pixels, so a corner dragged past the
    // opposite one gives 16 over the start diagonal.
    static double resizeRatio(float startX, float startY, float newX, float newY, float oppositeX, float oppositeY);

protected:
    MoveEffect() = default;

private:
    // The source's "サイズ" when it is a constant number: a corner drag changes it instead of the
    // zoom.
    EffectItemNumber* sourceSizeItem(const EffectFacts& facts, const Edit::Object& object) const;
    void addCurrentPointHandles(EffectContext& context, const std::shared_ptr<EffectBase>& self, int width, int height,
                                int handleIndex);
    void addPointAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self, int width, int height,
                         std::uint32_t flags);
    void resize(Anchor::AnchorEvent& event);
    void dragAxis(Anchor::AnchorEvent& event);
    // Moves the new point onto a snap point within reach, in the preview's coordinates.
    Vector4 snap(const Anchor::AnchorEvent& event, const Vector4& point) const;
};

} // namespace Effect
