#pragma once
// "シーンチェンジ": the transition between the previous picture (the frame before the object's
// start, rendered from the layers above it) and the current one, drawn into the frame by one of
// thirteen built-in transitions or a wipe of the transition list.
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"
#include "effect/output_shader_effect.h"
#include "effects/builtin_effect.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Media {
class PixelShader;
class RenderBuffer;
class ResourceBuffer;
} // namespace Media

namespace Effect {

class ImageCaches;

// What every scene change does before it draws. On the coordinating thread: asks the running
// video worker for the previous picture (layers above the object, at the frame before its start)
// and keeps it in the context. On the object thread: that picture's frame, or none after the
// warning "no before frame buffer" or "invalid before frame buffer" at the place.
void requestPreviousPicture(EffectContext& context);
Media::RenderBuffer* findPreviousPicture(EffectContext& context, const char* place);
// The progress of a scene change at the context's frame: the object's first frame already has
// 1 / (frame count), its last 1.
float sceneChangeProgress(const EffectContextCommon& context);

class SceneChange : public EffectBase, public OutputShaderEffect {
public:
    // Which items a transition shows besides "種類".
    static constexpr int ShowsReverse = 1;
    static constexpr int ShowsAngle = 2;
    static constexpr int ShowsDivisions = 4;
    static constexpr int ShowsBlur = 8;
    static constexpr int ShowsKeepAspect = 16;
    static constexpr int ShowsVertical = 32;
    // The flags of the wipes, the values from 13 on.
    static constexpr int WipeFlags = ShowsReverse | ShowsKeepAspect;
    static constexpr int firstWipeValue = 13;

    // The slice, offset and random-line shaders; they read the built-in set's shared constants.
    struct CommonResource {
        std::array<std::unique_ptr<Media::PixelShader>, 3> shaders;
    };
    enum MoveShader : std::size_t { SliceShader = 0, OffsetShader = 1, RandomLineShader = 2 };
    struct SliceConstants {
        std::int32_t offsetX, offsetY, divide;
    };
    struct OffsetConstants {
        std::int32_t offset[2];
    };
    struct RandomLineConstants {
        float ratio;
        std::int32_t divideX, divideY;
    };

    // What a transition receives.
    struct SceneChangeParams {
        SceneChange& effect;
        CommonResource& resource;
        Media::ResourceBuffer& before; // a copy of the previous picture
        Media::RenderBuffer& target; // the frame, holding the current picture
        float progress;
        int angle;
        int divisions;
        int blur;
        bool vertical;
        bool reverse;
        bool keepAspect;
        const PlacementServices& placements; // of the object's render
        ImageCaches* images; // where a wipe's picture is read; none loads no picture
    };
    struct SceneChangeDefine;
    using SceneChangeFunc = std::function<void(SceneChangeParams&, const SceneChangeDefine&)>;
    // One built-in transition: its name, its routine (may be empty) and the items it shows.
    struct SceneChangeDefine {
        const char* name;
        SceneChangeFunc func;
        int flags;
    };
    // The 13 built-in transitions, value = position.
    static const std::vector<SceneChangeDefine>& transitions();
    // The built-in transitions, then every entry of the transition list from value 13 on; built
    // with the first scene change and never rebuilt.
    static const OptionList& transitionList();

    SceneChange();
    std::shared_ptr<EffectBase> createInstance() override;
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;
    void prefetchVideo(EffectContext& context) override;
    // Object thread: blends the previous picture into the frame, which holds the current one.
    void controlVideo(EffectContext& context) override;
    bool editEvent(EditEvent& event) override;
    void updateItemState() override;

    // The wipe of the transition list's entry at the position; no mask leaves the frame as it is.
    void wipe(SceneChangeParams& params, int position);

    EffectItemSelect transition{&items, "種類", 0, transitionList()};
    EffectItemNumber angle{&items, "角度", 0, 0, 360, 1};
    EffectItemNumber divisions{&items, "分割数", 5, 2, 1000, 1};
    EffectItemNumber blur{&items, "ぼかし", 2, 0, 100, 1};
    EffectItemCheck vertical{&items, ItemType::Check, "縦方向"};
    EffectItemCheck reverse{&items, ItemType::Check, "反転"};
    EffectItemCheck keepAspect{&items, ItemType::Check, "縦横比固定"};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
