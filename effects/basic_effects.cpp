/*
 * Moves, scales, fades, turns, pads and inverts an object's picture. The first four accumulate
 * into `context.transform` and hand the image on untouched, so repeated filters combine; padding
 * and inverting draw into new work images through pixel shaders. The move filter also supplies
 * anchors: `createAnchors` takes its own offset out of the transform, then `offsetPlacement` and
 * `addOffsetAnchor` put back the offset of each anchored point. The inversion shaders live in one
 * record that `createCommonResource` fills and `shareResource` passes on, and this has to happen
 * before `filterVideo` has an inversion to draw.
 */
#include "effects/basic_effects.h"

#include "effect/model_environment.h"
#include "effect/movement_base.h"
#include "effect/object_frames.h"
#include "effect/placement_services.h"
#include "effects/filter_gpu.h"
#include "media/builtin_shader_set.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"

#include <utility>

namespace Effect {
namespace {

void writeBasicHeader(EffectBase& effect, const char* name) {
    writeEffectHeader(effect, name, EffectRole::Filter, EffectMedia::Video);
}

} // namespace

BasicMove::BasicMove() {
    writeBasicHeader(*this, "座標");
    setPositionItems(positionList, {&x, &y, &z});
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicMove::createInstance() { return std::make_shared<BasicMove>(); }

BasicScale::BasicScale() {
    writeBasicHeader(*this, "拡大率");
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicScale::createInstance() { return std::make_shared<BasicScale>(); }

BasicAlpha::BasicAlpha() {
    writeBasicHeader(*this, "透明度");
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicAlpha::createInstance() { return std::make_shared<BasicAlpha>(); }

BasicAngle::BasicAngle() {
    writeBasicHeader(*this, "回転");
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicAngle::createInstance() { return std::make_shared<BasicAngle>(); }

BasicExpand::BasicExpand() {
    writeBasicHeader(*this, "領域拡張");
    setDefaultCheck(fill, false);
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicExpand::createInstance() { return std::make_shared<BasicExpand>(); }

BasicInvert::BasicInvert() {
    writeBasicHeader(*this, "反転");
    for (auto* item : {&flipVertical, &flipHorizontal, &invertLuminance, &invertHue, &invertTransparency})
        setDefaultCheck(*item, false);
    label = "基本効果";
}

std::shared_ptr<EffectBase> BasicInvert::createInstance() { return std::make_shared<BasicInvert>(); }

// The four placement filters only change what the output will do with the image.

ImageHandle BasicMove::filterVideo(EffectContext& context, ImageHandle image) {
    auto& placement = context.transform;
    placement.x += static_cast<float>(x.getValue(context));
    placement.y += static_cast<float>(y.getValue(context));
    placement.z += static_cast<float>(z.getValue(context));
    return image;
}

// Adds one anchor at the current offset. If the position moves and the object has the focus, it
// also adds one for each point between sections and draws the path through them.
void BasicMove::createAnchors(EffectContext& context, const std::shared_ptr<EffectBase>& self, int, int) {
    // The chain has already added this filter's offset; the anchors add it back per point.
    context.transform.x -= static_cast<float>(x.getValue(context));
    context.transform.y -= static_cast<float>(y.getValue(context));
    context.transform.z -= static_cast<float>(z.getValue(context));
    // Comes before the loop over the points because `setSectionAnchor` moves the context to other
    // frames, while this anchor takes its values at the context's present time.
    setCurrentAnchor(context, self, Anchor::wholeObjectIndex, 0);
    if (!positionMoves()) return;
    if (!context.facts.modelFacts("Effect::BasicMove::createAnchors").isFocusObject(*context.scene, *context.object))
        return;
    // n midpoints cut the object into n + 1 sections with n + 2 end points, hence the inclusive
    // loop: 2 midpoints give 3 sections and points 0 to 3.
    const int sections = context.objectFrames().midpointCount() + 1;
    for (int point = 0; point <= sections; ++point) setSectionAnchor(context, self, point, AnchorFlag::PerPoint);
    drawMotionPath(context, self);
}

// Adds the offset to a copy and leaves `context.transform` alone, so that the offsets of
// successive anchors do not pile up.
ObjectTransformContext BasicMove::offsetPlacement(EffectContext& context, double dx, double dy, double dz) const {
    ObjectTransformContext placement = centredPlacement(context);
    placement.x += static_cast<float>(dx);
    placement.y += static_cast<float>(dy);
    placement.z += static_cast<float>(dz);
    return placement;
}

// Places the anchor on the object's own origin (0, 0, 0) as seen through the given placement. The
// caller must have added the offset to that placement already.
void BasicMove::addOffsetAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                                std::uint32_t flags, const ObjectTransformContext& placement) {
    const auto& placements = context.facts.placements("Effect::BasicMove::setCurrentAnchor");
    const Matrix4 transform =
        multiply(placements.getObjectWorldMatrix(placement), placements.getViewProjectionMatrix(placement));
    auto& item = addAnchor(*context.anchorList, context.object, self, index, 0, 0, 0, transform, flags);
    // A drag is turned back into the parent's space, where the offset is added.
    item.dragMatrix = placements.getCameraGroupMatrix(placement);
    item.dragVectors[0] = item.dragVectors[1] = Vector4{placement.x, placement.y, placement.z, 1};
}

void BasicMove::setCurrentAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                                 std::uint32_t flags) {
    const auto placement = offsetPlacement(context, x.getValue(context), y.getValue(context), z.getValue(context));
    const bool focused =
        context.facts.modelFacts("Effect::BasicMove::setCurrentAnchor").isFocusObject(*context.scene, *context.object);
    const bool moving = positionMoves();
    // The anchor can be dragged only when the object has the focus and the position stands still.
    // A moving position has no single offset to change, so its points get anchors of their own and
    // this one just shows where the object is.
    if (!focused || moving) flags |= AnchorFlag::ShowsOnly;
    addOffsetAnchor(context, self, index, flags, placement);
    if (focused && !moving) {
        const auto& placements = context.facts.placements("Effect::BasicMove::setCurrentAnchor");
        drawAnchor(*context.anchorList, self, Vector4{0, 0, 0, 1},
                   multiply(placements.getObjectWorldMatrix(placement), placements.getViewProjectionMatrix(placement)));
    }
}

// Maps point i of an object with n midpoints to an index in an item's list of `count` values. A
// single value serves every point. Otherwise the first and last points take the first and last
// values, and a midpoint has a slot only if the list holds one value per point. With n = 2, four
// values give slots 0, 1, 2, 3, while two values give 0, none, none, 1.
std::optional<int> BasicMove::valueSlot(int count, int i, int n) {
    if (count < 2 || i <= 0) return 0;
    if (i < n + 1) return count == n + 2 ? std::optional<int>(i) : std::nullopt;
    return count - 1;
}

// Adds the anchor of one point, or nothing if a coordinate has no value there: with one midpoint,
// three values for X but two for Y, point 1 gets no anchor even though X has a value for it.
void BasicMove::setSectionAnchor(EffectContext& context, const std::shared_ptr<EffectBase>& self, int index,
                                 std::uint32_t flags) {
    const ObjectFrames frames = context.objectFrames();
    const EffectItemNumber* coordinates[] = {&x, &y, &z};
    double values[3] = {};
    bool claimed = false;
    for (int i = 0; i < 3; ++i) {
        const auto& item = *coordinates[i];
        const auto slot = valueSlot(static_cast<int>(item.values.size()), index, frames.midpointCount());
        if (!slot) return;
        values[i] = item.getPointValue(*slot);
        if (item.movement() && item.movement()->isOwnPoint(item, index)) claimed = true;
    }
    // One coordinate whose movement counts the point as its own is enough; the others just
    // contribute their values.
    if (!claimed) return;
    // Precedes `offsetPlacement` so that the placement is the one at the point's frame. The
    // context is left at that frame, and the next point moves it again.
    moveContextTo(context, frames.pointFrame(index));
    addOffsetAnchor(context, self, index, flags, offsetPlacement(context, values[0], values[1], values[2]));
}

// Carries the object's origin through the same matrices as the anchors, so equal values give the
// same spot. The transform must come without this filter's offset, as `createAnchors` leaves it,
// or the offset would count twice.
Vector4 BasicMove::getAnchorPosition(EffectContext& context, double time) {
    moveContextTo(context, time);
    const auto placement = offsetPlacement(context, x.getValueAtFrame(context, time), y.getValueAtFrame(context, time),
                                           z.getValueAtFrame(context, time));
    const auto& placements = context.facts.placements("Effect::BasicMove::getAnchorPosition");
    return transformPoint(
        0, 0, 0, 1,
        multiply(placements.getObjectWorldMatrix(placement), placements.getViewProjectionMatrix(placement)));
}

// Each axis is multiplied by the common scale and by its own, both in percent: a scale of 50 with
// X at 200 and Y at 100 gives factors of 1 and 0.5.
ImageHandle BasicScale::filterVideo(EffectContext& context, ImageHandle image) {
    auto& placement = context.transform;
    // A scale of 0 is kept: the output then draws nothing.
    const auto s = static_cast<float>(scale.getValue(context) * 0.01);
    placement.zoomX *= s;
    placement.zoomY *= s;
    placement.zoomZ *= s;
    placement.zoomX *= static_cast<float>(x.getValue(context) * 0.01);
    placement.zoomY *= static_cast<float>(y.getValue(context) * 0.01);
    placement.zoomZ *= static_cast<float>(z.getValue(context) * 0.01);
    return image;
}

// Transparency multiplies what earlier filters left: 25 percent keeps 0.75 of the alpha, and two
// filters of 50 percent leave 0.25, not 0.
ImageHandle BasicAlpha::filterVideo(EffectContext& context, ImageHandle image) {
    context.transform.alpha *= static_cast<float>(1 - transparency.getValue(context) * 0.01);
    return image;
}

// Angles are summed axis by axis instead of being composed as rotations: 30 and then 60 on Z make
// 90, whatever the other axes hold.
ImageHandle BasicAngle::filterVideo(EffectContext& context, ImageHandle image) {
    auto& placement = context.transform;
    placement.rotationX += static_cast<float>(x.getValue(context));
    placement.rotationY += static_cast<float>(y.getValue(context));
    placement.rotationZ += static_cast<float>(z.getValue(context));
    return image;
}

ImageHandle BasicExpand::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::BasicExpand::filterVideo";
    const int t = roundToInt(top.getValue(context)), b = roundToInt(bottom.getValue(context));
    const int l = roundToInt(left.getValue(context)), r = roundToInt(right.getValue(context));
    // Margins are whole pixels by now, so one that rounds to 0 adds nothing. A single positive
    // margin is enough to go on.
    if (t <= 0 && b <= 0 && l <= 0 && r <= 0) return image;
    // A result over the work-image limit throws here; the given image goes with the handle.
    auto result = createWorkImage(static_cast<long long>(image->width) + l + r,
                                  static_cast<long long>(image->height) + t + b, place);
    auto& shaders = filterDrawResources(place).shaders;
    // The offset is negative because it leads from a result pixel back to the source: with 10 on
    // the left and 5 on the right, a picture 100 wide becomes 115 wide, and column 10 reads source
    // column 0.
    shaders.setConstants(Shader::OffsetConstants{{-l, -t}});
    shaders.image(fill.value ? Shader::OffsetCopyClamped : Shader::OffsetCopy).draw(*result, *image, nullptr);
    return result;
}

// Without draw resources this loads nothing and leaves the record as it was. The slot numbers must
// match the passes in `filterVideo`: 0 flips, 1 changes colour, 2 changes alpha.
void BasicInvert::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shaders[0] = loadFilterPixelShader("invert_flip.frag");
    made->shaders[1] = loadFilterPixelShader("invert_color.frag");
    made->shaders[2] = loadFilterPixelShader("invert_alpha.frag");
    // Assigned only after all three loads, so an exception from one of them leaves no half-filled
    // record behind.
    resource_ = std::move(made);
}

// Copies the pointer, not the shaders, so the prototype must have its record by now; one loaded
// later would not reach this instance. A prototype of another type changes nothing.
void BasicInvert::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<BasicInvert*>(&prototype)) resource_ = same->resource_;
}

ImageHandle BasicInvert::filterVideo(EffectContext&, ImageHandle image) {
    constexpr const char* place = "Effect::BasicInvert::filterVideo";
    const bool flip = flipVertical.value || flipHorizontal.value;
    const bool color = invertLuminance.value || invertHue.value;
    // With no option set, the image returns before the shader record is required.
    if (!flip && !color && !invertTransparency.value) return image;
    auto& shared = requireRecord(resource_, place);
    auto& shaders = filterDrawResources(place).shaders;
    // Each pass draws the current image into a new one, which then replaces it.
    const auto pass = [&](Media::PixelShader& shader) {
        auto result = createWorkImage(image->width, image->height, place);
        shader.draw(*result, *image, nullptr);
        image = std::move(result);
    };
    if (flip) {
        // Starts as the identity, offset 0 and step 1. A flipped axis starts at its last pixel and
        // steps back: at width 100, offset 99 and step -1 lead column 0 to 99 and column 99 to 0.
        FlipConstants block{{0, 0}, {1, 1}};
        if (flipHorizontal.value) {
            block.offset[0] = static_cast<std::int32_t>(image->width) - 1;
            block.step[0] = -1;
        }
        if (flipVertical.value) {
            block.offset[1] = static_cast<std::int32_t>(image->height) - 1;
            block.step[1] = -1;
        }
        shaders.setConstants(block);
        pass(*shared.shaders[0]);
    }
    if (color) {
        // Luminance and hue share one pass. Offset 0 with step 1 leaves a value as it is, and
        // offset 1 with step -1 gives 1 - value, so 0.2 becomes 0.8.
        ColorConstants block{0, 1, 1};
        if (invertLuminance.value) {
            block.offset = 1;
            block.step = -1;
        }
        if (invertHue.value) block.invert = -1;
        shaders.setConstants(block);
        pass(*shared.shaders[1]);
    }
    // Works on the output of the passes before it and sets no constants of its own.
    if (invertTransparency.value) pass(*shared.shaders[2]);
    return image;
}

} // namespace Effect
