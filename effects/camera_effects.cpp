#include "effects/camera_effects.h"

#include "effect/effect_context.h"
#include "render/matrix.h"

#include <algorithm>
#include <cmath>

namespace Effect {
namespace {

// An item colour times the brightness, 1 being the full colour at brightness 100.
std::array<float, 3> lightColour(const EffectItemColor& color, double brightness) {
    return {static_cast<float>(color.red / 255.0 * brightness), static_cast<float>(color.green / 255.0 * brightness),
            static_cast<float>(color.blue / 255.0 * brightness)};
}

void appendLight(EffectContext& context, const Media::LightRecord& light) {
    if (context.transform.target) context.transform.target->lights.push_back(light);
}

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

Media::LightRecord CameraLight::makeLight(const EffectContextCommon& context) const {
    const double brightness = this->brightness.getValue(context) * 0.01;
    const auto rotation = Render::multiply(
        Render::multiply(Render::rotationXMatrix(static_cast<float>(-latitude.getValue(context))),
                         Render::rotationYMatrix(static_cast<float>(-longitude.getValue(context)))),
        Render::rotationZMatrix(static_cast<float>(tilt.getValue(context))));
    const auto v = Render::transformPoint({0, 0, -1, 1}, rotation);
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    Media::LightRecord light;
    light.kind = 1;
    if (length > 0) light.direction = {v[0] / length, v[1] / length, v[2] / length};
    light.colour = lightColour(color, brightness);
    light.factor = static_cast<float>(std::max(1.0 - brightness, 0.0));
    return light;
}

void CameraLight::prefetchVideo(EffectContext& context) { appendLight(context, makeLight(context)); }

CameraLightAmbient::CameraLightAmbient() {
    writeCameraHeader(*this, "環境光(カメラ制御)", EffectMedia::Camera);
    setDefaultColor(color, 255, 255, 255);
    label = "カメラ制御";
}

std::shared_ptr<EffectBase> CameraLightAmbient::createInstance() { return std::make_shared<CameraLightAmbient>(); }

Media::LightRecord CameraLightAmbient::makeLight(const EffectContextCommon& context) const {
    Media::LightRecord light;
    light.kind = 0;
    light.colour = lightColour(color, brightness.getValue(context) * 0.01);
    light.factor = 0;
    return light;
}

void CameraLightAmbient::prefetchVideo(EffectContext& context) { appendLight(context, makeLight(context)); }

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

ImageHandle MaterialSetting::filterVideo(EffectContext& context, ImageHandle image) {
    context.transform.gloss = static_cast<float>(gloss.getValue(context) * 0.01);
    return image;
}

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

ImageHandle CameraOption::filterVideo(EffectContext& context, ImageHandle image) {
    context.transform.hideBackFace = hideBackFace.value;
    context.transform.orientation = orientation.value;
    return image;
}

} // namespace Effect
