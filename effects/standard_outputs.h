#pragma once
// The output stages that place an object in the frame and mix its sound: "標準描画" (picture),
// "映像再生" (picture and sound) and "音声再生" (sound).
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/move_effect.h"
#include "effect/output_audio_effect.h"
#include "effect/output_shader_effect.h"
#include "effects/builtin_effect.h"

#include <array>
#include <optional>

namespace Effect {

// The placement items of the picture outputs; never registered by itself.
class BasicOutput : public MoveEffect, public OutputShaderEffect, public PieceOutput {
public:
    EffectItemNumber x{&items, "X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{&items, "Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{&items, "Z", 0, -100000, 100000, 0.01};
    EffectItemNumber centerX{&items, "中心X", 0, -5000, 5000, 0.01};
    EffectItemNumber centerY{&items, "中心Y", 0, -5000, 5000, 0.01};
    EffectItemNumber centerZ{&items, "中心Z", 0, -5000, 5000, 0.01};
    EffectItemNumber rotationX{&items, "X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationY{&items, "Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationZ{&items, "Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber zoom{&items, "拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.001};
    EffectItemNumber transparency{&items, "透明度", 0, 0, 100, 0.01};
    EffectItemSelect blendMode{&items, "合成モード", 0, blendModeList()};
    EffectItemNumber::LinkedItems positionList;

    // The context's placement with the items added: position, then rotation, centre, zoom and
    // aspect (unless the context keeps them), the transparency, and a chosen blend mode.
    ObjectTransformContext getOutputView(EffectContext& context) override;
    // Flat while drawing off-screen, else in the frame's 3D space; copied when the draw would
    // give the frame exactly texels of the image (landsAsFrame).
    void outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image) override;
    // Where the target's top-left pixel lies in the image when drawing the image would leave the
    // target holding exactly the image's texels there: the image unscaled and upright at a
    // whole-pixel offset over the whole target, with full opacity and the normal blend, through no
    // camera or group, and either an opaque movie frame without filters or drawn over a target
    // that holds nothing yet. None for any other draw.
    std::optional<std::array<int, 2>> landsAsFrame(EffectContext& context, const Media::RenderBuffer& target,
                                                   const Media::ResourceBuffer& image);
    // The image's rectangle of the target's size from `origin` on, as the target's texels: from
    // the rows the processor holds where it holds them (the target owes them to its first use),
    // else copied on the GPU.
    static void copyIntoFrame(Media::RenderBuffer& target, Media::ResourceBuffer& image,
                              const std::array<int, 2>& origin);
    // In the frame's 3D space, in one draw where drawPieces can; never while drawing off-screen.
    bool outputPieces(EffectContext& context, Media::RenderBuffer& target, Media::PieceTextures& pieces,
                      std::span<const PiecePlacement> placements) override;

protected:
    // Role output; the menu kind follows the media.
    BasicOutput(const char* name, EffectMedia media);
};

class VideoOutput : public BasicOutput {
public:
    VideoOutput();
    std::shared_ptr<EffectBase> createInstance() override;
};

class MovieOutput : public BasicOutput, public OutputAudioEffect {
public:
    MovieOutput();
    std::shared_ptr<EffectBase> createInstance() override;
    // The volume on the context's gains, then the mix.
    void outputAudio(AudioEffectContext& context, Media::AudioBuffer& mix, Media::AudioBuffer& audio) override;

    EffectItemNumber volume{&items, "音量", 100, 0, 1000, 0.01};
};

class AudioOutput : public EffectBase, public OutputAudioEffect {
public:
    AudioOutput();
    std::shared_ptr<EffectBase> createInstance() override;
    // The volume and the pan on the context's gains, then the mix.
    void outputAudio(AudioEffectContext& context, Media::AudioBuffer& mix, Media::AudioBuffer& audio) override;

    EffectItemNumber volume{&items, "音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{&items, "左右", 0, -100, 100, 0.01}; // -100 full left, 100 full right
};

} // namespace Effect
