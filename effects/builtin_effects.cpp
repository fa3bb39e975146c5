#include "effects/builtin_effects.h"

#include "effects/basic_effects.h"
#include "effects/builtin_movements.h"
#include "effects/camera_control.h"
#include "effects/camera_effects.h"
#include "effects/fade_wipe_filters.h"
#include "effects/image_sources.h"
#include "effects/movie_sources.h"
#include "effects/object_controls.h"
#include "effects/scene_change.h"
#include "effects/scene_sources.h"
#include "effects/simple_outputs.h"
#include "effects/standard_outputs.h"
#include "effects/text_input.h"
#include "effects/wave_image_input.h"

namespace Effect {

void registerFirstBuiltinEffects(EffectService& service) {
    service.registerEffect<MovieLoad>();
    service.registerEffect<ImageLoad>();
    service.registerEffect<AudioLoad>();
    service.registerEffect<TextInput>();
    service.registerEffect<FigureLoad>();
    service.registerEffect<SceneLoad>();
    service.registerEffect<FrameLoad>();
    service.registerEffect<BeforeObjectLoad>();
    service.registerEffect<VideoOutput>();
    service.registerEffect<AudioOutput>();
    service.registerEffect<MovieOutput>();
    service.registerEffect<SimpleOutput>();
    service.registerEffect<ParticleOutput>();
    service.registerEffect<PartEffect>();
    service.registerEffect<GroupControl>();
    service.registerEffect<GroupAudioControl>();
    service.registerEffect<CameraControl>();
    service.registerEffect<TimeControl>();
    service.registerEffect<WaveImageInput>();
    service.registerEffect<FadeFilter>();
    service.registerEffect<WipeFilter>();
    service.registerEffect<SceneChange>();
}

void registerLastBuiltinEffects(EffectService& service) {
    service.registerEffect<CameraLight>();
    service.registerEffect<CameraLightAmbient>();
    service.registerEffect<CameraLightBloom>();
    service.registerEffect<MaterialSetting>();
    service.registerEffect<CameraOption>();
    service.registerEffect<BasicMove>();
    service.registerEffect<BasicScale>();
    service.registerEffect<BasicAlpha>();
    service.registerEffect<BasicAngle>();
    service.registerEffect<BasicExpand>();
    service.registerEffect<BasicInvert>();
}

void setBuiltinPhases(EffectService::Phases& phases) {
    phases.builtinMovements = &registerBuiltinMovements;
    phases.firstEffects = &registerFirstBuiltinEffects;
    phases.lastEffects = &registerLastBuiltinEffects;
}

} // namespace Effect
