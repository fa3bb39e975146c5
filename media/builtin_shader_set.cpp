/*
 * Builds the whole set of GLSL shaders up front but leaves nearly all of them uncompiled: each
 * gets a callback that picks a file and variant and compiles it when the shader is first used. The
 * ordered object shaders are the exception, because whether they load decides what
 * orderedObjects() answers. The quads and their vertex shaders are references into the GPU
 * service, so this set must not outlive it. Callers fill one of two shared constant buffers before
 * a draw; both go to uniform binding 0, so the later upload is the one a shader reads.
 */
#include "media/builtin_shader_set.h"

#include "foundation/exception.h"
#include "foundation/log.h"
#include "media/builtin_quads.h"
#include "media/shader_variants.h"
#include "platform/gl/gl_calls.h"

#include <iterator>
#include <string>
#include <string_view>

namespace Shader {
namespace {

// The position in this table is the ImageShader value, so entry 17 must stay the file of
// ReduceHorizontal. A new shader changes the table, the enum and imageShaderCount together.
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

// Indexed by ComputePixelShader, so CopyPixelFrom, value 2, takes the third file.
constexpr const char* computeFiles[BuiltinShaderSet::computeShaderCount] = {
    "compute_00_put_pixel.comp",
    "compute_01_copy_pixel.comp",
    "compute_02_copy_pixel_from.comp",
};

// Only the lengths are compared here; the order of the variants has to follow the enums by hand.
static_assert(std::size(objectPixelVariants) == BuiltinShaderSet::objectPixelShaderCount);
static_assert(std::size(objectVertexVariants) == BuiltinShaderSet::objectVertexShaderCount);

// The object pixel shaders that read, change and write the frame's helper images per pixel.
constexpr std::size_t orderedPixelShaders[] = {ObjectTexturedDepth, ObjectTexturedNormal, ObjectColorDepth,
                                               ObjectColorNormal};

// `require` makes a compiler without the extension reject the shader, and loadOrderedObjectShaders
// turns that failure into the unordered fallback.
constexpr const char* orderedDefinitions = "#extension GL_ARB_fragment_shader_interlock : require\n#define ORDERED\n";

constexpr const char* setPlace = "Shader::BuiltinShaderSet::BuiltinShaderSet";

std::unique_ptr<Media::PixelShader> loadImageShader(Media::Direct3DService& service, const ShaderVariant& variant) {
    auto shader = std::make_unique<Media::PixelShader>(service);
    // The variant is captured by value, because the callback runs after the caller's temporary is
    // gone.
    shader->loadOnFirstUse(
        [variant]() -> const Media::ShaderBytecode& { return Media::ShaderCompile::compileVariant(variant); });
    return shader;
}

// GLSL samples through combined samplers, which reflection does not pair with a sampler slot:
// the routine puts the sampler bound at slot 0 on texture unit 0 itself.
void sampleWithSlotZero(Media::PixelShader& shader) {
    // The old routine is copied out before the member is replaced. Calling shader.drawRoutine from
    // inside the new one would make it call itself.
    Media::DrawRoutine routine = shader.drawRoutine;
    shader.drawRoutine = [routine](Media::PixelShader& self, const Media::BlendState* blend, const float* factor) {
        // Slot 0 is looked up at each draw, so a sampler set after construction counts. With none
        // set, the service's default sampler goes on the unit.
        Media::Direct3DService::get().bindSamplerOnUnit(0, 0);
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
    // Held for the whole construction; the calls below that lock again on this thread only raise
    // its depth.
    auto lock = service_.lock();
    for (std::size_t i = 0; i < imageShaderCount; ++i) {
        imageShaders_[i] = loadImageShader(service_, {imageFiles[i], imageParts, ""});
    }
    // Uses the same file as image shader 0, but the variant found by PACKED_422. It is a shader of
    // its own, so the caller chooses between the two by the source picture.
    packedYuv_ = loadImageShader(service_, findVariant(imageFiles[YuvToRgb], "PACKED_422"));
    // Has to follow the loop above, which makes the shaders whose routines are wrapped here.
    for (std::size_t index : {Sample, Resample, LuminanceMatte}) {
        sampleWithSlotZero(*imageShaders_[index]);
    }
    for (std::size_t i = 0; i < computeShaderCount; ++i) {
        computeShaders_[i] = std::make_unique<Media::ComputeShader>(service_);
        computeShaders_[i]->loadOnFirstUse([file = computeFiles[i]]() -> const Media::ShaderBytecode& {
            return Media::ShaderCompile::compileVariant({file, computeParts, ""});
        });
    }
    // The size is fixed here, and each update sends all 16 bytes. That is why setConstants clears
    // the copy first: OpacityConstants fills 4 bytes and the other 12 go out as zeros.
    constantBuffer.create(nullptr, sizeof(constants));
    loadObjectShaders();
    objectConstantBuffer.create(nullptr, sizeof(ObjectConstant));
}

const Media::ShaderBytecode& BuiltinShaderSet::compileObjectPixel(std::size_t index, bool ordered) {
    // The table is a plain array, so the index is checked before it is used: of 27 shaders, 26 is
    // the last one accepted and 27 throws.
    if (index >= objectPixelShaderCount) {
        throw System::buildFormattedException(setPlace, "shader not found.", "object pixel shader %d",
                                              static_cast<int>(index));
    }
    return Media::ShaderCompile::compileVariant(objectPixelVariants[index], ordered ? orderedDefinitions : "");
}

void BuiltinShaderSet::loadObjectShaders() {
    for (std::size_t i = 0; i < objectVertexShaderCount; ++i) {
        objectVertexShaders_[i] = std::make_unique<Media::VertexShader>(service_);
        // Shaders that compute the same share one compilation.
        objectVertexShaders_[i]->loadOnFirstUse([i]() -> const Media::ShaderBytecode& {
            return Media::ShaderCompile::compileVariant(objectVertexVariants[i]);
        });
    }
    // Comes before the loop below, which fills only the slots still empty: 23 of 27 when the four
    // ordered shaders loaded, otherwise all 27. Without the extension nothing ordered is compiled
    // at all.
    orderedObjects_ = service_.hasOrderedViews() && loadOrderedObjectShaders();
    for (std::size_t i = 0; i < objectPixelShaderCount; ++i) {
        if (!objectPixelShaders_[i]) {
            objectPixelShaders_[i] = std::make_unique<Media::PixelShader>(service_);
            objectPixelShaders_[i]->loadOnFirstUse(
                [i]() -> const Media::ShaderBytecode& { return compileObjectPixel(i, false); });
        }
    }
}

bool BuiltinShaderSet::loadOrderedObjectShaders() {
    // All or none: a driver that names the extension but cannot load the shaders gets the
    // unordered ones, which the vertex lists then draw one quad at a time.
    std::array<std::unique_ptr<Media::PixelShader>, std::size(orderedPixelShaders)> loaded;
    try {
        for (std::size_t k = 0; k < loaded.size(); ++k) {
            loaded[k] = std::make_unique<Media::PixelShader>(service_);
            // Loads now rather than on first use, so a failure is caught here and not in the
            // middle of a draw.
            loaded[k]->loadFromMemory(compileObjectPixel(orderedPixelShaders[k], true));
        }
    } catch (const std::exception& error) {
        System::Log::warn(setPlace, "fragment interlock shaders not loaded; overlapping quads are drawn one by one: %s",
                          std::string(error.what()));
        return false;
    }
    // Reached only when all four have loaded. After a failure the slots are still empty, and
    // loadObjectShaders gives them the unordered forms.
    for (std::size_t k = 0; k < loaded.size(); ++k) {
        objectPixelShaders_[orderedPixelShaders[k]] = std::move(loaded[k]);
    }
    return true;
}

void BuiltinShaderSet::uploadObjectConstants(const ObjectConstant& block) {
    // Covers the binding as well as the write, as bind() takes no lock of its own.
    auto lock = service_.lock();
    objectConstantBuffer.update(&block);
    objectConstantBuffer.bind(0);
}

// Sends `constants` as it stands, so a caller may also edit that array directly and then call
// this.
void BuiltinShaderSet::uploadConstants() {
    auto lock = service_.lock();
    constantBuffer.update(constants.data());
    constantBuffer.bind(0);
}

} // namespace Shader
