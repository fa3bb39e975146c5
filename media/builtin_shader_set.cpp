#include "media/builtin_shader_set.h"

#include "foundation/exception.h"
#include "media/builtin_quads.h"
#include "media/builtin_sources.h"
#include "platform/gl/gl_calls.h"
#include "platform/gl/shader_compiler.h"

#include <string>
#include <string_view>

namespace Shader {
namespace {

constexpr const char* imageFiles[BuiltinShaderSet::imageShaderCount] = {
    "image_00_yuv_to_rgb.frag",
    "image_01_rgb_to_yuv.frag",
    "image_02_copy.frag",
    "image_03_fill.frag",
    "image_04_white.frag",
    "image_05_offset_copy.frag",
    "image_06_offset_copy_clamped.frag",
    "image_07_two_sources.frag",
    "image_08_tint_alpha.frag",
    "image_09_opacity.frag",
    "image_10_offset_opacity.frag",
    "image_11_sample.frag",
    "image_12_premultiply.frag",
    "image_13_straight_alpha.frag",
    "image_14_opaque.frag",
    "image_15_valid_premultiplied.frag",
    "image_16_saturate.frag",
    "image_17_reduce_horizontal.frag",
    "image_18_reduce_vertical.frag",
    "image_19_resample.frag",
    "image_20_bright_pass.frag",
    "image_21_to_exponential.frag",
    "image_22_from_exponential.frag",
    "image_23_luminance_matte.frag",
    "image_24_blend.frag",
    "image_25_blend_offset.frag",
};

constexpr const char* computeFiles[BuiltinShaderSet::computeShaderCount] = {
    "compute_00_put_pixel.comp",
    "compute_01_copy_pixel.comp",
    "compute_02_copy_pixel_from.comp",
};

constexpr const char* setPlace = "Shader::BuiltinShaderSet::BuiltinShaderSet";

std::string_view source(std::string_view name) {
    std::string_view text = builtinSource(name);
    if (text.empty()) {
        throw System::buildFormattedException(setPlace, "shader not found.", "%s", std::string(name));
    }
    return text;
}

// A shader file of shaders/ compiled behind its shared part (which carries the version line),
// with optional definitions; line numbers in messages count from the file's own first line.
Media::ShaderBytecode compile(std::string_view name, std::string_view shared, std::string_view definitions,
                              Gl::ShaderStage stage) {
    std::string text(source(shared));
    text += definitions;
    text += "#line 1\n";
    text += source(name);
    Gl::CompileOutput output = Gl::compileShader(Gl::ShaderLanguage::Glsl, stage, name, text, "main");
    if (!output.succeeded) {
        throw System::buildMessageException(setPlace, "D3DCompile() failed", std::string(name) + "\n" + output.message);
    }
    return Media::ShaderBytecode{stage, std::move(output.words), Gl::ShaderLanguage::Glsl};
}

std::unique_ptr<Media::PixelShader> loadImageShader(Media::Direct3DService& service, std::string_view name,
                                                    std::string_view definitions = {}) {
    auto shader = std::make_unique<Media::PixelShader>(service);
    shader->loadFromMemory(compile(name, "builtin_image.glsl", definitions, Gl::ShaderStage::Fragment));
    return shader;
}

// GLSL samples through combined samplers, which reflection does not pair with a sampler slot:
// the routine puts the sampler bound at slot 0 on texture unit 0 itself.
void sampleWithSlotZero(Media::PixelShader& shader) {
    Media::DrawRoutine routine = shader.drawRoutine;
    shader.drawRoutine = [routine](Media::PixelShader& self, const Media::BlendState* blend, const float* factor) {
        Media::Direct3DService::Get().bindSamplerOnUnit(0, 0);
        routine(self, blend, factor);
    };
}

} // namespace

BuiltinShaderSet::BuiltinShaderSet(Media::Direct3DService& owner)
    : positionVertexShader(owner.builtinQuads().positionShader),
      texturedVertexShader(owner.builtinQuads().texturedShader),
      positionQuad(owner.builtinQuads().positionQuad),
      texturedQuad(owner.builtinQuads().texturedQuad),
      service_(owner) {
    auto lock = service_.lock();
    for (std::size_t i = 0; i < imageShaderCount; ++i) {
        imageShaders_[i] = loadImageShader(service_, imageFiles[i]);
    }
    packedYuv_ = loadImageShader(service_, imageFiles[YuvToRgb], "#define PACKED_422\n");
    for (std::size_t index : {Sample, Resample, LuminanceMatte}) {
        sampleWithSlotZero(*imageShaders_[index]);
    }
    for (std::size_t i = 0; i < computeShaderCount; ++i) {
        computeShaders_[i] = std::make_unique<Media::ComputeShader>(service_);
        computeShaders_[i]->loadFromMemory(
            compile(computeFiles[i], "builtin_compute.glsl", {}, Gl::ShaderStage::Compute));
    }
    constantBuffer.create(nullptr, sizeof(constants));
}

void BuiltinShaderSet::uploadConstants() {
    auto lock = service_.lock();
    constantBuffer.update(constants.data());
    constantBuffer.bind(0);
}

} // namespace Shader
