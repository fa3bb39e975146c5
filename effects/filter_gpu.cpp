#include "effects/filter_gpu.h"

#include "effect/effect_item_color.h"
#include "effect/object_frames.h"
#include "effect/scene_facts.h"
#include "foundation/exception.h"
#include "media/builtin_sources.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "platform/gl/shader_compiler.h"

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Effect {
namespace {

constexpr const char* loadPlace = "Effect::loadFilterShader";

struct BytecodeCache {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Media::ShaderBytecode> entries;
    int compiles = 0;
};

BytecodeCache& bytecodeCache() {
    static BytecodeCache cache;
    return cache;
}

std::string_view source(std::string_view name) {
    std::string_view text = Shader::builtinSource(name);
    if (text.empty()) throw System::buildFormattedException(loadPlace, "shader not found.", "%s", std::string(name));
    return text;
}

// The file behind its shared parts (when given; the first carries the version line); definitions
// go right after the version line.
const Media::ShaderBytecode& compiled(std::string_view file, std::initializer_list<std::string_view> shared,
                                      std::string_view definitions, Gl::ShaderStage stage) {
    auto& cache = bytecodeCache();
    std::lock_guard guard(cache.mutex);
    auto key = std::make_pair(std::string(file), std::string(definitions));
    if (auto found = cache.entries.find(key); found != cache.entries.end()) return found->second;
    std::string first(shared.size() == 0 ? source(file) : source(*shared.begin()));
    const std::size_t body = first.find('\n') + 1;
    std::string text = first.substr(0, body);
    text += definitions;
    if (shared.size() == 0) {
        text += "#line 2\n";
        text += first.substr(body);
    } else {
        text += first.substr(body);
        for (auto part = shared.begin() + 1; part != shared.end(); ++part) text += source(*part);
        text += "#line 1\n";
        text += source(file);
    }
    Gl::CompileOutput output = Gl::compileShader(Gl::ShaderLanguage::Glsl, stage, file, text, "main");
    if (!output.succeeded)
        throw System::buildMessageException(loadPlace, "D3DCompile() failed",
                                            std::string(file) + "\n" + output.message);
    ++cache.compiles;
    return cache.entries
        .emplace(std::move(key), Media::ShaderBytecode{stage, std::move(output.words), Gl::ShaderLanguage::Glsl})
        .first->second;
}

} // namespace

void checkWorkImageSize(long long width, long long height, std::string_view place) {
    if (width > Media::ResourceBuffer::maxSide || height > Media::ResourceBuffer::maxSide)
        throw System::buildFormattedException(place, "image size too large.", "%lld x %lld", width, height);
}

ImageHandle createWorkImage(long long width, long long height, std::string_view place) {
    checkWorkImageSize(width, height, place);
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

std::unique_ptr<Media::PixelShader> loadFilterPixelShader(std::string_view file, std::string_view definitions) {
    const auto& bytecode =
        compiled(file, {"builtin_image.glsl", "footprint_sample.glsl"}, definitions, Gl::ShaderStage::Fragment);
    auto shader = std::make_unique<Media::PixelShader>();
    shader->loadFromMemory(bytecode);
    return shader;
}

std::unique_ptr<Media::VertexShader> loadFilterVertexShader(std::string_view file) {
    const auto& bytecode = compiled(file, {"builtin_vertex.glsl"}, {}, Gl::ShaderStage::Vertex);
    auto shader = std::make_unique<Media::VertexShader>();
    shader->loadFromMemory(bytecode);
    return shader;
}

std::unique_ptr<Media::ComputeShader> loadFilterComputeShader(std::string_view file, std::string_view definitions) {
    const auto& bytecode = compiled(file, {}, definitions, Gl::ShaderStage::Compute);
    auto shader = std::make_unique<Media::ComputeShader>();
    shader->loadFromMemory(bytecode);
    return shader;
}

int filterShaderCompileCount() {
    auto& cache = bytecodeCache();
    std::lock_guard guard(cache.mutex);
    return cache.compiles;
}

void sampleWithSlotZero(Media::PixelShader& shader, unsigned units) {
    Media::DrawRoutine routine = shader.drawRoutine;
    shader.drawRoutine = [routine, units](Media::PixelShader& self, const Media::BlendState* blend,
                                          const float* factor) {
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
    fillImage(image, {color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, 1.0f}, Blend::takeColour, place);
}

void drawOffset(Media::ResourceBuffer& target, Media::ResourceBuffer& source, int dx, int dy,
                const Media::BlendState* blend, std::string_view place) {
    auto& shaders = filterDrawResources(place).shaders;
    shaders.setConstants(Shader::OffsetConstants{{dx, dy}});
    shaders.image(Shader::OffsetCopy).draw(target, source, blend);
}

void addCentered(Media::ResourceBuffer& canvas, Media::ResourceBuffer& image, std::string_view place) {
    const auto* add = blendState(Blend::addColour, place);
    if (canvas.width == image.width && canvas.height == image.height) {
        filterDrawResources(place).shaders.image(Shader::Copy).draw(canvas, image, add);
        return;
    }
    const long long dx = (static_cast<long long>(image.width) - canvas.width) / 2;
    const long long dy = (static_cast<long long>(image.height) - canvas.height) / 2;
    drawOffset(canvas, image, static_cast<int>(dx), static_cast<int>(dy), add, place);
}

ImageHandle centeredCopy(Media::ResourceBuffer& source, long long width, long long height, std::string_view place) {
    auto result = createWorkImage(width, height, place);
    drawOffset(*result, source, static_cast<int>((source.width - width) / 2),
               static_cast<int>((source.height - height) / 2), nullptr, place);
    return result;
}

ImageHandle maskAsPicture(ImageHandle mask, std::string_view place) {
    if (!mask || mask->format != Media::Direct3DService::get().maskFormat) return mask;
    auto white = createWorkImage(mask->width, mask->height, place);
    auto& shaders = filterDrawResources(place).shaders;
    shaders.setConstants(Shader::ColorConstants{{1, 1, 1, 1}});
    shaders.image(Shader::TintAlpha).draw(*white, *mask, nullptr);
    return white;
}

double secondsFromStart(const EffectContextCommon& context) {
    if (!context.scene || !context.object) return 0;
    return context.sceneFacts().secondsOf(context.time - context.objectFrames().start);
}

void moveCenter(ObjectTransformContext& placement, float dx, float dy) {
    placement.centerX -= dx;
    placement.centerY -= dy;
}

} // namespace Effect
