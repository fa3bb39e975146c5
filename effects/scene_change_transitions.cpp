// The thirteen built-in transitions of the scene change. Each draws into the frame, which holds
// the current picture, from `before`, a copy of the previous one; copies of the frame it makes
// are released when it returns.
#include "effect/effect_service.h"
#include "effects/blur_filters.h"
#include "effects/default_effects.h"
#include "effects/filter_gpu.h"
#include "effects/scene_change.h"
#include "media/direct3d_instance.h"
#include "media/render_buffer.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"

#include <cmath>
#include <cstdlib>

namespace Effect {
namespace {

using Params = SceneChange::SceneChangeParams;
using Define = SceneChange::SceneChangeDefine;

constexpr const char* place = "Effect::SceneChange::controlVideo";
constexpr float degree = 0.017453292f;
constexpr std::size_t replaceBlend = 3;
constexpr std::size_t factorBlend = 20; // source x (1 - factor) + target x factor

float width(const Params& p) { return static_cast<float>(p.target.width); }
float height(const Params& p) { return static_cast<float>(p.target.height); }
// The progress of the transitions that "反転" runs backward.
float turned(const Params& p) { return p.reverse ? 1 - p.progress : p.progress; }
// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int whole(float value) { return static_cast<int>(std::lroundf(value)); }

Media::DrawResources& resources() { return filterDrawResources(place); }

// Replaces the frame by the image.
void copyInto(Media::RenderBuffer& target, Media::ResourceBuffer& image) {
    auto& shared = resources();
    shared.shaders.image(Shader::Copy).drawWithConstants(target, image, nullptr, shared.blendStates[replaceBlend]);
}

// image x (1 - factor) + frame x factor, on all four channels.
void mixInto(Media::RenderBuffer& target, Media::ResourceBuffer& image, float factor) {
    auto& shared = resources();
    const float factors[4] = {factor, factor, factor, factor};
    shared.shaders.image(Shader::Copy).drawToRenderBuffer(target, image, factors, shared.blendStates[factorBlend]);
}

void clear(Media::RenderBuffer& target) {
    const float transparent[4] = {0, 0, 0, 0};
    // The lock covers the direct use of the device and is released when the function returns.
    auto lock = Media::Direct3DService::get().lock();
    target.clear(transparent);
}

template <typename Block>
void drawMoved(Params& p, SceneChange::MoveShader shader, Media::ResourceBuffer& image, const Block& block) {
    auto& shared = resources();
    // The constants go first, because the draw on the next line reads them.
    shared.shaders.setConstants(block);
    p.resource.shaders[shader]->drawWithConstants(p.target, image, nullptr, shared.blendStates[replaceBlend]);
}

// Draws the moving picture: `before` over the current one, or reversed the current one (a copy)
// moving over the previous one.
template <typename Block>
void drawMovingPicture(Params& p, SceneChange::MoveShader shader, const Block& block) {
    if (!p.reverse) {
        drawMoved(p, shader, p.before, block);
        return;
    }
    // The copy has to come before copyInto, which overwrites the only other picture of the current
    // scene. Drawing from the frame into itself is avoided as well.
    auto current = p.target.createResourceBuffer(true);
    copyInto(p.target, p.before);
    drawMoved(p, shader, *current, block);
}

// Bands of rows or columns, at least 1 and at most half the frame's rows.
int bandCount(const Params& p) {
    const int half = static_cast<int>(p.target.height / 2);
    // With 1080 rows, 1000 divisions give 540, 20 stay 20 and 0 gives 1. The limit comes from the
    // height for vertical bands too.
    return half < p.divisions ? half : std::max(p.divisions, 1);
}

ObjectTransformContext plainPlacement() {
    ObjectTransformContext placement;
    placement.gloss = 0.7f;
    return placement;
}

// Progress weighs the frame, not `before`: at 0.25 the result is 75% previous and 25% current
// picture, and at 1 the frame is left as it was.
void crossfade(Params& p, const Define&) { mixInto(p.target, p.before, p.progress); }

// Through a colour: the previous picture fades into it over the first half, the current one out
// of it over the second.
void throughColour(Params& p, const float colour[4]) {
    // x runs from 0 to 2, one unit for each half. Progress 0.25 gives x = 0.5, an even mix of
    // previous picture and colour; 0.75 gives x = 1.5 and a factor of 0.5, an even mix of colour
    // and current picture.
    float x = 2 * p.progress;
    if (x < 1) {
        {
            auto lock = Media::Direct3DService::get().lock();
            // Clearing the frame loses the current picture, which this half does not show. The
            // inner scope gives the lock back before mixInto draws.
            p.target.clear(colour);
        }
        mixInto(p.target, p.before, x);
        return;
    }
    // `before` is reused as a plain sheet of the colour. It is a copy and the second half no
    // longer needs its picture, while the frame must keep the current one for the mix.
    p.before.clearRenderTarget(colour);
    mixInto(p.target, p.before, x - 1);
}

void throughBlack(Params& p, const Define&) {
    const float black[4] = {0, 0, 0, 1};
    throughColour(p, black);
}

void throughWhite(Params& p, const Define&) {
    const float white[4] = {1, 1, 1, 1};
    throughColour(p, white);
}

void slices(Params& p, const Define&) {
    // The width also for vertical slices.
    const int d = static_cast<int>(width(p) * turned(p));
    const SceneChange::SliceConstants block{p.vertical ? 0 : d, p.vertical ? d : 0, bandCount(p)};
    drawMovingPicture(p, SceneChange::SliceShader, block);
}

void randomLines(Params& p, const Define&) {
    const int n = bandCount(p);
    auto* ramp = Resource::ResourceService::get().randomRampTexture.createResource();
    // The band count goes into the second member for vertical lines and into the third otherwise,
    // the other being 0. Progress is used as it is, since this transition does not read `reverse`.
    const SceneChange::RandomLineConstants block{p.progress, p.vertical ? n : 0, p.vertical ? 0 : n};
    auto& shared = resources();
    shared.shaders.setConstants(block);
    p.resource.shaders[SceneChange::RandomLineShader]->drawTwoSources(p.target, p.before, *ramp,
                                                                      shared.blendStates[replaceBlend]);
}

void slide(Params& p, const Define&) {
    const float a = static_cast<float>(p.angle) * degree;
    const float c = std::cos(a), s = std::sin(a);
    const float w = width(p), h = height(p);
    float x, y;
    // Leaves through the side it reaches first.
    if (std::abs(h * c) > std::abs(w * s)) {
        x = c > 0 ? w : -w;
        y = w * s / std::abs(c);
    } else {
        x = h * c / std::abs(s);
        y = s > 0 ? h : -h;
    }
    // Reversed, the factor falls from 1 to 0, so the current picture comes in from the full offset
    // and stops at (0, 0).
    const float t = turned(p);
    drawMovingPicture(p, SceneChange::OffsetShader, SceneChange::OffsetConstants{{whole(x * t), whole(y * t)}});
}

void push(Params& p, const Define&) {
    float dx = p.vertical ? 0 : width(p), dy = p.vertical ? -height(p) : 0;
    // Reversing turns the direction round instead of running time backward; both pictures still go
    // from the previous to the current one.
    if (p.reverse) {
        dx = -dx;
        dy = -dy;
    }
    const float t = p.progress;
    auto current = p.target.createResourceBuffer(true);
    clear(p.target);
    // The two offsets differ by one frame size, so the pictures move edge to edge. At width 1920
    // and progress 0.25 the previous one is at 480 and the current one at -1440.
    drawMoved(p, SceneChange::OffsetShader, p.before, SceneChange::OffsetConstants{{whole(dx * t), whole(dy * t)}});
    drawMoved(p, SceneChange::OffsetShader, *current,
              SceneChange::OffsetConstants{{whole((t - 1) * dx), whole((t - 1) * dy)}});
}

void swap(Params& p, const Define&) {
    // Half a turn over the whole transition. The sine moves the pictures apart and back, and the
    // cosine trades their depths: previous z goes from 0 to 1024 while current z goes from 1024 to
    // 0. Halfway both are at 512, and at width 1920 each is about 634 off the centre, on opposite
    // sides.
    const float theta = p.progress * 180 * degree;
    const float s = p.reverse ? std::sin(theta) : -std::sin(theta), c = std::cos(theta);
    const float sx = p.vertical ? 0 : s, sy = p.vertical ? -s : 0;
    const float size = p.vertical ? height(p) : width(p);
    auto current = p.target.createResourceBuffer(true);
    clear(p.target);
    auto previousPlace = plainPlacement(), currentPlace = plainPlacement();
    previousPlace.x = size * sx * 0.33f;
    previousPlace.y = size * sy * 0.33f;
    previousPlace.z = (1 - c) * 512;
    currentPlace.x = -size * sx * 0.33f;
    currentPlace.y = -size * sy * 0.33f;
    currentPlace.z = (1 + c) * 512;
    // The farther one first.
    if (p.progress < 0.5f) {
        p.effect.drawTransition(p.placements, currentPlace, p.target, *current, false);
        p.effect.drawTransition(p.placements, previousPlace, p.target, p.before, false);
    } else {
        p.effect.drawTransition(p.placements, previousPlace, p.target, p.before, false);
        p.effect.drawTransition(p.placements, currentPlace, p.target, *current, false);
    }
}

void shrinkAndSpin(Params& p, const Define&) {
    const float t = turned(p);
    auto placement = plainPlacement();
    // Depth and fading grow with the square of t, rotation evenly. At t = 0.5 this gives z 2048,
    // 180 degrees and alpha 0.75; at t = 1 the picture is fully transparent. Reversed, t falls, so
    // the current picture spins in and ends upright and opaque.
    placement.z = 8192 * t * t;
    placement.rotationZ = 360 * t;
    placement.alpha = 1 - t * t;
    if (!p.reverse) {
        p.effect.drawTransition(p.placements, placement, p.target, p.before, true);
        return;
    }
    auto current = p.target.createResourceBuffer(true);
    copyInto(p.target, p.before);
    p.effect.drawTransition(p.placements, placement, p.target, *current, true);
}

void turnAround(ObjectTransformContext& placement, bool vertical, float degrees) {
    (vertical ? placement.rotationX : placement.rotationY) = degrees;
}

void flip(Params& p, const Define&) {
    auto current = p.target.createResourceBuffer(true);
    clear(p.target);
    const float r = p.progress * (p.reverse ? -180.0f : 180.0f);
    auto placement = plainPlacement();
    if (p.progress < 0.5f) {
        turnAround(placement, p.vertical, r);
        p.effect.drawTransition(p.placements, placement, p.target, p.before, true);
    } else {
        // The added half turn brings the current picture in face on. At progress 0.75, r is 135
        // and the angle 315, which is 45 degrees short of upright; at 1 it is 360. The pictures
        // change over at 90 degrees, when they are seen edge on, so one draw per frame is enough.
        turnAround(placement, p.vertical, r + 180);
        p.effect.drawTransition(p.placements, placement, p.target, *current, true);
    }
}

void cube(Params& p, const Define&) {
    const float size = p.vertical ? height(p) : width(p);
    const float a = p.reverse ? -90.0f : 90.0f;
    auto current = p.target.createResourceBuffer(true);
    clear(p.target);
    auto previousFace = plainPlacement();
    // Moving the face and its centre back by half the size makes it turn around the middle of the
    // cube. currentFace is copied before any rotation is set, so both faces share this axis.
    previousFace.z = previousFace.centerZ = size * 0.5f;
    auto currentFace = previousFace;
    turnAround(previousFace, p.vertical, p.progress * a);
    // The faces stay 90 degrees apart: at progress 0.25 the previous one is at 22.5 and the
    // current one at -67.5. At 1 the current one has reached 0 and faces the viewer.
    turnAround(currentFace, p.vertical, (p.progress - 1) * a);
    // The farther face first.
    if (p.progress < 0.5f) {
        p.effect.drawTransition(p.placements, currentFace, p.target, *current, true);
        p.effect.drawTransition(p.placements, previousFace, p.target, p.before, true);
    } else {
        p.effect.drawTransition(p.placements, previousFace, p.target, p.before, true);
        p.effect.drawTransition(p.placements, currentFace, p.target, *current, true);
    }
}

// How far the blurring transitions are from a sharp picture: 0 at both ends, 1 in the middle.
float blurAmount(const Params& p) { return 1 - std::abs(2 * p.progress - 1); }

void radialBlur(Params& p, const Define&) {
    const float range = blurAmount(p) * 80;
    auto blur = EffectService::get().getDefaultEffect<BlurFilter>();
    // A placement of its own: the fixed size never moves the centre, and the context's stays.
    ObjectTransformContext placement;
    ImageHandle result;
    // The source changes from the previous to the current picture at the middle, where the blur is
    // strongest and hides the cut. The range there is 80, and 40 at progress 0.25.
    if (p.progress < 0.5f) {
        result = blur->radialBlur(p.before, placement, range, 0, 0, true);
    } else {
        auto current = p.target.createResourceBuffer(true);
        result = blur->radialBlur(*current, placement, range, 0, 0, true);
    }
    copyInto(p.target, *result);
}

void blurred(Params& p, const Define&) {
    const int size = static_cast<int>(std::lroundf(blurAmount(p) * 400));
    auto blur = EffectService::get().getDefaultEffect<BokashiFilter>();
    // blur takes over the picture it is given, so `before`, which is only borrowed here, is
    // cloned. The size peaks at 400 halfway and is 200 at progress 0.25.
    auto source = p.progress < 0.5f ? p.before.clone() : p.target.createResourceBuffer(true);
    auto result = blur->blur(std::move(source), size, 0, 2);
    copyInto(p.target, *result);
}

} // namespace

const std::vector<SceneChange::SceneChangeDefine>& SceneChange::transitions() {
    // Built once, at the first call. The flags agree with the parameters each function reads:
    // those without ShowsReverse ignore `reverse`, and angle and divisions are read only where
    // flagged. A function that starts to read another parameter needs its flag here.
    static const std::vector<SceneChangeDefine> table{
        {"クロスフェード", crossfade, 0},
        {"暗転", throughBlack, 0},
        {"ホワイトアウト", throughWhite, 0},
        {"スライス", slices, ShowsReverse | ShowsDivisions | ShowsVertical},
        {"ランダムライン", randomLines, ShowsDivisions | ShowsVertical},
        {"スライド", slide, ShowsReverse | ShowsAngle},
        {"押し出し", push, ShowsReverse | ShowsVertical},
        {"スワップ", swap, ShowsReverse | ShowsVertical},
        {"縮小回転", shrinkAndSpin, ShowsReverse},
        {"回転", flip, ShowsReverse | ShowsVertical},
        {"キューブ回転", cube, ShowsReverse | ShowsVertical},
        {"放射ブラー", radialBlur, 0},
        {"ぼかし", blurred, 0},
    };
    return table;
}

} // namespace Effect
