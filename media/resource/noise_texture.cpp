/*
 * Computes two square noise fields on the CPU and uploads either as a float texture. Both value
 * functions start from the same constant state, so their results repeat from run to run. The
 * values pass through a CPU image on their way to the texture.
 */
#include "media/resource/noise_texture.h"

#include "foundation/hash_random.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Resource {
namespace {

constexpr std::size_t texelCount = static_cast<std::size_t>(noiseSide) * noiseSide;

} // namespace

std::vector<float> randomRampValues(bool shuffled) {
    std::vector<float> values(texelCount);
    for (std::size_t k = 0; k < texelCount; ++k) values[k] = static_cast<float>(k) / 65535.0f;
    if (!shuffled) return values;
    std::uint64_t state = noiseStartState;
    for (std::size_t i = 0; i < texelCount; ++i) {
        for (int round = 0; round < 4; ++round) {
            state = System::HashRandom::next(state);
            // The low 16 bits pick one of 65536 positions, which is exactly texelCount; a smaller
            // noiseSide would index past the end. Swapping only moves values, so each ramp step
            // still occurs once.
            std::swap(values[i], values[state & 0xFFFF]);
        }
    }
    return values;
}

std::vector<float> smoothNoiseValues() {
    std::vector<float> noise(texelCount);
    std::uint64_t state = noiseStartState;
    for (float& value : noise) {
        state = System::HashRandom::next(state);
        value = System::HashRandom::uniform(state);
    }
    const int side = static_cast<int>(noiseSide);
    const auto at = [&](int x, int y) {
        // Adding side first keeps the remainder from going negative: x = -1 reads column 255, and
        // x = 256 reads column 0.
        return noise[static_cast<std::size_t>((y + side) % side) * side + static_cast<std::size_t>((x + side) % side)];
    };
    std::vector<float> smooth(texelCount);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // The weights add up to 16 and are not divided out, because the stretch below cancels
            // any common factor.
            smooth[static_cast<std::size_t>(y) * side + x] =
                4 * at(x, y) + 2 * (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) +
                (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1));
        }
    }
    const auto [low, high] = std::minmax_element(smooth.begin(), smooth.end());
    // Copied out before the loop, which overwrites the elements that low and high point to.
    const float minimum = *low;
    const float range = *high - minimum;
    for (float& value : smooth) value = (value - minimum) / range - 0.5f;
    return smooth;
}

// Expects texelCount values; row 1 starts at value 256.
std::shared_ptr<Media::ImageBuffer> makeNoiseImage(const std::vector<float>& values) {
    auto image = Media::ImageBuffer::create(Media::DxgiFormat::R32Float, noiseSide, noiseSide);
    for (std::uint32_t y = 0; y < noiseSide; ++y) {
        std::memcpy(image->row(y), values.data() + static_cast<std::size_t>(y) * noiseSide, noiseSide * sizeof(float));
    }
    return image;
}

std::unique_ptr<Media::ResourceBuffer> uploadNoiseTexture(const std::vector<float>& values) {
    const auto image = makeNoiseImage(values);
    auto texture = std::make_unique<Media::ResourceBuffer>(noiseSide, noiseSide, Media::DxgiFormat::R32Float);
    texture->createTexture2D(image.get());
    return texture;
}

} // namespace Resource
