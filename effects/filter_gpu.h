#pragma once
// What the GPU filters share: the work-image size check, shaders of shaders/ compiled once per
// process, the shared draw resources and the placement-centre move of filters that change the
// image's extent.
#include "effect/effect_base.h"
#include "media/constant_buffer_common.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace Media {
struct BlendState;
class ComputeShader;
class DrawResources;
class PixelShader;
class ResourceBuffer;
class VertexShader;
} // namespace Media

namespace Effect {

class EffectItemColor;

// Work images clamp their sides to 16384, which would crop a grown picture silently: a filter
// whose result would be larger fails instead, with an error naming the size.
void checkWorkImageSize(long long width, long long height, std::string_view place);
// A new work image of the size in the service's pixel format, after the size check.
ImageHandle createWorkImage(long long width, long long height, std::string_view place);

// The shared draw resources; throws when the program runs without them.
Media::DrawResources& filterDrawResources(std::string_view place);

// A fragment shader of shaders/ behind the shared image part, with definitions after the version
// line, loaded when first drawn. The GLSL is compiled to bytecode once per process (file and
// definitions); each call makes a new shader object from it. With `constantBytes` (the size of
// the class's constant structure) a shader whose block at binding 0 differs fails to load.
std::unique_ptr<Media::PixelShader> loadFilterPixelShader(std::string_view file, std::string_view definitions = {},
                                                          std::size_t constantBytes = 0);
// A vertex shader of shaders/ behind the shared vertex part, loaded when first used.
std::unique_ptr<Media::VertexShader> loadFilterVertexShader(std::string_view file);
// A compute shader of shaders/ (it carries its own version line and group shape).
std::unique_ptr<Media::ComputeShader> loadFilterComputeShader(std::string_view file, std::string_view definitions = {});
// How many compilations of shaders/ the program has made in this process.
int filterShaderCompileCount();

// Shaders that sample through the sampler set at pixel-shader slot 0 get it put on their texture
// units (GLSL samplers are not paired with slots).
void sampleWithSlotZero(Media::PixelShader& shader, unsigned units = 1);
// Sets the sampler of the shared list at pixel-shader slot 0 unless it is the one bound there.
void bindSampler(std::size_t index);

// The class's shared record, which exists only when the registry was built with the shared draw
// resources.
[[noreturn]] void throwNoDrawResources(std::string_view place);
template <typename Record>
Record& requireRecord(const std::shared_ptr<Record>& record, std::string_view place) {
    if (!record) throwNoDrawResources(place);
    return *record;
}

// A class's pixel shaders of shaders/ (file and definitions each) and its own constant buffer
// (none for 0 bytes), made once on the prototype and shared by its instances.
template <std::size_t N>
struct ShaderRecord {
    std::array<std::unique_ptr<Media::PixelShader>, N> shaders;
    Media::ConstantBufferCommon constants;
};
struct ShaderFile {
    std::string_view file;
    std::string_view definitions;
};
template <std::size_t N>
std::shared_ptr<ShaderRecord<N>> makeShaderRecord(std::initializer_list<ShaderFile> files, std::size_t constantBytes) {
    auto record = std::make_shared<ShaderRecord<N>>();
    std::size_t index = 0;
    for (const ShaderFile& entry : files)
        record->shaders.at(index++) = loadFilterPixelShader(entry.file, entry.definitions, constantBytes);
    if (constantBytes > 0) record->constants.create(nullptr, constantBytes);
    return record;
}

// Blend states of the shared list that the light and decoration filters draw with.
namespace Blend {
constexpr std::size_t over = 0; // premultiplied source-over
constexpr std::size_t scaleByAlpha = 7; // the target times the drawn alpha
constexpr std::size_t addColour = 11; // colour added, alpha over
constexpr std::size_t addUnder = 12; // colour added, alpha as if drawn under the target
constexpr std::size_t takeColour = 14; // the drawn colour times the target's alpha
constexpr std::size_t addInside = 18; // the drawn colour times the target's alpha added; alpha kept
} // namespace Blend
// A blend state of the shared list; none for the draw routine's default (no blending).
const Media::BlendState* blendState(std::size_t index, std::string_view place);

// The image takes the colour (R, G, B of 0 to 1) with its own alpha; nothing for a colour of none.
void tintImage(Media::ResourceBuffer& image, const EffectItemColor& color, std::string_view place);
// Fills the image through the built-in fill shader with the colour under the blend state.
void fillImage(Media::ResourceBuffer& image, const std::array<float, 4>& color, std::size_t blend,
               std::string_view place);
// Draws the source into the target with the target's pixel p taking the source's texel at
// p + (dx, dy) (transparent outside the source). Without a blend state it replaces the whole target.
void drawOffset(Media::ResourceBuffer& target, Media::ResourceBuffer& source, int dx, int dy,
                const Media::BlendState* blend, std::string_view place);
// Adds the image onto the canvas, centres on centres (integer halves of the size difference).
void addCentered(Media::ResourceBuffer& canvas, Media::ResourceBuffer& image, std::string_view place);
// A new image of the size with the source centred in it and transparent around it.
ImageHandle centeredCopy(Media::ResourceBuffer& source, long long width, long long height, std::string_view place);
// A mask whose luma is read: a figure drawn as coverage alone (the mask format holds no colour)
// becomes its white picture; any other picture is handed back as it is.
ImageHandle maskAsPicture(ImageHandle mask, std::string_view place);
// The time from the object's start in seconds at the context's position (0 without a scene or an
// object): the clock of the filters that move by themselves.
double secondsFromStart(const EffectContextCommon& context);

// Keeps a picture where it was on screen when the image around it grew or shrank unevenly: moves
// the placement centre by -(dx, dy).
void moveCenter(ObjectTransformContext& placement, float dx, float dy);

} // namespace Effect
