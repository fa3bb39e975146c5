#pragma once
// The built-in classes whose prototypes other effects borrow through
// `EffectService::getDefaultEffect`, with the keys they are registered under.
#include "effect/effect_service.h"

namespace Effect {

class BokashiFilter;
class BlurFilter;
class ChromaKeyFilter;
class AngleClipFilter;
class LineClipFilter;

template <>
inline constexpr const char* defaultEffectKey<BokashiFilter> = "ぼかし";
template <>
inline constexpr const char* defaultEffectKey<BlurFilter> = "放射ブラー";
template <>
inline constexpr const char* defaultEffectKey<ChromaKeyFilter> = "クロマキー";
template <>
inline constexpr const char* defaultEffectKey<AngleClipFilter> = "扇クリッピング";
template <>
inline constexpr const char* defaultEffectKey<LineClipFilter> = "斜めクリッピング";

} // namespace Effect
