#include "effects/text_input.h"

namespace Effect {
namespace {

template <typename Row>
OptionList optionsOf(const std::vector<Row>& rows) {
    OptionList list;
    for (const auto& row : rows) list.add(row.value, row.name);
    return list;
}

} // namespace

const std::vector<TextInput::Decoration>& TextInput::decorations() {
    static const std::vector<Decoration> table{
        {0, "標準文字", 0.0f, 0.0f, true},          {1, "影付き文字", 0.0f, 1.0f, true},
        {2, "影付き文字(薄)", 0.0f, 0.5f, true},    {3, "縁取り文字", 0.15f, 0.0f, true},
        {4, "縁取り文字(細)", 0.075f, 0.0f, true},  {5, "縁取り文字(太)", 0.225f, 0.0f, true},
        {6, "縁取り文字(角)", 0.075f, 0.0f, false},
    };
    return table;
}

const std::vector<TextInput::Alignment>& TextInput::alignments() {
    static const std::vector<Alignment> table{
        {0, "左寄せ[上]", -0.5f, -0.5f, 0.0f, false},   {1, "中央揃え[上]", 0.0f, -0.5f, 0.5f, false},
        {2, "右寄せ[上]", 0.5f, -0.5f, 1.0f, false},    {3, "左寄せ[中]", -0.5f, 0.0f, 0.0f, false},
        {4, "中央揃え[中]", 0.0f, 0.0f, 0.5f, false},   {5, "右寄せ[中]", 0.5f, 0.0f, 1.0f, false},
        {6, "左寄せ[下]", -0.5f, 0.5f, 0.0f, false},    {7, "中央揃え[下]", 0.0f, 0.5f, 0.5f, false},
        {8, "右寄せ[下]", 0.5f, 0.5f, 1.0f, false},     {9, "縦書 上寄[右]", 0.5f, -0.5f, 0.0f, true},
        {10, "縦書 中央[右]", 0.5f, 0.0f, 0.5f, true},  {11, "縦書 下寄[右]", 0.5f, 0.5f, 1.0f, true},
        {12, "縦書 上寄[中]", 0.0f, -0.5f, 0.0f, true}, {13, "縦書 中央[中]", 0.0f, 0.0f, 0.5f, true},
        {14, "縦書 下寄[中]", 0.0f, 0.5f, 1.0f, true},  {15, "縦書 上寄[左]", -0.5f, -0.5f, 0.0f, true},
        {16, "縦書 中央[左]", -0.5f, 0.0f, 0.5f, true}, {17, "縦書 下寄[左]", -0.5f, 0.5f, 1.0f, true},
    };
    return table;
}

const OptionList& TextInput::decorationList() {
    static const OptionList list = optionsOf(decorations());
    return list;
}

const OptionList& TextInput::alignmentList() {
    static const OptionList list = optionsOf(alignments());
    return list;
}

TextInput::TextInput() : ScriptEffect("テキスト", EffectRole::Input, EffectMedia::Video) {
    displaySpeed.notifyChange = true;
    setDefaultColor(textColor, 255, 255, 255);
    setDefaultColor(shadowColor, 0, 0, 0);
    bold.left = 0.8f;
    bold.right = 0.9f;
    italic.left = 0.9f;
    italic.right = 1.0f;
    text.notifyChange = true;
    setDefaultCheck(perCharacter, false);
    perCharacter.notifyChange = true;
    setDefaultCheck(onMotionPath, false);
    setDefaultCheck(fitLength, false);
    fitLength.notifyChange = true;
}

std::shared_ptr<EffectBase> TextInput::createInstance() { return std::make_shared<TextInput>(); }

} // namespace Effect
