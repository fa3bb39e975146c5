#pragma once
// "テキスト": the text source. A script effect only so that it can run the script blocks embedded
// in its text; its items are fixed.
#include "effect/effect_item_color.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_text.h"
#include "effect/effect_item_value.h"
#include "effect/script_effect.h"
#include "effect/steady_image.h"
#include "effects/builtin_effect.h"

#include <optional>
#include <string>
#include <vector>

namespace Media {
class TextDraw;
}

namespace Effect {

class TextInput : public ScriptEffect, public SteadyImage {
public:
    // A choice of "文字装飾": the border width as a fraction of the font size, the shadow's
    // opacity and whether strokes join round.
    struct Decoration {
        int value;
        const char* name;
        float borderWidth;
        float shadowOpacity;
        bool roundJoins;
    };
    // A choice of "文字揃え": the anchor offsets as fractions of the text block from its middle,
    // the line alignment (0 start, 0.5 centre, 1 end) and vertical writing.
    struct Alignment {
        int value;
        const char* name;
        float anchorX;
        float anchorY;
        float lineAlignment;
        bool vertical;
    };
    static const std::vector<Decoration>& decorations();
    static const std::vector<Alignment>& alignments();
    static const OptionList& decorationList();
    static const OptionList& alignmentList();

    TextInput();
    ImageHandle inputVideo(EffectContext& context) override;
    std::string getDisplayName() override;
    bool editEvent(EditEvent& event) override;
    bool canOpenFile(const EffectItem* reserved, std::string_view path) override;
    void updateItemState() override;
    std::shared_ptr<EffectBase> createInstance() override;
    // A text without script blocks, per-character objects or tags that wait, change the speed or
    // clear, drawn all at once, looks the same on every frame. The font family it resolves to
    // goes into the key (the installed font files do not change while the program runs).
    std::optional<std::string> steadyImageKey(EffectContext& context) override;

    // The draw parameters for the context's frame, or for the object's first point without one.
    // The script blocks of the text are expanded first.
    void fillLayout(Media::TextDraw& layout, EffectContext* context);
    // The text with every script block replaced by what it wrote with "mes".
    std::string expandScripts(const std::string& source, EffectContext* context);

    EffectItemNumber size{&items, "サイズ", 40, 1, 1000, 0.01};
    EffectItemNumber characterSpacing{&items, "字間", 0, -100, 100, 0.01};
    EffectItemNumber lineSpacing{&items, "行間", 0, -100, 100, 0.01};
    EffectItemNumber displaySpeed{&items, "表示速度", 0, 0, 100, 0.01};
    EffectItemFontSelect font{&items, "フォント"};
    EffectItemColor textColor{&items, ItemType::Color, "文字色"};
    EffectItemColor shadowColor{&items, ItemType::Color, "影・縁色"};
    // These four share one row of the setting panel.
    EffectItemSelectButton decoration{&items, "文字装飾", 0, decorationList(), 0.0f, 0.4f};
    EffectItemSelectButton alignment{&items, "文字揃え", 0, alignmentList(), 0.4f, 0.8f};
    EffectItemCheckButton bold{&items, ItemType::CheckButton, "B"};
    EffectItemCheckButton italic{&items, ItemType::CheckButton, "I"};
    EffectItemText text{&items, ItemType::Text, "テキスト"};
    EffectItemCheck perCharacter{&items, ItemType::Check, "文字毎に個別オブジェクト"};
    EffectItemCheck onMotionPath{&items, ItemType::Check, "移動座標上に表示"};
    EffectItemCheck fitLength{&items, ItemType::Check, "オブジェクトの長さを自動調節"};

private:
    void drawCharacters(EffectContext& context, Media::TextDraw& layout, const Alignment& row);
    bool fitObjectLength(EditEvent& event);

    std::string displayName_; // empty when stale
    // The text the cached name was made from: an undo puts an older text back without telling
    // the effect, and the name must follow it all the same.
    std::string displayNameText_;
};

} // namespace Effect
