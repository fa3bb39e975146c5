/*
 * Runs the shared record's script text in a newly created script instance each time a frame is
 * prefetched, and turns a standard exception into a warning.
 */
#include "effects/camera_script.h"

#include "foundation/exception.h"
#include "foundation/log.h"

namespace Effect {

CameraScript::CameraScript(std::shared_ptr<const ScriptRecord> scriptRecord)
    : ScriptEffect(std::move(scriptRecord), EffectRole::Filter, EffectMedia::Camera) {
    label = "カメラ効果";
}

std::shared_ptr<EffectBase> CameraScript::createInstance() { return std::make_shared<CameraScript>(record); }

void CameraScript::prefetchVideo(EffectContext& context) {
    constexpr const char* place = "Effect::CameraScript::preInputVideo";
    try {
        // Created inside the try block, so a failure to create the instance ends as a warning too.
        auto instance = createScriptInstance(*this, &context, place);
        instance->run(record->text, ScriptOrigin::ScriptFile);
    } catch (const std::exception&) {
        warnScriptException(place);
    }
}

} // namespace Effect
