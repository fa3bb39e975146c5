/*
 * Draws an object's image into the frame, either once at a whole-pixel position or as a cloud of
 * particle copies. Both outputs first build a view from the inherited placement and their items,
 * and their video step adjusts the shared context before handing over to a 2D or 3D draw. For
 * particles, the time gives the newest particle number; a loop walks back from it, and each
 * particle still visible adds one transformed copy of the base quads to a common list. Random
 * values come from the particle number and an object key, so a frame looks the same whenever it is
 * drawn.
 */
#include "effects/simple_outputs.h"

#include "effect/effect_service.h"
#include "effects/hash_random.h"
#include "media/resource_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/matrix.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Effect {

SimpleOutput::SimpleOutput() {
    writeEffectHeader(*this, "基本出力", EffectRole::Output, EffectMedia::Video);
    kind = EffectKind::BasicOutput;
    EffectItemNumber::linkItems(positionList, {&x, &y});
}

std::shared_ptr<EffectBase> SimpleOutput::createInstance() { return std::make_shared<SimpleOutput>(); }

ObjectTransformContext SimpleOutput::getOutputView(EffectContext& context) {
    ObjectTransformContext view = context.transform;
    if (!context.keepPosition) {
        // Only the item's own value is rounded, so X = 10.6 adds 11 while a fraction in the
        // inherited position stays.
        view.x += static_cast<float>(roundToInt(x.getValue(context)));
        view.y += static_cast<float>(roundToInt(y.getValue(context)));
    }
    if (!context.keepPlacement) {
        const auto s = static_cast<float>(zoom.getValue(context) * 0.01);
        if (s != 1.0f) {
            view.zoomX *= s;
            view.zoomY *= s;
            view.zoomZ *= s;
        }
    }
    view.alpha *= static_cast<float>(1 - transparency.getValue(context) * 0.01);
    // 0 keeps the mode the object inherited.
    if (blendMode.value != 0) view.blendMode = std::clamp(blendMode.value, 0, 23);
    return view;
}

void SimpleOutput::outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image) {
    auto& placement = context.transform;
    const auto whole = [](float value) { return std::floor(value) == value; };
    // A fraction in the position or centre, or any turn or scale, rules out the flat copy.
    const bool plain = zoom.getValue(context) * 0.01 == 1 && placement.zoomX == 1 && placement.zoomY == 1 &&
                       placement.zoomZ == 1 && placement.rotationX == 0 && placement.rotationY == 0 &&
                       placement.rotationZ == 0 && whole(placement.x) && whole(placement.y) && whole(placement.z) &&
                       whole(placement.centerX) && whole(placement.centerY) && whole(placement.centerZ);
    if (plain) {
        // The flat path writes the offset into the context's own placement, where it stays after
        // the draw.
        if (!context.keepPosition) {
            placement.x += static_cast<float>(roundToInt(x.getValue(context)));
            placement.y += static_cast<float>(roundToInt(y.getValue(context)));
        }
        drawObject2D(context, target, image);
        return;
    }
    placement.cameraControl.reset();
    placement.groupControl.reset();
    drawObject3D(context, target, image);
}

ParticleOutput::ParticleOutput() {
    writeEffectHeader(*this, "パーティクル出力", EffectRole::Output, EffectMedia::Video);
    setPositionItems(positionList, {&x, &y, &z});
    for (auto* item : {&randomOrigin, &directionAlongMotion, &rotationAlongMotion, &randomRotation3D})
        setDefaultCheck(*item, false);
}

std::shared_ptr<EffectBase> ParticleOutput::createInstance() { return std::make_shared<ParticleOutput>(); }

// Returns null while no service exists or the figure is not registered. Otherwise the pointer
// leads into the registry's map, which keeps ownership.
const EffectDefine* ParticleOutput::getDefaultInputEffect() {
    auto* registry = EffectService::exists() ? &EffectService::get() : nullptr;
    if (!registry) return nullptr;
    auto found = registry->effectMap.find("図形");
    return found == registry->effectMap.end() ? nullptr : &found->second;
}

} // namespace Effect

namespace Effect {
namespace {

using Vec3 = std::array<double, 3>;

// A zero vector comes back as exact zeros instead of dividing by zero, which is what lets isZero
// compare exactly.
Vec3 normalised(const Vec3& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0) return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

bool isZero(const Vec3& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

// The turn by `radians` about a unit axis, in the row-vector convention; about (0, 0, 1) it is
// the z rotation.
Render::Matrix axisRotation(const Vec3& n, double radians) {
    // The axis must have length 1. A zero axis would leave only the cosine on the diagonal and
    // shrink the image, so callers test for it.
    const double c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    const auto f = [](double value) { return static_cast<float>(value); };
    return {f(c + t * n[0] * n[0]),
            f(t * n[0] * n[1] + s * n[2]),
            f(t * n[0] * n[2] - s * n[1]),
            0,
            f(t * n[0] * n[1] - s * n[2]),
            f(c + t * n[1] * n[1]),
            f(t * n[1] * n[2] + s * n[0]),
            0,
            f(t * n[0] * n[2] + s * n[1]),
            f(t * n[1] * n[2] - s * n[0]),
            f(c + t * n[2] * n[2]),
            0,
            0,
            0,
            0,
            1};
}

Render::Matrix translation(double x, double y, double z) {
    return Render::translationMatrix(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

} // namespace

std::int64_t ParticleOutput::particleKey(int layer, int start) {
    // The layer fills the upper 16 bits and the start frame is mixed in: layer 2, start 100 gives
    // 131172. Shifting as unsigned avoids signed overflow.
    const auto mixed = static_cast<std::int32_t>(static_cast<std::uint32_t>(layer) << 16) ^ start;
    return static_cast<std::int64_t>(mixed);
}

// The real fading is done per particle in addParticle, so the view's alpha is only nudged below 1
// here.
ObjectTransformContext ParticleOutput::getOutputView(EffectContext& context) {
    ObjectTransformContext view = MoveEffect::getOutputView(context);
    if (blendMode.value != 0) view.blendMode = std::clamp(blendMode.value, 0, 23);
    // Counts as translucent in the camera's depth order.
    if (transparency.getValue(context) > 0) view.alpha *= 0.999999f;
    return view;
}

void ParticleOutput::outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image) {
    context.anchorsDone = true;
    const double f = rate.getValue(context);
    if (f <= 0 || !context.object || !context.scene) return;
    std::shared_ptr<Media::VertexList> base = context.vertexList;
    if (!base) {
        auto quad = std::make_shared<Media::VertexListQuadPosUv>();
        // Without a vertex list the image becomes a quad centred on the origin: 200 x 100 spans
        // -100 to 100 and -50 to 50.
        const float w = static_cast<float>(image.width) / 2, h = static_cast<float>(image.height) / 2;
        quad->vertices = {
            {-w, -h, 0, 0, 0, 1, 0}, {w, -h, 0, 1, 0, 1, 0}, {w, h, 0, 1, 1, 1, 0}, {-w, h, 0, 0, 1, 1, 0}};
        base = std::move(quad);
    }
    // The particles keep the vertex kind of the quads they copy.
    std::shared_ptr<Media::VertexList> collected = base->createInstance();
    if (!collected) return;
    // The context now holds the list being filled, while `base` keeps the source quads alive for
    // copying.
    context.vertexList = collected;

    const Edit::Object& object = *context.object;
    const double rateValue = context.scene->getRate(), scale = context.scene->getScale();
    // Elapsed seconds times the rate: 15 frames at 30 per second and 20 particles per second give
    // 10.
    const double e = (context.time - object.start) * scale / rateValue * f;
    const auto newest = static_cast<std::int64_t>(std::trunc(e));
    if (newest < 0) return;
    const double c = e - static_cast<double>(newest);
    // Particle 0 leaves at the object's start. The cap drops the oldest first; at 500 per second
    // it covers 20 seconds.
    for (std::int64_t i = 0; i < maxParticles && newest - i >= 0; ++i) {
        const std::int64_t n = newest - i;
        // At 30 frames and 20 particles per second, e = 10.5 and i = 2 give particle 8, emitted 12
        // frames after the start and 0.125 seconds old.
        const double t0 = static_cast<double>(n) / f * rateValue / scale + object.start;
        addParticle(context, *base, *collected, n, t0, static_cast<double>(i) / f + c / f);
    }
    if (collected->isEmpty()) return;
    // The particles carry the emitter's position themselves; the view would add it again.
    auto& placement = context.transform;
    const float kept[3] = {placement.x, placement.y, placement.z};
    placement.x -= static_cast<float>(x.getValue(context));
    placement.y -= static_cast<float>(y.getValue(context));
    placement.z -= static_cast<float>(z.getValue(context));
    drawObject3D(context, target, image);
    // Restored from copies, since adding the offsets back could miss by a float rounding.
    placement.x = kept[0];
    placement.y = kept[1];
    placement.z = kept[2];
}

// Items are read at the emission frame, so later changes to them leave particles already in flight
// alone.
void ParticleOutput::addParticle(const EffectContext& context, const Media::VertexList& base,
                                 Media::VertexList& collected, std::int64_t n, double t0, double age) const {
    const auto at = [&](const EffectItemNumber& item, double frame) { return item.getValueAtFrame(context, frame); };
    const double lifetimeValue = at(lifetime, t0);
    // The caller goes on to older particles, because each reads its own lifetime and an older one
    // may outlive this one.
    if (lifetimeValue > 0 && age > lifetimeValue) return;
    const Edit::Object& object = *context.object;
    auto s = HashRandom::seed(static_cast<std::uint64_t>(n),
                              static_cast<std::uint64_t>(particleKey(context.layer, object.start)));

    const double zoomValue = at(zoom, t0) + at(zoomSpeed, t0) * age;
    if (zoomValue <= 0) return;
    const double transparent = at(transparency, t0) + at(transparencySpeed, t0) * age;
    if (transparent >= 100) return;
    // A negative transparency speed can take the value below 0, so alpha is capped at 1.
    const double alpha = std::min(1.0, 1 - transparent * 0.01);

    // Speed 400 and acceleration -100 give 600 pixels after 2 seconds.
    const double distance = at(speed, t0) * age + 0.5 * at(acceleration, t0) * age * age;
    const double fall = 0.5 * at(gravity, t0) * age * age;
    s = HashRandom::next(s);
    const double u1 = HashRandom::uniform(s);
    // The spread is centred on the direction: spread 30 with a draw of 0.75 adds 7.5 degrees.
    const double heading = (at(direction, t0) + at(spread, t0) * (u1 - 0.5)) * 0.017453292519943295;
    const double turn = at(rotation, t0) + at(rotationSpeed, t0) * 360 * age;
    const double rotationSpeedValue = at(rotationSpeed, t0);

    // From here t0 is a random frame of the object's span, used for position and motion only.
    // Items meant for the emission frame must be read above. The extra draw also shifts the random
    // turns below.
    if (randomOrigin.value) {
        s = HashRandom::next(s);
        t0 = object.start + static_cast<float>(object.end - object.start) * HashRandom::uniform(s);
    }
    const Vec3 p{at(x, t0), at(y, t0), at(z, t0)};
    Vec3 d{}, side{};
    if (directionAlongMotion.value || rotationAlongMotion.value) {
        const Vec3 next{at(x, t0 + 1), at(y, t0 + 1), at(z, t0 + 1)};
        // Points against the emitter's motion: moving right gives (-1, 0, 0). It is zero when the
        // emitter stands still, and `side` is zero for purely vertical motion too.
        d = normalised({p[0] - next[0], p[1] - next[1], p[2] - next[2]});
        side = normalised({-d[2], 0, d[0]}); // d x (0, 1, 0)
    }

    const auto zoomFactor = static_cast<float>(zoomValue * 0.01);
    // Matrices apply in the order multiplied: scale, own turn, flight, then the emitter's
    // position.
    Render::Matrix m = Render::scalingMatrix(zoomFactor, zoomFactor, zoomFactor);
    if (randomRotation3D.value) {
        const auto a1 = HashRandom::next(s), a2 = HashRandom::next(a1), a3 = HashRandom::next(a2),
                   a4 = HashRandom::next(a3);
        // An even height and an even angle around it spread the axes evenly over the sphere, and q
        // keeps the length at 1. None of the draws depends on age, so the axis stays fixed for
        // life and only the angle grows.
        const double w = 2.0 * HashRandom::uniform(a3) - 1, q = std::sqrt(1 - w * w);
        const double phi = (2.0 * HashRandom::uniform(a4) - 1) * 3.1415927;
        const Vec3 axis = normalised({std::cos(phi) * q, std::sin(phi) * q, w});
        const double angle = HashRandom::uniform(a2) * rotationSpeedValue * 360 * age + HashRandom::uniform(a1) * 360.0;
        m = Render::multiply(m, axisRotation(axis, angle * 0.017453292519943295));
    } else {
        m = Render::multiply(m, Render::rotationZMatrix(static_cast<float>(turn)));
    }
    // Turns the image's +y axis onto `d`. The clamp keeps a rounding error beyond 1 from making
    // acos return NaN.
    if (rotationAlongMotion.value && !isZero(side))
        m = Render::multiply(m, axisRotation(side, -std::acos(std::clamp(d[1], -1.0, 1.0))));
    if (directionAlongMotion.value) {
        m = Render::multiply(m, translation(distance * d[0], distance * d[1], distance * d[2]));
        // Turning after the move swings the particle around the emitter and turns its image as
        // well. The sign follows the side axis, so motion to the left and to the right both get
        // the same turn about z.
        if (!isZero(side)) m = Render::multiply(m, axisRotation(side, side[2] < 0 ? -heading : heading));
        m = Render::multiply(m, translation(p[0], p[1] + fall, p[2]));
    } else {
        // Heading 0 flies along +y and 90 degrees along -x. Here the heading moves the particle
        // without turning its image.
        m = Render::multiply(
            m, translation(p[0] - std::sin(heading) * distance, p[1] + fall + std::cos(heading) * distance, p[2]));
    }
    collected.append(base, m, static_cast<float>(alpha));
}

} // namespace Effect
