#include "effect/effect_context.h"

#include "effect/effect_base.h"
#include "model/object.h"

namespace Effect {

void EffectContextCommon::setObject(const std::shared_ptr<Edit::Object>& newObject) {
    if (object == newObject) return;
    object = newObject;
    if (object) facts.sectionAt(section, *object, frame, time);
}

bool EffectContextCommon::hasVideoFilter() const {
    if (!objectList) return false;
    for (const auto& listed : *objectList) {
        if (!listed) continue;
        for (const auto& effect : listed->effects)
            if (effect && !effect->disable && effect->role == EffectRole::Filter &&
                (effect->media == EffectMedia::Video || effect->media == EffectMedia::VideoAudio))
                return true;
    }
    return false;
}

} // namespace Effect
