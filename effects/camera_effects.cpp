/*
 * Three of these effects act on the camera's whole frame and two on the object being drawn. The
 * lights add their records to the target frame in prefetchVideo, while the bloom works in
 * controlVideo on the frame's finished pixels and adds its glow back into them. The material and
 * option effects only write fields of the context's transform in filterVideo, which affects
 * whatever reads that transform afterwards. The bloom's shaders and constants are made once on a
 * prototype and reached by its instances through a shared pointer, so createCommonResource and
 * shareResource must have run before a bloom draws.
 */
#include "effects/camera_effects.h"

#include "effect/effect_context.h"
#include "effects/filter_gpu.h"
#include "foundation/exception.h"
#include "media/builtin_shader_set.h"
#include "media/constant_buffer_common.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "render/matrix.h"

#include <algorithm>
#include <cmath>

namespace Effect {
namespace {

// An item colour times the brightness, 1 being the full colour at brightness 100.
std::array<float, 3> lightColour(const EffectItemColor& color, double brightness) {
    // Brightness arrives as a fraction, and the result is not clamped: red 255 at 2.0 gives 2.0,
    // brighter than white.
    return {static_cast<float>(color.red / 255.0 * brightness), static_cast<float>(color.green / 255.0 * brightness),
            static_cast<float>(color.blue / 255.0 * brightness)};
}

// Without a target frame the light is dropped. Otherwise records pile up in call order, so two
// light effects give two lights.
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

// Reads only the items and leaves the frame alone; prefetchVideo does the appending.
Media::LightRecord CameraLight::makeLight(const EffectContextCommon& context) const {
    const double brightness = this->brightness.getValue(context) * 0.01;
    const auto rotation =
        Render::multiply(Render::multiply(Render::rotationXMatrix(static_cast<float>(-latitude.getValue(context))),
                                          Render::rotationYMatrix(static_cast<float>(-longitude.getValue(context)))),
                         Render::rotationZMatrix(static_cast<float>(tilt.getValue(context))));
    // With all angles at 0 the direction stays (0, 0, -1). Latitude and longitude enter the
    // rotation negated, tilt does not.
    const auto v = Render::transformPoint({0, 0, -1, 1}, rotation);
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    Media::LightRecord light;
    light.kind = 1;
    // Normalising removes rounding error from the matrix products; a zero length keeps the
    // record's default direction instead of dividing by zero.
    if (length > 0) light.direction = {v[0] / length, v[1] / length, v[2] / length};
    light.colour = lightColour(color, brightness);
    // Falls as the light gets brighter: 0.5 at brightness 50, and 0 from 100 up, where the
    // difference would turn negative.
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

struct CameraLightBloom::CommonResource {
    std::unique_ptr<Media::PixelShader> horizontal;
    std::unique_ptr<Media::PixelShader> vertical;
    Media::ConstantBufferCommon constants;
};

namespace {

// Here range is the blur radius and divive the weight of one sample; the padding fills the block
// to 16 bytes, as Direct3D wants constant buffer sizes in multiples of 16.
struct BoxSumConstants {
    std::int32_t range = 0;
    float divive = 0;
    float padding[2]{};
};
static_assert(sizeof(BoxSumConstants) == 16);

constexpr std::size_t additionBlend = 13;

} // namespace

void CameraLightBloom::createCommonResource() {
    // Tools and tests that build the registry without a GPU get a bloom that raises when it runs.
    if (!Media::DrawResources::exists()) return;
    // Filled in a local first, so a shader that fails to load with an exception leaves resource_
    // as it was.
    auto resource = std::make_shared<CommonResource>();
    resource->horizontal = loadFilterPixelShader("camera_bloom_box_horizontal.frag");
    resource->vertical = loadFilterPixelShader("camera_bloom_box_vertical.frag");
    const BoxSumConstants initial;
    resource->constants.create(&initial, sizeof(initial));
    resource_ = std::move(resource);
}

void CameraLightBloom::shareResource(EffectBase& prototype) {
    if (auto* bloom = dynamic_cast<CameraLightBloom*>(&prototype)) resource_ = bloom->resource_;
}

// A spread of 400 gives 25, 50, 100 and 200. Small spreads round down to zero radii: 15 gives 0,
// 1, 3 and 7.
std::array<int, 4> CameraLightBloom::additionRadii(int spread) {
    return {spread / 16, spread / 8, spread / 4, spread / 2};
}

// The horizontal pass goes from image to work and the vertical pass back, so the result ends in
// image and work's old content is lost. Both need the same size.
void CameraLightBloom::blur(Media::ResourceBuffer& image, Media::ResourceBuffer& work, int radius) {
    if (radius == 0) return;
    // The window spans the radius on both sides plus the centre: radius 25 weighs each of 51
    // samples by 1/51, which keeps the overall brightness.
    const BoxSumConstants constants{radius, 1.0f / static_cast<float>(2 * radius + 1), {}};
    resource_->constants.update(&constants);
    resource_->horizontal->drawSourceWithConstants(work, image, &resource_->constants, nullptr);
    resource_->vertical->drawSourceWithConstants(image, work, &resource_->constants, nullptr);
}

void CameraLightBloom::controlVideo(EffectContext& context) {
    auto* frame = context.transform.target;
    const double strength = this->strength.getValue(context) * 0.01;
    const int radius = static_cast<int>(std::round(spread.getValue(context)));
    // Tested before the shaders, so a bloom with nothing to draw does not raise even where no GPU
    // resource was made.
    if (!frame || strength <= 0 || radius <= 0 || !frame->width || !frame->height) return;
    if (!resource_)
        throw System::buildMessageException("Effect::CameraLightBloom::controlVideo", "shader not initialized.");

    Media::Direct3DInstance gpu;
    // Held to the end of the function, covering the draws and blur's rewriting of the constants
    // that instances share.
    auto lock = gpu.service.lock();
    // Only the parts brighter than white: the frame's floating-point format keeps them.
    Media::ResourceBuffer bright(frame->width, frame->height);
    bright.createTexture2D();
    gpu.shaders.setConstants(Shader::BrightPassConstants{1, 1, 1});
    gpu.shaders.image(Shader::BrightPass).drawFromRenderBuffer(bright, *frame);

    Media::ResourceBuffer work(bright.width, bright.height);
    work.createTexture2D();
    // Applied at each of the four additions: spread 400 at strength 100 gives 0.5 each time.
    const float k = static_cast<float>(radius * strength / 800);
    const float factor[4] = {k, k, k, k};
    // The blurs act on the bright image in place, so each addition spreads wider than the last.
    const auto radii = additionRadii(radius);
    // The smallest radius runs twice before the first addition, here and in the loop, which
    // softens the box's hard edge. Below a spread of 16 it is 0, so the first addition uses the
    // unblurred bright parts.
    blur(bright, work, radii[0]);
    for (int step : radii) {
        blur(bright, work, step);
        // The bright image was taken before the loop, so light added to the frame here does not
        // feed the later blurs.
        gpu.shaders.image(Shader::Copy).drawToRenderBuffer(*frame, bright, factor, gpu.blendStates[additionBlend]);
    }
}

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
    // The numbers are the values filterVideo hands to the transform unchanged, not positions in
    // the list, so renumbering an option changes what the renderer receives.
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
