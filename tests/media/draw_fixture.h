#pragma once
// The shared draw states and built-in shaders for the tests (made once, after the GPU service),
// and small float images with the CPU side of the shader comparisons.
#include "foundation/ini_file.h"
#include "media/direct3d_instance.h"
#include "tests/media/gpu_fixture.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MediaTest {

Media::DrawResources& drawResources();

// The text of the exception that the call throws; "" when it throws none.
std::string thrownText(const std::function<void()>& call);

// A "system.conf" document read from the text (through a temporary file).
std::unique_ptr<System::IniFile> configDocument(const std::string& text);
// Sections "YUV2RGB" and "RGB2YUV" with the BT.601 matrices (threshold 0) and a second pair
// named "BT.709" from 720 lines on.
extern const char* const standardYuvConfig;
// Builds the YUV tables from standardYuvConfig.
void useStandardYuvTables();

using Rgba = std::array<float, 4>;

// A small RGBA float image, rows top first; reads outside it give transparent black.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;

    FloatImage(int width, int height, const std::function<Rgba(int, int)>& fill);
    Rgba at(int x, int y) const;
    Rgba clamped(int x, int y) const;
    // As a half-float CPU image (the values must be exact halves) and as a work image.
    std::shared_ptr<Media::ImageBuffer> toImage() const;
    std::unique_ptr<Media::ResourceBuffer> upload() const;
};

FloatImage readImage(Media::ResourceBuffer& image);

// Every pixel of the GPU result against the reference within 1e-3 (relative above 1); the
// message names the first pixels that differ.
::testing::AssertionResult matches(const FloatImage& result, const std::function<Rgba(int, int)>& expected,
                                   float tolerance = 1e-3f);

class DrawTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        resources = &drawResources();
    }
    Shader::BuiltinShaderSet& shaders() { return resources->shaders; }
    Media::DrawResources* resources = nullptr;
};

} // namespace MediaTest
