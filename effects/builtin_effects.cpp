/*
 * Registers the built-in effects by type and hands the registering functions to the effect service
 * as phases. setBuiltinPhases stores the addresses of three functions, and nothing is registered
 * until a phase is called with the service. The two effect functions are plain sequences of
 * registerEffect calls, so the position of a line is the whole definition of the order. The effect
 * headers are included because the calls name concrete classes as template arguments.
 */
#include "effects/builtin_effects.h"

#include "effects/animation_filters.h"
#include "effects/arrangement_filters.h"
#include "effects/audio_filters.h"
#include "effects/basic_effects.h"
#include "effects/blur_filters.h"
#include "effects/builtin_movements.h"
#include "effects/camera_control.h"
#include "effects/camera_effects.h"
#include "effects/clip_filters.h"
#include "effects/color_filters.h"
#include "effects/decoration_filters.h"
#include "effects/deformation_filters.h"
#include "effects/displacement_filters.h"
#include "effects/fade_wipe_filters.h"
#include "effects/image_sources.h"
#include "effects/key_filters.h"
#include "effects/light_filters.h"
#include "effects/movie_sources.h"
#include "effects/object_controls.h"
#include "effects/processing_filters.h"
#include "effects/scene_change.h"
#include "effects/scene_sources.h"
#include "effects/simple_outputs.h"
#include "effects/standard_outputs.h"
#include "effects/text_input.h"
#include "effects/wave_image_input.h"

namespace Effect {

// An effect put in the middle moves every later one on by a place. TextInput is the fourth of the
// 62 calls here, so a line added before it would shift 59 effects of this phase, from TextInput to
// QuakeFilter, and then whatever the later phases register. Removing a line shifts them the other
// way.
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
    service.registerEffect<ColorFilter>();
    service.registerEffect<GradationFilter>();
    service.registerEffect<MonochromeFilter>();
    service.registerEffect<ColorChangeFilter>();
    service.registerEffect<ClipFilter>();
    service.registerEffect<LineClipFilter>();
    service.registerEffect<AngleClipFilter>();
    service.registerEffect<MaskFilter>();
    service.registerEffect<BokashiFilter>();
    service.registerEffect<BokehFilter>();
    service.registerEffect<BlurFilter>();
    service.registerEffect<BlurDirectionFilter>();
    service.registerEffect<BorderBlurFilter>();
    service.registerEffect<GlowFilter>();
    service.registerEffect<BloomFilter>();
    service.registerEffect<FlashFilter>();
    service.registerEffect<DiffusionFilter>();
    service.registerEffect<LightFilter>();
    service.registerEffect<ColorShiftFilter>();
    service.registerEffect<BorderFilter>();
    service.registerEffect<DropShadowFilter>();
    service.registerEffect<BevelFilter>();
    service.registerEffect<ChromaKeyFilter>();
    service.registerEffect<LuminanceKeyFilter>();
    service.registerEffect<ColorKeyFilter>();
    service.registerEffect<EdgeFilter>();
    service.registerEffect<RippleFilter>();
    service.registerEffect<RasterFilter>();
    service.registerEffect<PolarFilter>();
    service.registerEffect<DisplacementFilter>();
    service.registerEffect<ResizeFilter>();
    service.registerEffect<ShapeFilter>();
    service.registerEffect<NoiseReductionFilter>();
    service.registerEffect<DeinterlaceFilter>();
    service.registerEffect<NoiseFilter>();
    service.registerEffect<MosaicFilter>();
    service.registerEffect<TempDraw>();
    service.registerEffect<ImageLoop>();
    service.registerEffect<ObjectDivide>();
    service.registerEffect<FadeFilter>();
    service.registerEffect<WipeFilter>();
    service.registerEffect<SceneChange>();
    service.registerEffect<QuakeFilter>();
}

// These 15 come after the scripts, so their registration numbers also depend on how much the
// script phase has registered. A line added at the end here leaves the order of the built-in
// effects before it unchanged.
void registerLastBuiltinEffects(EffectService& service) {
    service.registerEffect<ScriptEdit>();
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
    service.registerEffect<AudioFadeFilter>();
    service.registerEffect<AudioMonoFilter>();
    service.registerEffect<AudioVolume>();
}

// Assigns three members and leaves the others as the caller had them, so it can run before or
// after the owners of the other phases fill in theirs. The movement phase is declared in
// builtin_movements.h, not in this file's own header.
void setBuiltinPhases(EffectService::Phases& phases) {
    phases.builtinMovements = &registerBuiltinMovements;
    phases.firstEffects = &registerFirstBuiltinEffects;
    phases.lastEffects = &registerLastBuiltinEffects;
}

} // namespace Effect
