// The image service as the editor's own start-up builds it: the program's pictures and a frame
// saved and read back through it.
#include "media/image_service.h"
#include "tests/test_support.h"
#include "tests/ui/window/in_process_program.h"
#include "tests/ui/window/x_display.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

namespace X = TestSupport::X;

TEST(ProgramImageService, TheStartedServiceLoadsPicturesAndSavesFrames) {
    if (!X::open()) GTEST_SKIP() << "no display";
    {
        TestSupport::InProcessProgram program;
        ASSERT_TRUE(Media::ImageService::exists());
        auto& images = Media::ImageService::Get();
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
    }
    // Released with the program.
    EXPECT_FALSE(Media::ImageService::exists());
}

} // namespace
