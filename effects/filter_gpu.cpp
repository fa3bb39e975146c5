/*
 * Gives the GPU filters their common steps: work images of a checked size, shaders that load on
 * first use, and fills, shifted copies and additions drawn with the shared resources. Helpers that
 * need those resources reach them through filterDrawResources, which throws under the `place`
 * passed in, so an error can name the calling filter. Constants are set on the shared shader set
 * just before the draw that reads them, and the two calls must stay in that order. Functions
 * returning an image hand over ownership, while those taking a target by reference draw into it.
 */
#include "effects/filter_gpu.h"

#include "effect/effect_item_color.h"
#include "effect/object_frames.h"
#include "effect/scene_facts.h"
#include "foundation/exception.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"
#include "media/shader.h"

#include <string>
#include <utility>

namespace Effect {
namespace {

constexpr const char* loadPlace = "Effect::loadFilterShader";

// Adding 15 before the integer division rounds upwards: 20 becomes 35 / 16 * 16 = 32, while 16
// stays 16 and 0 stays 0.
std::size_t roundUp16(std::size_t bytes) { return (bytes + 15) / 16 * 16; }

} // namespace

// Only the upper limit is tested, so a side of exactly maxSide passes, and so does one of zero or
// less.
void checkWorkImageSize(long long width, long long height, std::string_view place) {
    if (width > Media::ResourceBuffer::maxSide || height > Media::ResourceBuffer::maxSide)
        throw System::buildFormattedException(place, "image size too large.", "%lld x %lld", width, height);
}

ImageHandle createWorkImage(long long width, long long height, std::string_view place) {
    checkWorkImageSize(width, height, place);
    // The size check has to come before these casts, which narrow to 32 bits. A negative side
    // becomes 0 here instead of wrapping to a huge unsigned number.
    return std::make_unique<Media::ResourceBuffer>(static_cast<std::uint32_t>(std::max(width, 0LL)),
                                                   static_cast<std::uint32_t>(std::max(height, 0LL)));
}

void throwNoDrawResources(std::string_view place) {
    throw System::buildMessageException(place, "draw resources are not available.");
}

Media::DrawResources& filterDrawResources(std::string_view place) {
    if (!Media::DrawResources::exists()) throwNoDrawResources(place);
    return Media::DrawResources::get();
}

// The returned shader has compiled nothing yet. A compile error or a wrong block size therefore
// surfaces at the first use, not in this call.
std::unique_ptr<Media::PixelShader> loadFilterPixelShader(std::string_view file, std::string_view definitions,
                                                          std::size_t constantBytes) {
    auto shader = std::make_unique<Media::PixelShader>();
    // The names are copied into strings owned by the lambda, because it runs after this call has
    // ended and the caller's views may be gone by then.
    shader->loadOnFirstUse([file = std::string(file), definitions = std::string(definitions),
                            constantBytes]() -> const Media::ShaderBytecode& {
        const auto& bytecode = Media::ShaderCompile::compileVariant({file, Shader::imageParts, ""}, definitions);
        if (constantBytes == 0) return bytecode;
        // The block at binding 0 must be what the class's constant structure fills (blocks are
        // whole 16-byte rows); a shader that reads no block takes none.
        const unsigned block = Media::ShaderCompile::getShaderReflection(bytecode).constantBufferSize;
        // A structure of 20 bytes is accepted with a block of 32 bytes and refused with one of 16
        // or 48.
        if (block != 0 && block != roundUp16(constantBytes))
            throw System::buildFormattedException(loadPlace, "constant block size mismatch.",
                                                  "%s: the shader's block holds %u bytes, the structure %u", file,
                                                  block, static_cast<unsigned>(constantBytes));
        return bytecode;
    });
    return shader;
}

std::unique_ptr<Media::VertexShader> loadFilterVertexShader(std::string_view file) {
    auto shader = std::make_unique<Media::VertexShader>();
    shader->loadOnFirstUse([file = std::string(file)]() -> const Media::ShaderBytecode& {
        return Media::ShaderCompile::compileVariant({file, Shader::vertexParts, ""});
    });
    return shader;
}

// Goes through compileBuiltin with no shared part, unlike the two loaders above, and makes no
// check of a constant block.
std::unique_ptr<Media::ComputeShader> loadFilterComputeShader(std::string_view file, std::string_view definitions) {
    auto shader = std::make_unique<Media::ComputeShader>();
    shader->loadOnFirstUse(
        [file = std::string(file), definitions = std::string(definitions)]() -> const Media::ShaderBytecode& {
            return Media::ShaderCompile::compileBuiltin(file, {}, definitions);
        });
    return shader;
}

int filterShaderCompileCount() { return Media::ShaderCompile::builtinCompileCount(); }

// Wraps the draw routine the shader has now: a copy of it is kept in the new one and runs after
// the binding. A second call would wrap the wrapper.
void sampleWithSlotZero(Media::PixelShader& shader, unsigned units) {
    Media::DrawRoutine routine = shader.drawRoutine;
    shader.drawRoutine = [routine, units](Media::PixelShader& self, const Media::BlendState* blend,
                                          const float* factor) {
        // Repeated at each draw, so the result does not depend on what an earlier draw left on
        // these units.
        for (unsigned unit = 0; unit < units; ++unit) Media::Direct3DService::get().bindSamplerOnUnit(unit, 0);
        routine(self, blend, factor);
    };
}

void bindSampler(std::size_t index) {
    auto& resources = filterDrawResources("Effect::bindSampler");
    Media::Direct3DService::get().setSampler(0, resources.samplerStates[index]);
}

const Media::BlendState* blendState(std::size_t index, std::string_view place) {
    return filterDrawResources(place).blendStates[index];
}

void fillImage(Media::ResourceBuffer& image, const std::array<float, 4>& color, std::size_t blend,
               std::string_view place) {
    auto& resources = filterDrawResources(place);
    resources.shaders.setConstants(Shader::ColorConstants{{color[0], color[1], color[2], color[3]}});
    resources.shaders.image(Shader::Fill).drawNoSource(image, nullptr, resources.blendStates[blend]);
}

void tintImage(Media::ResourceBuffer& image, const EffectItemColor& color, std::string_view place) {
    if (color.none) return;
    // The colour is drawn opaque and the blend state multiplies it by the image's alpha. Under
    // pure red, a pixel of alpha 0.5 ends as (0.5, 0, 0, 0.5), so soft edges stay soft.
    fillImage(image, {color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, 1.0f}, Blend::takeColour, place);
}

void drawOffset(Media::ResourceBuffer& target, Media::ResourceBuffer& source, int dx, int dy,
                const Media::BlendState* blend, std::string_view place) {
    auto& shaders = filterDrawResources(place).shaders;
    // A positive offset moves the picture towards the target's origin: with dx = 10, column 0 of
    // the target takes column 10 of the source.
    shaders.setConstants(Shader::OffsetConstants{{dx, dy}});
    shaders.image(Shader::OffsetCopy).draw(target, source, blend);
}

void addCentered(Media::ResourceBuffer& canvas, Media::ResourceBuffer& image, std::string_view place) {
    const auto* add = blendState(Blend::addColour, place);
    if (canvas.width == image.width && canvas.height == image.height) {
        filterDrawResources(place).shaders.image(Shader::Copy).draw(canvas, image, add);
        return;
    }
    // The signed 64-bit difference lets a canvas larger than the image give a negative offset:
    // widths of 100 and 140 give -20, so the image begins at canvas column 20. Odd differences are
    // cut towards zero, so 101 and 140 give -19.
    const long long dx = (static_cast<long long>(image.width) - canvas.width) / 2;
    const long long dy = (static_cast<long long>(image.height) - canvas.height) / 2;
    drawOffset(canvas, image, static_cast<int>(dx), static_cast<int>(dy), add, place);
}

ImageHandle centeredCopy(Media::ResourceBuffer& source, long long width, long long height, std::string_view place) {
    auto result = createWorkImage(width, height, place);
    // A source 100 wide in a result 160 wide gives -30, a margin of 30 on each side; a result
    // smaller than the source crops it instead. Passing no blend state replaces every pixel, so
    // the new image's first contents do not matter.
    drawOffset(*result, source, static_cast<int>((source.width - width) / 2),
               static_cast<int>((source.height - height) / 2), nullptr, place);
    return result;
}

ImageHandle maskAsPicture(ImageHandle mask, std::string_view place) {
    // A null mask also goes back unchanged, so callers still have to test the result.
    if (!mask || mask->format != Media::Direct3DService::get().maskFormat) return mask;
    auto white = createWorkImage(mask->width, mask->height, place);
    auto& shaders = filterDrawResources(place).shaders;
    shaders.setConstants(Shader::ColorConstants{{1, 1, 1, 1}});
    shaders.image(Shader::TintAlpha).draw(*white, *mask, nullptr);
    return white;
}

// The difference from the object's start is what gets converted, so a time before the start gives
// a negative result.
double secondsFromStart(const EffectContextCommon& context) {
    if (!context.scene || !context.object) return 0;
    return context.sceneFacts().secondsOf(context.time - context.objectFrames().start);
}

void moveCenter(ObjectTransformContext& placement, float dx, float dy) {
    placement.centerX -= dx;
    placement.centerY -= dy;
}

} // namespace Effect
