#pragma once
// The animation filters with fixed items: "振動" and "スクリプト制御". The script files' animation
// effects get their items from the script's header.
#include "effect/effect_item_number.h"
#include "effect/effect_item_text.h"
#include "effect/effect_item_value.h"
#include "effect/script_effect.h"
#include "effects/builtin_effect.h"

#include <memory>
#include <string>
#include <string_view>

namespace Effect {

class QuakeFilter : public EffectBase {
public:
    QuakeFilter();
    std::shared_ptr<EffectBase> createInstance() override;
    // Moves the placement by the swing of the frame; the image passes untouched.
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemNumber x{&items, "X", 10, -500, 500, 1}; // amplitude in pixels
    EffectItemNumber y{&items, "Y", 10, -500, 500, 1};
    EffectItemNumber z{&items, "Z", 0, -500, 500, 1};
    EffectItemNumber period{&items, "周期", 1, 1, 100, 1}; // frames per half swing
    EffectItemCheck randomStrength{&items, ItemType::Check, "ランダムに強さを変える"};
    EffectItemCheck complex{&items, ItemType::Check, "複雑に振動"};
};

// Runs the script typed into its own text item on the object's image.
class ScriptEdit : public ScriptEffect {
public:
    ScriptEdit();
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;

    EffectItemText script{&items, ItemType::Text, "スクリプト"};
};

// The animation effect of one script file: its display name is the script's name, and it runs the
// file's code on the object's image. The script host registers one per file, with the items of
// the file's header.
class ScriptFilter : public ScriptEffect {
public:
    // The prototype and its instances share the script's record, so they share the name pointer
    // that identifies their definition.
    explicit ScriptFilter(std::shared_ptr<const ScriptRecord> file);
    std::shared_ptr<EffectBase> createInstance() override;
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override;
};

// Runs script code on the image through the installed script runner. An empty script passes the
// image without a runner; a script error, or an instance the host cannot make, is logged and the
// image goes on. Without a runner the missing host raises.
ImageHandle runScriptFilter(EffectBase& effect, EffectContext& context, ImageHandle image, std::string_view code,
                            ScriptOrigin origin, const char* place);

} // namespace Effect
