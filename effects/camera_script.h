#pragma once
// The effect of a camera script (".cam2", ".cam", the sections of "script.cam2", menu folder
// "カメラ効果"): the script runs before the camera control builds the frame's view, so the camera
// parameters it changes take effect in that frame.
#include "effect/script_effect.h"

#include <memory>

namespace Effect {

class CameraScript : public ScriptEffect {
public:
    // The prototype and its instances share the script's record.
    explicit CameraScript(std::shared_ptr<const ScriptRecord> record);
    std::shared_ptr<EffectBase> createInstance() override;
    // Runs the script on the coordinating thread; a script error costs a WARN line only.
    void prefetchVideo(EffectContext& context) override;
};

} // namespace Effect
