/*
 * Crops an image at its edges, or multiplies it by a line, band, sector or mask shape drawn with a
 * pixel shader. The crop makes a smaller image and moves the object's transform; the other filters
 * draw into the image they are given and return it. Their shaders and constant block sit in a
 * record that createCommonResource builds and shareResource passes on, so one of these must run
 * before a draw. Instances share that record, so the block is rewritten before each draw. For the
 * crop, publishAnchors sets out the edge handles and anchorEvent turns their drags into new cut
 * values.
 */
#include "effects/clip_filters.h"

#include "effect/anchor_effect_base.h"
#include "effect/effect_service.h"
#include "effect/object_frames.h"
#include "effect/placement_services.h"
#include "effects/blur_filters.h"
#include "effects/default_effects.h"
#include "effects/filter_gpu.h"
#include "foundation/exception.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {
constexpr const char* category = "クリッピング";
}

ClipFilter::ClipFilter() {
    writeEffectHeader(*this, "クリッピング", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(moveCenter, false);
    label = category;
}

std::shared_ptr<EffectBase> ClipFilter::createInstance() { return std::make_shared<ClipFilter>(); }

LineClipFilter::LineClipFilter() {
    writeEffectHeader(*this, "斜めクリッピング", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&centerX, &centerY});
    label = category;
}

std::shared_ptr<EffectBase> LineClipFilter::createInstance() { return std::make_shared<LineClipFilter>(); }

AngleClipFilter::AngleClipFilter() {
    writeEffectHeader(*this, "扇クリッピング", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&centerX, &centerY});
    setDefaultCheck(centered, false);
    label = category;
}

std::shared_ptr<EffectBase> AngleClipFilter::createInstance() { return std::make_shared<AngleClipFilter>(); }

MaskFilter::MaskFilter() {
    writeEffectHeader(*this, "マスク", EffectRole::Filter, EffectMedia::Video);
    setPositionItems(positionList, {&x, &y});
    // This is the address of the filter's own check, so a member-wise copy of a filter would still
    // point at the check of the one it was copied from.
    mask.fitScene = &fitScene;
    setDefaultCheck(fitScene, false);
    setDefaultCheck(invertMask, false);
    setDefaultCheck(fitSize, false);
    label = category;
}

std::shared_ptr<EffectBase> MaskFilter::createInstance() { return std::make_shared<MaskFilter>(); }

namespace {

// Blend states: the target times the drawn alpha, or times one minus it.
constexpr std::size_t keepWhereDrawn = 7;
constexpr std::size_t keepWhereNotDrawn = 8;
constexpr std::size_t borderSampler = 0;
// Radians in one degree, pi / 180.
constexpr float degree = 0.017453292f;

// The alpha shader drawn into the image itself, multiplying it.
void drawAlpha(Media::PixelShader& shader, Media::ResourceBuffer& image, const Media::ConstantBufferCommon& constants,
               std::size_t blend, const char* place) {
    // The shader gets constants but no source image. The multiplication is done by the blend state
    // on what the target already holds, so no copy of the image is needed.
    auto& resources = filterDrawResources(place);
    shader.drawNoSource(image, &constants, resources.blendStates[blend]);
}

} // namespace

ImageHandle ClipFilter::filterVideo(EffectContext& context, ImageHandle image) {
    // The cuts are rounded to whole pixels before the test, so a value of 0.4 on an edge counts as
    // no cut and the image can come back as it is.
    const int t = roundToInt(top.getValue(context)), b = roundToInt(bottom.getValue(context));
    const int l = roundToInt(left.getValue(context)), r = roundToInt(right.getValue(context));
    if (t == 0 && b == 0 && l == 0 && r == 0) return image;
    // A 100 x 80 image with left 10, right 30 and bottom 20 leaves 60 x 60 pixels. Their centre
    // was at (40, 30) in the old image, whose own centre is (50, 40), so the transform moves by
    // (-10, -10), which is (l - r) / 2 and (t - b) / 2.
    const long long width = static_cast<long long>(image->width) - l - r;
    const long long height = static_cast<long long>(image->height) - t - b;
    // Nothing left is no error: the object is not drawn further.
    if (width <= 0 || height <= 0) return nullptr;
    auto result = createWorkImage(width, height, "Effect::ClipFilter::filterVideo");
    result->copyRegion(*image, l, t, static_cast<int>(width), static_cast<int>(height));
    // The uncut part stays where it was on screen, unless the pivot is to centre it.
    if (!moveCenter.value) Effect::moveCenter(context.transform, (l - r) / 2.0f, (t - b) / 2.0f);
    return result;
}

void ClipFilter::publishAnchors(EffectContext& context, int width, int height) {
    constexpr const char* place = "Effect::ClipFilter::publishAnchors";
    const auto self = anchorPublisher(context, *this, true, place);
    if (!self) return;
    const auto& placements = context.facts.placements(place);
    ObjectTransformContext placement;
    placements.getObjectTransformContext(context, placement);
    // Leads from object coordinates through the world to the projected view. The anchors are
    // placed with it, and it is stored again as their drag matrix so that a drag is measured in
    // the same space.
    const Matrix4 transform =
        multiply(placements.getObjectWorldMatrix(placement), placements.getViewProjectionMatrix(placement));
    // The point a drag writes: the one the frame lies on, else every point (only an item with one
    // value can be edited between points).
    const auto frames = context.objectFrames();
    // With 3 sections, the first frame of section 1 gives point 1 and the object's end frame gives
    // point 3, the section count. A frame inside a section matches neither test and keeps
    // EveryPoint. The end is tested first, so it wins where both tests hold.
    int point = EffectItemNumber::EveryPoint;
    if (context.frame == frames.end)
        point = context.section.count;
    else if (context.section.offset == 0)
        point = context.section.index;
    const float w = static_cast<float>(width) / 2, h = static_cast<float>(height) / 2;
    // Positions are measured from the image centre with y downwards: for a 200 x 100 image the
    // left handle is at (-100, 0) and the top one at (0, -50).
    const struct {
        EffectItemNumber& item;
        float x, y;
        std::uint32_t flag;
    } edges[] = {{left, -w, 0, leftEdge}, {top, 0, -h, topEdge}, {right, w, 0, rightEdge}, {bottom, 0, h, bottomEdge}};
    for (const auto& edge : edges) {
        if (!edge.item.isPointEditable(context)) continue;
        auto& anchor = context.anchorList->addClipPointAnchor(context.object, self, point, edge.x, edge.y, 0, transform,
                                                              edge.flag);
        anchor.dragMatrix = transform;
        // The second vector is the position anchorEvent measures from and moves forward after an
        // accepted change, so it has to start at the handle itself.
        anchor.dragVectors[0] = anchor.dragVectors[1] = {edge.x, edge.y, 0, 1};
    }
}

bool ClipFilter::anchorEvent(Anchor::AnchorEvent& event) {
    if (event.type != Anchor::EventType::Drag) return false;
    const Vector4 moved = draggedPoint(event);
    const auto& accepted = event.dragVectors[1];
    const double dx = moved[0] - accepted[0], dy = moved[1] - accepted[1];
    // An event without an object is treated as having no midpoints.
    const int midpoints = event.object ? event.facts.framesOf(*event.object).midpointCount() : 0;
    bool changed = false;
    // Moving an edge inwards raises its cut, hence the opposite signs for opposite edges. Dragging
    // the right handle from x = 50 to 44 gives dx = -6 and passes +6 to the right cut.
    if (event.flags & leftEdge) changed |= left.updateValue(event.index, midpoints, dx);
    if (event.flags & rightEdge) changed |= right.updateValue(event.index, midpoints, -dx);
    if (event.flags & topEdge) changed |= top.updateValue(event.index, midpoints, dy);
    if (event.flags & bottomEdge) changed |= bottom.updateValue(event.index, midpoints, -dy);
    // A movement below a whole pixel changes nothing yet and adds up with the next ones.
    if (changed) event.dragVectors[1] = moved;
    // A drag counts as handled even when no value has changed yet.
    return true;
}

void LineClipFilter::createCommonResource() {
    // Without draw resources nothing is built and resource_ keeps what it held. Otherwise the
    // record is completed before it is stored, so an exception on the way does not leave a
    // half-filled one behind.
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shaders[0] = loadFilterPixelShader("clip_line.frag");
    // The same shader source with BAND defined; clip takes this one for a non-zero width, positive
    // or negative.
    made->shaders[1] = loadFilterPixelShader("clip_line.frag", "#define BAND\n");
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void LineClipFilter::shareResource(EffectBase& prototype) {
    // A prototype of another class leaves resource_ as it is.
    if (auto* same = dynamic_cast<LineClipFilter*>(&prototype)) resource_ = same->resource_;
}

void LineClipFilter::clip(Media::ResourceBuffer& image, float angleDegrees, int bandWidth, float centerX, float centerY,
                          int blurWidth) {
    constexpr const char* place = "Effect::LineClipFilter::clip";
    auto& shared = requireRecord(resource_, place);
    const float theta = angleDegrees * degree;
    // The offset is the negated pixel position of the line's point: a 200 x 100 image with centre
    // X 10 gives (-110, -50). Angle 0 gives the direction (0, -1), towards the top, and 90 gives
    // (1, 0), towards the right. A blur of 0 still yields an edge length of 1 rather than 0. Half
    // the band width keeps its sign, which is how the shader is told of a negative width.
    const Constants block{{-(image.width / 2.0f + centerX), -(image.height / 2.0f + centerY)},
                          {std::sin(theta), -std::cos(theta)},
                          static_cast<float>(blurWidth + 1),
                          static_cast<float>(bandWidth) * 0.5f};
    shared.constants.update(&block);
    drawAlpha(*shared.shaders[bandWidth != 0 ? 1 : 0], image, shared.constants, keepWhereDrawn, place);
}

ImageHandle LineClipFilter::filterVideo(EffectContext& context, ImageHandle image) {
    clip(*image, static_cast<float>(angle.getValue(context)), roundToInt(width.getValue(context)),
         static_cast<float>(centerX.getValue(context)), static_cast<float>(centerY.getValue(context)),
         roundToInt(blur.getValue(context)));
    return image;
}

void AngleClipFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shaders[0] = loadFilterPixelShader("clip_angle.frag");
    made->shaders[1] = loadFilterPixelShader("clip_angle.frag", "#define WIDE\n");
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void AngleClipFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<AngleClipFilter*>(&prototype)) resource_ = same->resource_;
}

void AngleClipFilter::clip(Media::ResourceBuffer& image, float base, float range, float centerX, float centerY,
                           int blurWidth, bool centred) {
    constexpr const char* place = "Effect::AngleClipFilter::clip";
    auto& shared = requireRecord(resource_, place);
    // A centred sector reaches half the range to each side of the base: base 0 and range 90 start
    // at -45. A negative range is centred on the opposite side: base 0 and range -90 become base
    // 225 here, and the next step makes that base 135 with range 90, which is centred on 180.
    if (centred) {
        if (range < 0) base += 180;
        base -= range / 2;
    }
    // From here on the range is not negative. Uncentred, base 0 and range -90 become base -90 and
    // range 90, the same sector described from its other end.
    if (range < 0) {
        base += range;
        range = -range;
    }
    // An empty sector cuts nothing, so the image stays untouched.
    if (range == 0) return;
    // The sector covers the full circle, so the image is cleared without a draw. A range of -360
    // arrives here as 360.
    if (range >= 360) {
        const float clear[4] = {0, 0, 0, 0};
        image.clearRenderTarget(clear);
        return;
    }
    // Base 0 and range 90 give start (0, 1), end (1, 0) and middle (0.707, 0.707). The added 180
    // and the subtracted 90 are what make the middle bisect the other two; changing one of them
    // alone breaks that.
    const auto direction = [](float degrees) {
        const float phi = degrees * degree;
        return std::array<float, 2>{-std::sin(phi), std::cos(phi)};
    };
    const auto start = direction(base), end = direction(base + range + 180), middle = direction(base + range / 2 - 90);
    // Half the soft edge's width, at least 0.5 for a blur of 0. The limit below scales with it: a
    // blur of 1 gives edge 1, so range 180 yields (2 + 0.5 + 1) * 1 = 3.5. The first term falls to
    // 0 at ranges of 90 and 270 and stays 0 beyond them.
    const float edge = (blurWidth + 1) * 0.5f;
    // The sine takes half the opening in degrees, converted like the other angles.
    const float limit =
        (std::max(0.0f, 90.0f - std::abs(range - 180.0f)) / 45.0f + 0.5f * std::sin(range / 2 * degree) + 1.0f) * edge;
    const Constants block{{-(image.width / 2.0f + centerX), -(image.height / 2.0f + centerY)},
                          {start[0], start[1]},
                          {end[0], end[1]},
                          {middle[0], middle[1]},
                          edge,
                          limit};
    shared.constants.update(&block);
    // The range is already non-negative here, so an entered -200 also selects the WIDE shader.
    drawAlpha(*shared.shaders[range >= 180 ? 1 : 0], image, shared.constants, keepWhereDrawn, place);
}

ImageHandle AngleClipFilter::filterVideo(EffectContext& context, ImageHandle image) {
    clip(*image, static_cast<float>(baseAngle.getValue(context)), static_cast<float>(rangeAngle.getValue(context)),
         static_cast<float>(centerX.getValue(context)), static_cast<float>(centerY.getValue(context)),
         roundToInt(blur.getValue(context)), centered.value);
    return image;
}

void MaskFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    auto made = std::make_shared<CommonResource>();
    made->shader = loadFilterPixelShader("clip_mask.frag");
    sampleWithSlotZero(*made->shader);
    made->constants.create(nullptr, sizeof(Constants));
    resource_ = std::move(made);
}

void MaskFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<MaskFilter*>(&prototype)) resource_ = same->resource_;
}

void MaskFilter::prefetchVideo(EffectContext& context) { mask.prepareFigure(context); }

ImageHandle MaskFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::MaskFilter::filterVideo";
    auto& shared = requireRecord(resource_, place);
    const auto theta = static_cast<float>(rotation.getValue(context) * 3.14159265358979323846 / 180.0);
    const int n = roundToInt(size.getValue(context));
    const double d = aspect.getValue(context) * 0.01;
    // With fit on, the aspect is ignored, but a size below 1 still counts as an empty mask.
    const bool fit = fitSize.value, inverted = invertMask.value;
    // A mask of zero width or height covers nothing.
    if (n < 1 || (!fit && (d <= -1 || d >= 1))) {
        // An inverted empty mask keeps the whole image, so it is returned as it is; otherwise
        // nothing is kept and the image is cleared.
        if (!inverted) {
            const float clear[4] = {0, 0, 0, 0};
            image->clearRenderTarget(clear);
        }
        return image;
    }
    ImageHandle maskImage = maskAsPicture(mask.getMaskImage(context, n, n), place);
    // Without a mask picture the image passes through unmasked, whether inverted or not.
    if (!maskImage) return image;
    // Scales the longer side of the picture to n: 400 x 200 with n = 100 gives 0.25 and a mask of
    // 100 x 50. It is taken before the blur, so any border the blur adds enlarges the mask instead
    // of shrinking the figure in it.
    const float v = static_cast<float>(n) / static_cast<float>(std::max(maskImage->width, maskImage->height));
    if (const int b = roundToInt(blur.getValue(context)); b > 0)
        maskImage = EffectService::get().getDefaultEffect<BokashiFilter>()->blur(std::move(maskImage), b, 0, 0);
    // A fitted mask is stretched to the image's own size; position and rotation still apply to it.
    float maskWidth = static_cast<float>(image->width), maskHeight = static_cast<float>(image->height);
    // The aspect only ever shortens one side: 100 x 50 becomes 50 x 50 at d = 0.5 and 100 x 25 at
    // d = -0.5. The early return above has ruled out -1 and 1, so neither factor is 0 and the
    // reciprocals below stay finite.
    if (!fit) {
        maskWidth = static_cast<float>(maskImage->width) * v;
        maskHeight = static_cast<float>(maskImage->height) * v;
        if (d > 0) maskWidth *= static_cast<float>(1 - d);
        if (d < 0) maskHeight *= static_cast<float>(1 + d);
    }
    const Constants block{
        {-static_cast<float>(image->width) / 2 - static_cast<float>(x.getValue(context)),
         -static_cast<float>(image->height) / 2 - static_cast<float>(y.getValue(context))},
        {1 / maskWidth, 1 / maskHeight},
        std::sin(theta),
        std::cos(theta),
    };
    shared.constants.update(&block);
    bindSampler(borderSampler);
    auto& resources = filterDrawResources(place);
    // Inversion needs no second shader: the blend state multiplies by one minus the drawn alpha
    // instead.
    shared.shader->drawSourceWithConstants(*image, *maskImage, &shared.constants,
                                           resources.blendStates[inverted ? keepWhereNotDrawn : keepWhereDrawn]);
    return image;
}

} // namespace Effect
