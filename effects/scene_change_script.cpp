/*
 * Lends a script the picture from before the change and its progress, then runs it on the frame.
 * prefetchVideo requests the previous picture and controlVideo later looks it up. Instances share
 * the prototype's record, so they run the same text.
 */
#include "effects/scene_change_script.h"

#include "effects/scene_change.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"

namespace Effect {

SceneChangeScript::SceneChangeScript(std::shared_ptr<const ScriptRecord> scriptRecord)
    : ScriptEffect(std::move(scriptRecord), EffectRole::Control, EffectMedia::Video) {
    menuKind = EffectMedia::ReplaceableControl;
    label = "シーンチェンジ";
}

std::shared_ptr<EffectBase> SceneChangeScript::createInstance() { return std::make_shared<SceneChangeScript>(record); }

void SceneChangeScript::prefetchVideo(EffectContext& context) { requestPreviousPicture(context); }

ObjectTransformContext SceneChangeScript::getOutputView(EffectContext& context) { return context.transform; }

void SceneChangeScript::controlVideo(EffectContext& context) {
    constexpr const char* place = "Effect::SceneChangeScript::controlVideo";
    Media::RenderBuffer* previous = findPreviousPicture(context, place);
    // The frame then keeps the current picture as it is, and no script instance is made.
    if (!previous) return;
    const float progress = sceneChangeProgress(context);
    // The script draws the transition; anchors of its own would only clutter the preview.
    context.anchorList = nullptr;
    try {
        auto instance = createScriptInstance(*this, &context, place);
        // Image and progress must be set before run, because the script draws from them while it
        // runs.
        instance->setImage(previous->createResourceBuffer(true));
        instance->setProgress(progress);
        instance->run(record->text, ScriptOrigin::ScriptFile);
    } catch (const std::exception&) {
        warnScriptException(place);
    }
}

} // namespace Effect
