#pragma once
// The two noise textures of the shared draw resources: 256 x 256 images of one 32-bit float
// channel, the same in every run, stepped from one start state of the hash random generator.
// - the random ramp: every value k / 65535 once, shuffled;
// - the smooth noise: uniform noise blurred with a 3 x 3 kernel (wrapping at the edges) and
//   stretched to span -0.5 to 0.5 exactly.
#include "media/image_buffer.h"
#include "media/resource_buffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Resource {

constexpr std::uint32_t noiseSide = 256;
constexpr std::uint64_t noiseStartState = 0xE6664C4F32C445C6ULL;

// The values row by row; the ramp before or after its shuffle.
std::vector<float> randomRampValues(bool shuffled = true);
std::vector<float> smoothNoiseValues();

// The values as a CPU image (DXGI format 41, pitch 1024) and as a work image of that format.
std::shared_ptr<Media::ImageBuffer> makeNoiseImage(const std::vector<float>& values);
std::unique_ptr<Media::ResourceBuffer> uploadNoiseTexture(const std::vector<float>& values);

} // namespace Resource
