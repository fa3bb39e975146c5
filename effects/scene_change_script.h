#pragma once
// The scene change of a scene-change script (".scn2", ".scn", the sections of "script.scn2"): it
// takes the previous picture as every scene change does and hands it, with the progress, to the
// script, which draws into the frame holding the current picture.
#include "effect/output_shader_effect.h"
#include "effect/script_effect.h"

#include <memory>

namespace Effect {

class SceneChangeScript : public ScriptEffect, public OutputShaderEffect {
public:
    // The prototype and its instances share the script's record.
    explicit SceneChangeScript(std::shared_ptr<const ScriptRecord> record);
    std::shared_ptr<EffectBase> createInstance() override;
    void prefetchVideo(EffectContext& context) override;
    // The context's placement, unchanged.
    ObjectTransformContext getOutputView(EffectContext& context) override;
    // Object thread. A missing previous picture or a script error costs a WARN line only.
    void controlVideo(EffectContext& context) override;
};

} // namespace Effect
