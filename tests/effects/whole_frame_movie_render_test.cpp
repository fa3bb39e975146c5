// An image that lands unscaled at a whole-pixel offset over the whole frame, with full opacity and
// the normal blend, is copied into the frame instead of drawn when it is an opaque movie frame
// without filters or when the frame holds nothing yet (a blurred or larger image: the rectangle
// the frame covers): whole frames rendered that way hold exactly the image's texels and the values
// of the same object drawn through the textured, blended draw (within the draw tests' tolerance),
// at sizes odd and even; and any placement, opacity, blend, size, or a possibly transparent image
// over something, that could change a pixel still draws, byte for byte as before.
#include "effects/movie_sources.h"
#include "effects/standard_outputs.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "media/yuv_format.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/render_stage.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Effect;

// A movie source whose frames are made here: a YUY2 picture of changing bytes through the real
// conversion (opaque), or a half-float image with alpha from a reader that does not give YUY2.
class MadeMovie : public MovieLoad {
public:
    MadeMovie(std::uint32_t width, std::uint32_t height, bool yuy2) : width_(width), height_(height) { isYuy2 = yuy2; }
    ImageHandle inputVideo(EffectContext&) override {
        if (!isYuy2) return FilterTest::FloatImage(int(width_), int(height_), FilterTest::pattern).upload();
        auto picture = Media::ImageBuffer::create(Media::DxgiFormat::Yuy2, width_, height_);
        std::uint32_t state = 12345;
        for (std::uint32_t y = 0; y < height_; ++y)
            for (std::uint32_t x = 0; x < (width_ + 1) / 2 * 4; ++x) {
                state = state * 1103515245u + 12345u;
                picture->row(y)[x] = static_cast<std::uint8_t>(state >> 23);
            }
        return std::make_unique<Media::ResourceBuffer>(*picture, Media::YuvColorSetting{});
    }
    void prefetchVideo(EffectContext&) override {}

private:
    std::uint32_t width_, height_;
};

// The standard output that records whether it copied the image, from where, and the image's texels.
class WatchedOutput : public VideoOutput {
public:
    void outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image) override {
        origin = landsAsFrame(context, target, image);
        watched = true;
        held = image.heldOnProcessor();
        cropped = image.width != target.width || image.height != target.height;
        texels = image.readPixels("test");
        VideoOutput::outputVideo(context, target, image);
    }
    bool watched = false;
    bool held = false; // the image's texels were on the processor
    bool cropped = false; // the image is larger than the frame
    std::optional<std::array<int, 2>> origin;
    std::shared_ptr<const Media::ImageBuffer> texels;
};

// The standard output that always draws.
class DrawnOutput : public VideoOutput {
public:
    void outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image) override {
        drawObject3D(context, target, image);
    }
};

// Every channel of the copied frame within 1e-3 of the drawn one (relative above 1), the
// tolerance of the draw tests. The textured draw samples a hair off the texel centres (more so on
// larger frames) and the rasteriser cuts its halves toward zero, so the drawn frame differs from
// the texels by up to 2^-10 of the value at many pixels; the copy keeps the texels themselves.
::testing::AssertionResult withinDrawTolerance(const Media::ImageBuffer& copied, const Media::ImageBuffer& drawn) {
    if (copied.width != drawn.width || copied.height != drawn.height || copied.format != drawn.format ||
        copied.format != Media::DxgiFormat::R16G16B16A16Float)
        return ::testing::AssertionFailure() << "different images";
    for (std::uint32_t y = 0; y < copied.height; ++y)
        for (std::uint32_t x = 0; x < copied.width; ++x) {
            const auto kept = PaintTest::pixelAt(copied, x, y), seen = PaintTest::pixelAt(drawn, x, y);
            for (int c = 0; c < 4; ++c)
                if (!(std::abs(kept[c] - seen[c]) <= 1e-3f * std::max(1.0f, std::abs(kept[c]))))
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c
                                                         << ": copied " << kept[c] << ", drawn " << seen[c];
        }
    return ::testing::AssertionSuccess();
}

// Every byte of the frame's pixels those of the image's texels from the origin on.
::testing::AssertionResult holdsTexels(const Media::ImageBuffer& frame, const Media::ImageBuffer& texels,
                                       std::array<int, 2> origin) {
    if (frame.format != texels.format || frame.format != Media::DxgiFormat::R16G16B16A16Float || origin[0] < 0 ||
        origin[1] < 0 || frame.width + std::uint32_t(origin[0]) > texels.width ||
        frame.height + std::uint32_t(origin[1]) > texels.height)
        return ::testing::AssertionFailure() << "the frame is not inside the image";
    constexpr std::size_t pixelBytes = 8;
    for (std::uint32_t y = 0; y < frame.height; ++y)
        if (std::memcmp(frame.row(y), texels.row(y + std::uint32_t(origin[1])) + pixelBytes * std::size_t(origin[0]),
                        pixelBytes * frame.width) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs from the texels";
    return ::testing::AssertionSuccess();
}

enum class Beneath { Nothing, WholeFrame, Block };

struct Setting {
    const char* item;
    double value;
};

struct Case {
    const char* name;
    int width = 64, height = 48; // the scene
    int imageWidth = 0, imageHeight = 0; // 0: the scene's
    bool yuy2 = true;
    Beneath beneath = Beneath::Nothing;
    std::vector<Setting> settings = {};
    const char* filter = nullptr;
    bool copied = false;
    std::array<int, 2> origin = {0, 0}; // the image's texel at the frame's top-left, when copied
};

class WholeFrameMovie : public FilterTest::GpuFilter {
protected:
    void SetUp() override {
        GpuFilter::SetUp();
        MediaTest::useStandardYuvTables();
    }

    // The movie object on layer 1 with the output given, over what the case puts beneath.
    std::shared_ptr<Media::ImageBuffer> render(const Case& c, const std::shared_ptr<VideoOutput>& output) {
        RenderStageTest::Stage stage(c.width, c.height);
        if (c.beneath == Beneath::WholeFrame)
            stage.add(0, PaintTest::block(0, 0, c.width, c.height, {0.5f, 0, 0.25f, 1}));
        if (c.beneath == Beneath::Block) stage.add(0, PaintTest::block(3, 5, 20, 10, {0, 0.5f, 0, 0.5f}));
        const auto imageWidth = static_cast<std::uint32_t>(c.imageWidth ? c.imageWidth : c.width);
        const auto imageHeight = static_cast<std::uint32_t>(c.imageHeight ? c.imageHeight : c.height);
        std::vector<std::shared_ptr<EffectBase>> chain{std::make_shared<MadeMovie>(imageWidth, imageHeight, c.yuy2)};
        if (c.filter) chain.push_back(create<EffectBase>(c.filter));
        for (const auto& setting : c.settings) set(*output, setting.item, setting.value);
        chain.push_back(output);
        stage.add(1, std::move(chain));
        return stage.render(0).image;
    }
};

TEST_F(WholeFrameMovie, TheCopiedFrameMatchesTheDrawnOneAndEveryOtherDrawStillDraws) {
    const Case cases[] = {
        {.name = "plain", .copied = true},
        {.name = "odd sizes", .width = 65, .height = 47, .copied = true},
        {.name = "one pixel", .width = 1, .height = 1, .copied = true},
        {.name = "full HD", .width = 1920, .height = 1080, .copied = true},
        {.name = "HD", .width = 1280, .height = 720, .copied = true},
        {.name = "over a whole frame", .beneath = Beneath::WholeFrame, .copied = true},
        {.name = "over a block", .beneath = Beneath::Block, .copied = true},
        {.name = "half a pixel right", .settings = {{"X", 0.5}}},
        {.name = "half a pixel up", .beneath = Beneath::WholeFrame, .settings = {{"Y", -0.5}}},
        {.name = "a pixel right", .beneath = Beneath::WholeFrame, .settings = {{"X", 1}}},
        {.name = "nearer", .settings = {{"Z", -1}}},
        {.name = "99.99 % opaque", .beneath = Beneath::WholeFrame, .settings = {{"透明度", 0.01}}},
        {.name = "add blend", .beneath = Beneath::WholeFrame, .settings = {{"合成モード", 1}}},
        {.name = "zoomed a little", .settings = {{"拡大率", 100.001}}},
        {.name = "narrowed a little", .settings = {{"縦横比", 0.001}}},
        {.name = "turned a little", .settings = {{"Z軸回転", 0.01}}},
        {.name = "turned about Y", .settings = {{"Y軸回転", 180}}},
        {.name = "centre moved", .settings = {{"中心X", 1}}},
        {.name = "filtered", .filter = "色調補正", .copied = true},
        {.name = "filtered over a whole frame", .beneath = Beneath::WholeFrame, .filter = "色調補正"},
        {.name = "filtered over a block", .beneath = Beneath::Block, .filter = "色調補正"},
        {.name = "a larger image", .imageWidth = 66, .imageHeight = 50, .copied = true, .origin = {1, 1}},
        {.name = "a larger image over a block",
         .imageWidth = 70,
         .imageHeight = 52,
         .beneath = Beneath::Block,
         .copied = true,
         .origin = {3, 2}},
        {.name = "a larger image half a pixel off", .imageWidth = 67, .imageHeight = 50},
        {.name = "a larger image a pixel right",
         .imageWidth = 66,
         .imageHeight = 50,
         .settings = {{"X", 1}},
         .copied = true,
         .origin = {0, 1}},
        {.name = "a larger image past the left edge", .imageWidth = 66, .imageHeight = 50, .settings = {{"X", 2}}},
        {.name = "a larger image past the top edge", .imageWidth = 66, .imageHeight = 50, .settings = {{"Y", 2}}},
        {.name = "a larger image moved by its centre",
         .imageWidth = 66,
         .imageHeight = 50,
         .settings = {{"中心Y", 1}},
         .copied = true,
         .origin = {1, 2}},
        {.name = "a smaller image", .imageWidth = 64, .imageHeight = 46},
        {.name = "a smaller scene",
         .width = 62,
         .height = 48,
         .imageWidth = 64,
         .imageHeight = 48,
         .copied = true,
         .origin = {1, 0}},
        {.name = "an image with alpha", .yuy2 = false, .copied = true},
        {.name = "an image with alpha over a frame", .yuy2 = false, .beneath = Beneath::WholeFrame},
        {.name = "a larger image with alpha",
         .imageWidth = 68,
         .imageHeight = 52,
         .yuy2 = false,
         .copied = true,
         .origin = {2, 2}},
        {.name = "a larger image with alpha over a block",
         .imageWidth = 68,
         .imageHeight = 52,
         .yuy2 = false,
         .beneath = Beneath::Block},
        // The blur grows the image by its radius (5) on every side, with edges fading out.
        {.name = "blurred", .filter = "ぼかし", .copied = true, .origin = {5, 5}},
        {.name = "blurred, odd sizes", .width = 65, .height = 47, .filter = "ぼかし", .copied = true, .origin = {5, 5}},
        {.name = "blurred full HD",
         .width = 1920,
         .height = 1080,
         .filter = "ぼかし",
         .copied = true,
         .origin = {5, 5}},
        {.name = "blurred, three pixels left",
         .settings = {{"X", -3}},
         .filter = "ぼかし",
         .copied = true,
         .origin = {8, 5}},
        {.name = "blurred, five pixels down",
         .settings = {{"Y", 5}},
         .filter = "ぼかし",
         .copied = true,
         .origin = {5, 0}},
        {.name = "blurred, six pixels down", .settings = {{"Y", 6}}, .filter = "ぼかし"},
        {.name = "blurred over a whole frame", .beneath = Beneath::WholeFrame, .filter = "ぼかし"},
        {.name = "blurred over a block", .beneath = Beneath::Block, .filter = "ぼかし"},
        {.name = "blurred, half a pixel right", .settings = {{"X", 0.5}}, .filter = "ぼかし"},
        {.name = "blurred, half a pixel up", .settings = {{"Y", -0.5}}, .filter = "ぼかし"},
        {.name = "blurred and zoomed", .settings = {{"拡大率", 101}}, .filter = "ぼかし"},
        {.name = "blurred and narrowed", .settings = {{"縦横比", 0.001}}, .filter = "ぼかし"},
        {.name = "blurred and nearer", .settings = {{"Z", -1}}, .filter = "ぼかし"},
        {.name = "blurred and turned", .settings = {{"Z軸回転", 0.01}}, .filter = "ぼかし"},
        {.name = "blurred, 99.99 % opaque", .settings = {{"透明度", 0.01}}, .filter = "ぼかし"},
        {.name = "blurred, add blend", .settings = {{"合成モード", 1}}, .filter = "ぼかし"},
    };
    // Crops copied from texels the processor holds, and on the GPU.
    int cropsHeld = 0, cropsOnGpu = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto watched = std::make_shared<WatchedOutput>();
        const auto fast = render(c, watched);
        const auto drawn = render(c, std::make_shared<DrawnOutput>());
        ASSERT_TRUE(fast);
        ASSERT_TRUE(drawn);
        ASSERT_TRUE(watched->watched);
        EXPECT_EQ(watched->origin.has_value(), c.copied);
        if (c.copied && watched->origin) {
            EXPECT_EQ(*watched->origin, c.origin);
            if (watched->cropped) ++(watched->held ? cropsHeld : cropsOnGpu);
            ASSERT_TRUE(watched->texels);
            EXPECT_TRUE(holdsTexels(*fast, *watched->texels, *watched->origin));
            EXPECT_TRUE(withinDrawTolerance(*fast, *drawn));
        } else {
            EXPECT_TRUE(RenderStageTest::sameBytes(*fast, *drawn));
        }
    }
    EXPECT_GT(cropsHeld, 0);
    EXPECT_GT(cropsOnGpu, 0);
}

} // namespace
