// The smooth random walk between an item's two values.
#include "effects/builtin_movements.h"

#include "effect/curve.h"
#include "effect/effect_context.h"
#include "effect/effect_item_number.h"
#include "effect/object_frames.h"
#include "effects/hash_random.h"
#include "effects/movement_path.h"

#include <climits>
#include <cmath>

namespace Effect {

RandomMove::RandomMove() {
    name = "ランダム移動";
    pointCount = -1;
    ignoreMidpoints = 2;
    defaultParams = {15.0}; // frames per random step
}

double RandomMove::getValue(const EffectItemNumber& item, const SectionPosition& section,
                            const EffectContextCommon& context) const {
    double step = std::trunc(item.movementParams().empty() ? defaultParams.front() : item.movementParams().front());
    if (!(step >= 1.0)) step = 1.0;
    if (step > INT_MAX) step = INT_MAX;

    // Frames since the object's start; the item normally spans the whole object as one section.
    ObjectFrames frames;
    if (context.object) frames = context.objectFrames();
    double elapsed = section.offset;
    if (!(item.flags & EffectItemNumber::IgnoreMidpoints)) elapsed += frames.pointFrame(section.index) - frames.start;
    double u = elapsed / step;
    double whole = std::trunc(u);
    auto e = static_cast<std::int64_t>(whole);
    double c = u - whole;

    // The sub-object index, the object's start and the layer make each object's walk its own.
    auto objectIndex = static_cast<std::uint32_t>(context.extra[0]);
    std::uint32_t mixed = (((objectIndex << 8) ^ static_cast<std::uint32_t>(frames.start)) << 8) ^
                          static_cast<std::uint32_t>(context.layer);
    auto seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(item.getRandomSeed()) ^ mixed);

    double low = item.getPointValue(0);
    double range = item.values.size() > 1 ? item.getPointValue(1) - low : 0.0;
    auto randomAt = [&](std::int64_t i) {
        auto state = HashRandom::seed(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(std::int64_t(seed)));
        return HashRandom::uniform(HashRandom::next(state)) * range + low;
    };
    double r0 = randomAt(e - 1), r1 = randomAt(e), r2 = randomAt(e + 1), r3 = randomAt(e + 2);
    double c1 = smoothThreePoints(r0, r1, r2);
    double c2 = smoothThreePoints(r3, r2, r1);
    return cubicBezier(r1, c1, c2, r2, c);
}

bool RandomMove::showsMotionPath() const { return false; }

} // namespace Effect
