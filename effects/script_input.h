#pragma once
// The source of a custom-object script ("カスタムオブジェクト"): the script host registers one per
// script file, named by the script, with the items of the script's header; its picture is what
// the script makes.
#include "effect/script_effect.h"

#include <memory>

namespace Effect {

class ScriptInput : public ScriptEffect {
public:
    // The prototype and its instances share the script's record.
    explicit ScriptInput(std::shared_ptr<const ScriptRecord> file);
    std::shared_ptr<EffectBase> createInstance() override;
    // The image the script makes for the context. A script error costs only this frame's image
    // and a warning; without a script host there is no image.
    ImageHandle inputVideo(EffectContext& context) override;
};

} // namespace Effect
