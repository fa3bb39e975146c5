#pragma once
// What the GPU filters share: the work-image size check, shaders of shaders/ compiled once per
// process, the shared draw resources and the placement-centre move of filters that change the
// image's extent.
#include "effect/effect_base.h"

#include <memory>
#include <string_view>

namespace Media {
class ComputeShader;
class DrawResources;
class PixelShader;
class ResourceBuffer;
class VertexShader;
} // namespace Media

namespace Effect {

// Work images clamp their sides to 16384, which would crop a grown picture silently: a filter
// whose result would be larger fails instead, with an error naming the size.
void checkWorkImageSize(long long width, long long height, std::string_view place);
// A new work image of the size in the service's pixel format, after the size check.
ImageHandle createWorkImage(long long width, long long height, std::string_view place);

// The shared draw resources; throws when the program runs without them.
Media::DrawResources& filterDrawResources(std::string_view place);

// A fragment shader of shaders/ behind the shared image part, with definitions after the version
// line. The GLSL is compiled to bytecode once per process (file and definitions); each call makes
// a new shader object from it.
std::unique_ptr<Media::PixelShader> loadFilterPixelShader(std::string_view file, std::string_view definitions = {});
// A vertex shader of shaders/ behind the shared vertex part.
std::unique_ptr<Media::VertexShader> loadFilterVertexShader(std::string_view file);
// A compute shader of shaders/ (it carries its own version line and group shape).
std::unique_ptr<Media::ComputeShader> loadFilterComputeShader(std::string_view file, std::string_view definitions = {});
// How many GLSL compilations the loaders above have made in this process.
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

// The time from the object's start in seconds at the context's position (0 without a scene or an
// object): the clock of the filters that move by themselves.
double secondsFromStart(const EffectContextCommon& context);

// Keeps a picture where it was on screen when the image around it grew or shrank unevenly: moves
// the placement centre by -(dx, dy).
void moveCenter(ObjectTransformContext& placement, float dx, float dy);

} // namespace Effect
