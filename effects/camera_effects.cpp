#include "effects/camera_effects.h"

namespace Effect {
namespace {

void writeCameraHeader(EffectBase& effect, const char* name, EffectMedia media) {
    writeEffectHeader(effect, name, EffectRole::Filter, media);
}

} // namespace

CameraLight::CameraLight() {
    writeCameraHeader(*this, "並行光源(カメラ制御)", EffectMedia::Camera);
    setDefaultColor(color, 255, 255, 255);
    label = "カメラ制御";
}

std::shared_ptr<EffectBase> CameraLight::createInstance() { return std::make_shared<CameraLight>(); }

CameraLightAmbient::CameraLightAmbient() {
    writeCameraHeader(*this, "環境光(カメラ制御)", EffectMedia::Camera);
    setDefaultColor(color, 255, 255, 255);
    label = "カメラ制御";
}

std::shared_ptr<EffectBase> CameraLightAmbient::createInstance() { return std::make_shared<CameraLightAmbient>(); }

CameraLightBloom::CameraLightBloom() {
    writeCameraHeader(*this, "ライトブルーム(カメラ制御)", EffectMedia::Camera);
    label = "カメラ制御";
}

std::shared_ptr<EffectBase> CameraLightBloom::createInstance() { return std::make_shared<CameraLightBloom>(); }

MaterialSetting::MaterialSetting() {
    writeCameraHeader(*this, "材質設定(カメラ制御)", EffectMedia::Video);
    label = "カメラ制御";
}

std::shared_ptr<EffectBase> MaterialSetting::createInstance() { return std::make_shared<MaterialSetting>(); }

const OptionList& CameraOption::orientationList() {
    static const OptionList list = makeOptionList({{0, "標準"}, {3, "カメラの方を向く"}});
    return list;
}

CameraOption::CameraOption() {
    writeCameraHeader(*this, "カメラ制御オプション", EffectMedia::Video);
    setDefaultCheck(hideBackFace, false);
    label = "カメラ制御";
}

std::shared_ptr<EffectBase> CameraOption::createInstance() { return std::make_shared<CameraOption>(); }

} // namespace Effect
