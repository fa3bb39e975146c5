// Image files and SVG figures with the services the editor's own start-up builds: the program's
// pictures, a frame saved and read back, and a figure drawn into a work image.
#include "media/direct3d_service.h"
#include "media/image_service.h"
#include "media/resource_buffer.h"
#include "media/svg_document.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <vector>

namespace {

namespace X = TestSupport::X;

float halfToFloat(std::uint16_t half) {
    const int exponent = half >> 10 & 0x1f;
    const float mantissa = static_cast<float>(half & 0x3ff);
    const float value = exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024.0f + mantissa, exponent - 25);
    return half & 0x8000 ? -value : value;
}

std::array<float, 4> halfPixel(const Media::ImageBuffer& image, std::uint32_t x, std::uint32_t y) {
    const auto* p = reinterpret_cast<const std::uint16_t*>(image.row(y)) + x * 4;
    return {halfToFloat(p[0]), halfToFloat(p[1]), halfToFloat(p[2]), halfToFloat(p[3])};
}

TEST(ProgramImageFiles, PicturesFramesAndFiguresUseTheStartedServices) {
    if (!X::open()) GTEST_SKIP() << "no display";
    {
        TestSupport::InProcessProgram program;
        ASSERT_TRUE(Media::ImageService::exists());
        auto& images = Media::ImageService::get();
        const auto picture = images.loadFromResource(133);
        EXPECT_GT(cairo_image_surface_get_width(picture.get()), 0);

        // A 2 x 1 frame with transparency, as the PNG saver hands it over.
        const std::vector<std::uint8_t> frame = {0, 0, 255, 255, 64, 0, 0, 128};
        const std::string file = program.data().file("frame.png");
        images.saveToFile(file, frame.data(), 2, 1, 8, Media::ImageSourceFormat::PremultipliedBgra,
                          Media::ImageContainer::Png);
        const auto image = images.loadFromFile(file);
        ASSERT_EQ(image->width, 2u);
        const std::uint8_t* p = image->row(0);
        EXPECT_EQ(std::vector<int>(p, p + 8), (std::vector<int>{255, 0, 0, 255, 0, 0, 128, 128}));

        // A single-colour figure takes the colour asked for, in the program's pixel format.
        const std::string figure = program.data().file("figure.svg");
        TestSupport::writeFile(figure, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4">)"
                                       R"(<rect width="4" height="2" fill="red"/></svg>)");
        ASSERT_TRUE(Media::SvgDocument::canLoad(figure));
        const auto drawn = Media::SvgDocument::createImage(figure, 8, 8, {0, 0, 1, 1}, Media::DxgiFormat::Unknown);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->format, Media::Direct3DService::get().pixelFormat);
        const auto pixels = drawn->readImageBuffer();
        ASSERT_EQ(pixels->format, Media::DxgiFormat::R16G16B16A16Float) << "the default pixel format";
        // Premultiplied blue in the top half, clear below.
        EXPECT_EQ(halfPixel(*pixels, 4, 1), (std::array<float, 4>{0, 0, 1, 1}));
        EXPECT_EQ(halfPixel(*pixels, 4, 6), (std::array<float, 4>{0, 0, 0, 0}));
    }
    // Released with the program.
    EXPECT_FALSE(Media::ImageService::exists());
}

} // namespace
