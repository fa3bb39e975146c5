#pragma once
// One GPU service for the whole test program (llvmpipe through EGL, no display), and helpers to
// build and read small images.
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace MediaTest {

// Creates the service on first use; it lives until the program ends.
Media::Direct3DService& gpu();

float halfToFloat(std::uint16_t half);
std::uint16_t floatToHalf(float value);

// Pixel (x, y) of an RGBA16F CPU image as four floats.
std::array<float, 4> pixel(const Media::ImageBuffer& image, std::uint32_t x, std::uint32_t y);
// An RGBA16F CPU image filled from rows of RGBA floats.
std::shared_ptr<Media::ImageBuffer> halfImage(std::uint32_t width, std::uint32_t height,
                                              const std::vector<std::array<float, 4>>& pixels);

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override { service = &gpu(); }
    // Tests bind states that live on their stack; forget them so the next test binds afresh.
    void TearDown() override {
        service->currentBlendState = nullptr;
        service->currentRasterizerState = nullptr;
        service->setSampler(0, nullptr);
    }
    Media::Direct3DService* service = nullptr;
};

} // namespace MediaTest
