/*
 * Makes an object's picture by running its script in a fresh instance for each call and taking the
 * image the script leaves behind.
 */
#include "effects/script_input.h"

#include "effect/script_runner.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/resource_buffer.h"

#include <exception>

namespace Effect {

ScriptInput::ScriptInput(std::shared_ptr<const ScriptRecord> file)
    : ScriptEffect(std::move(file), EffectRole::Input, EffectMedia::Video) {
    label = "カスタムオブジェクト";
}

std::shared_ptr<EffectBase> ScriptInput::createInstance() { return std::make_shared<ScriptInput>(record); }

ImageHandle ScriptInput::inputVideo(EffectContext& context) {
    constexpr const char* place = "Effect::ScriptInput::inputVideo";
    // Tested before the try block, so a missing host gives no image and no warning.
    if (!scriptRunner()) return nullptr;
    try {
        auto instance = createScriptInstance(*this, &context, place);
        instance->run(record->text, ScriptOrigin::ScriptFile);
        // The image can be taken only after run, which makes it.
        return instance->takeImage();
    } catch (const std::exception&) {
        warnScriptException(place);
        return nullptr;
    }
}

} // namespace Effect
