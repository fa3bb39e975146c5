/*
 * Filters that shake an object or run a script on its image. The shake adds an offset to the
 * context's transform, worked out from the time and hashed numbers on each call, with no state
 * kept between frames. The two script filters share one helper that makes an instance, hands it
 * the image, runs the code and takes the image back. They differ in where the text comes from and
 * so in what it may reach.
 */
#include "effects/animation_filters.h"

#include "effect/object_frames.h"
#include "effect/script_runner.h"
#include "effects/hash_random.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/resource_buffer.h"
#include "model/scene.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace Effect {

namespace {
constexpr const char* category = "アニメーション効果";
constexpr std::int32_t complexSaltStep = 3571;

// A 32-bit value widened as the hash takes it.
std::uint64_t signExtended(std::int32_t value) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)); }

} // namespace

QuakeFilter::QuakeFilter() {
    writeEffectHeader(*this, "振動", EffectRole::Filter, EffectMedia::Video);
    setDefaultCheck(randomStrength, true);
    setDefaultCheck(complex, false);
    label = category;
}

std::shared_ptr<EffectBase> QuakeFilter::createInstance() { return std::make_shared<QuakeFilter>(); }

ImageHandle QuakeFilter::filterVideo(EffectContext& context, ImageHandle image) {
    int r = roundToInt(period.getValue(context));
    const float ax = static_cast<float>(x.getValue(context));
    const float ay = static_cast<float>(y.getValue(context));
    const float az = static_cast<float>(z.getValue(context));
    const ObjectFrames frames = context.object ? context.objectFrames() : ObjectFrames{};
    const double rate = context.scene ? context.scene->getRate() : 30;
    const double scale = context.scene ? context.scene->getScale() : 1;
    const double elapsed = (context.time - frames.start) * scale / rate;
    // The random strengths depend on the object, its piece index and layer only, so a frame
    // renders the same every time.
    const auto objectBits = static_cast<std::uint32_t>(
        ((((static_cast<std::uint32_t>(frames.end) << 4) ^ static_cast<std::uint32_t>(context.extra[0])) << 4) ^
         static_cast<std::uint32_t>(frames.start))
        << 8);

    float dx = 0, dy = 0, dz = 0;
    float weight = 1;
    std::int32_t salt = 0;
    // A period that rounds to 0 or less skips the loop, and the object stays in place.
    while (r > 0) {
        // Scale and rate cancel out, so q counts periods since the object's start. With a period
        // of 10 at time 15 after the start, q is 1.5, k is 1, the phase is half of pi plus pi, and
        // the sine is -1. One period is thus half a swing.
        const double q = elapsed / (r * scale / rate);
        const double whole = std::trunc(q);
        const auto k = static_cast<std::int32_t>(whole);
        float phase = static_cast<float>((q - whole) * std::numbers::pi);
        if (k % 2 != 0) phase += std::numbers::pi_v<float>;
        if (!randomStrength.value) {
            const float v = std::sin(phase);
            dx += weight * v * ax;
            dy += weight * v * ay;
            dz += weight * v * az;
        } else {
            // With a period of 1, q is whole at whole times and the sine would be about 0; the
            // cosine gives a full swing of alternating sign instead.
            const float v = r == 1 ? std::cos(phase) : std::sin(phase);
            const auto s = static_cast<std::int32_t>(objectBits ^ static_cast<std::uint32_t>(salt) ^
                                                     static_cast<std::uint32_t>(context.layer));
            // k changes with each half swing, so new strengths set in where the sine crosses zero.
            // Chaining the hashes gives each axis its own number.
            const std::uint64_t h1 = HashRandom::next(HashRandom::seed(signExtended(k), signExtended(s)));
            const std::uint64_t h2 = HashRandom::next(h1);
            const std::uint64_t h3 = HashRandom::next(h2);
            dx += weight * v * HashRandom::uniform(h1) * ax;
            dy += weight * v * HashRandom::uniform(h2) * ay;
            dz += weight * v * HashRandom::uniform(h3) * az;
        }
        if (!complex.value) break;
        // Each further pass takes a new salt, half the weight and half the period: from 10 the
        // periods are 10, 5, 2 and 1 with weights 1, 0.5, 0.25 and 0.125, then 0 ends the loop.
        salt += complexSaltStep;
        weight *= 0.5f;
        r /= 2;
    }
    context.transform.x += dx;
    context.transform.y += dy;
    context.transform.z += dz;
    return image;
}

ImageHandle runScriptFilter(EffectBase& effect, EffectContext& context, ImageHandle image, std::string_view code,
                            ScriptOrigin origin, const char* place) {
    // Comes before the host check, so an empty script passes the image on even without a runner.
    if (code.empty()) return image;
    // Stands outside the try block, so a missing host reaches the caller as an error instead of
    // becoming a warning.
    if (!scriptRunner()) createScriptInstance(effect, &context, place); // raises: no host
    // A script error, or an instance the host cannot make (nested too deep, no Lua library), would
    // fail the whole frame; like every other script caller, warn and go on with what is held.
    std::unique_ptr<ScriptInstance> instance;
    try {
        instance = createScriptInstance(effect, &context, place);
    } catch (...) {
        warnScriptException(place);
        // The image has not been moved yet, so it can go back as it came.
        return image;
    }
    // From here the instance holds the image, so even after a failed run the result has to be
    // taken from it.
    instance->setImage(std::move(image));
    try {
        instance->run(code, origin);
    } catch (...) {
        warnScriptException(place);
    }
    return instance->takeImage();
}

ScriptEdit::ScriptEdit() : ScriptEffect("スクリプト制御", EffectRole::Filter, EffectMedia::Video) { label = category; }

std::shared_ptr<EffectBase> ScriptEdit::createInstance() { return std::make_shared<ScriptEdit>(); }

ImageHandle ScriptEdit::filterVideo(EffectContext& context, ImageHandle image) {
    return runScriptFilter(*this, context, std::move(image), script.text, ScriptOrigin::Project,
                           "Effect::ScriptEdit::filterVideo");
}

ScriptFilter::ScriptFilter(std::shared_ptr<const ScriptRecord> file)
    : ScriptEffect(std::move(file), EffectRole::Filter, EffectMedia::Video) {
    label = category;
}

// The new filter shares this one's record, so the script text is not copied.
std::shared_ptr<EffectBase> ScriptFilter::createInstance() { return std::make_shared<ScriptFilter>(record); }

ImageHandle ScriptFilter::filterVideo(EffectContext& context, ImageHandle image) {
    return runScriptFilter(*this, context, std::move(image), record->text, ScriptOrigin::ScriptFile,
                           "Effect::ScriptFilter::filterVideo");
}

} // namespace Effect
