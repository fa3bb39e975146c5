// "部分フィルタ" on a frame: the filters after it run on a copy of the frame, which comes back
// wherever the area's mask lets it, against the area's geometry worked out in double.
#include "effect/image_services.h"
#include "effects/basic_effects.h"
#include "effects/object_controls.h"
#include "media/builtin_shader_set.h"
#include "media/render_buffer.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"
#include "model/object.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/movement_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Effect;
using FilterTest::FloatImage;
using FilterTest::Rgba;
using MediaTest::matches;

constexpr int frameWidth = 31, frameHeight = 23;

Rgba pattern(int x, int y) { return {(x % 8) / 8.0f, (y % 4) / 4.0f, 0.5f, 1}; }

// "輝度反転" of an opaque colour, in double.
Rgba invertedLuma(const Rgba& c) {
    const double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    const double u = -0.169 * c[0] - 0.331 * c[1] + 0.5 * c[2];
    const double v = 0.5 * c[0] - 0.419 * c[1] - 0.081 * c[2];
    const double luma = 1 - y;
    return {static_cast<float>(luma + 1.402 * v), static_cast<float>(luma - 0.344 * u - 0.714 * v),
            static_cast<float>(luma + 1.772 * u), 1};
}

class PartFilter : public FilterTest::GpuFilter {
protected:
    void SetUp() override {
        GpuFilter::SetUp();
        setFigureRenderer([](int figure, int width, int height) {
            return Resource::createFigureImage(Resource::ResourceService::get().figures, figure,
                                               static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                               {1, 1, 1, 1}, 65536, false);
        });
        frame = std::make_unique<Media::RenderBuffer>();
        frame->createTexture2D(frameWidth, frameHeight);
        context.transform.target = frame.get();
        fresh();
    }
    // The frame as it was and a partial filter with defaults, followed by "反転" with "輝度反転".
    void fresh() {
        resources->shaders.image(Shader::Copy).drawToRenderBuffer(*frame, *beneath.upload(), nullptr, nullptr);
        part = create<PartEffect>("部分フィルタ");
        auto invert = create<BasicInvert>("反転");
        set(*invert, "輝度反転", 1);
        auto object = std::make_shared<Edit::Object>();
        object->start = 0;
        object->end = 99;
        object->effects = {part, invert};
        context.setObject(object);
    }
    void TearDown() override {
        setFigureRenderer({});
        part.reset();
        context = {};
        frame.reset();
        GpuFilter::TearDown();
    }
    FloatImage run() {
        part->controlVideo(context);
        return read(*frame->createResourceBuffer(true));
    }
    // The frame inverted where `inside` holds, as it was elsewhere.
    std::function<Rgba(int, int)> invertedWhere(std::function<bool(int, int)> inside) const {
        return
            [this, inside](int x, int y) { return inside(x, y) ? invertedLuma(beneath.at(x, y)) : beneath.at(x, y); };
    }

    const FloatImage beneath{frameWidth, frameHeight, pattern};
    std::unique_ptr<Media::RenderBuffer> frame;
    std::shared_ptr<PartEffect> part;
};

TEST_F(PartFilter, TheBackgroundOrAnEmptyAreaGivesAllOrNothing) {
    struct Case {
        const char* what;
        bool background;
        double size;
        bool inverted, whole;
    };
    const Case cases[] = {
        {"background", true, 100, false, true},
        {"background inverted", true, 100, true, false},
        {"size 0", false, 0, false, false},
        {"size 0 inverted", false, 0, true, true},
    };
    for (const auto& c : cases) {
        fresh();
        if (c.background) part->mask.selectFigure(0);
        set(*part, "サイズ", c.size);
        set(*part, "マスクの反転", c.inverted);
        EXPECT_TRUE(matches(run(), invertedWhere([&](int, int) { return c.whole; }), 4e-3f)) << c.what;
    }
}

// Pixels near the rim of the area are left out: the mask there is blended by its sampling.
TEST_F(PartFilter, ACircleFiltersItsInsideAndTheInversionItsOutside) {
    struct Case {
        const char* what;
        double aspect;
        bool inverted;
    };
    const Case cases[] = {
        {"circle", 0, false},
        {"inverted", 0, true},
        {"half as wide", 50, false},
        {"half as high", -50, false},
    };
    const double size = 15, cx = 3, cy = -2;
    for (const auto& c : cases) {
        fresh();
        set(*part, "サイズ", size);
        set(*part, "X", cx);
        set(*part, "Y", cy);
        set(*part, "縦横比", c.aspect);
        set(*part, "マスクの反転", c.inverted);
        const double k = c.aspect * 0.01;
        const double rx = size / 2 * (k > 0 ? 1 - k : 1), ry = size / 2 * (k < 0 ? 1 + k : 1);
        // The normalised distance of a pixel centre from the area centre.
        const auto distance = [&](int x, int y) {
            const double dx = x + 0.5 - (frameWidth / 2.0 + cx), dy = y + 0.5 - (frameHeight / 2.0 + cy);
            return std::hypot(dx / rx, dy / ry);
        };
        const FloatImage result = run();
        int checked = 0;
        for (int y = 0; y < frameHeight; ++y) {
            for (int x = 0; x < frameWidth; ++x) {
                const double d = distance(x, y);
                if (std::abs(d - 1) < 2.0 / std::min(rx, ry)) continue;
                const bool filtered = (d < 1) != c.inverted;
                const Rgba expected = filtered ? invertedLuma(beneath.at(x, y)) : beneath.at(x, y);
                const Rgba actual = result.at(x, y);
                for (int i = 0; i < 4; ++i)
                    ASSERT_NEAR(actual[i], expected[i], 4e-3) << c.what << " at " << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, frameWidth * frameHeight / 2) << c.what;
    }
}

TEST_F(PartFilter, ABlurredAreaFadesAcrossItsRim) {
    set(*part, "サイズ", 15);
    set(*part, "ぼかし", 4);
    const FloatImage result = run();
    const int cx = frameWidth / 2, cy = frameHeight / 2;
    // The centre is filtered, a corner is not, and a point on the rim is a mix of both.
    EXPECT_NEAR(result.at(cx, cy)[0], invertedLuma(beneath.at(cx, cy))[0], 4e-3);
    EXPECT_NEAR(result.at(0, 0)[0], beneath.at(0, 0)[0], 4e-3);
    const Rgba rim = result.at(cx + 7, cy), before = beneath.at(cx + 7, cy), after = invertedLuma(before);
    int channel = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(after[i] - before[i]) > std::abs(after[channel] - before[channel])) channel = i;
    const double mixed = (rim[channel] - before[channel]) / (after[channel] - before[channel]);
    EXPECT_GT(mixed, 0.1);
    EXPECT_LT(mixed, 0.9);
}

TEST_F(PartFilter, AMaskOfCoverageAloneCoversByItsAlpha) {
    // The program draws mask figures in the mask format, which holds no colour.
    setFigureRenderer([](int figure, int width, int height) {
        return Resource::createFigureMask(Resource::ResourceService::get().figures, figure,
                                          static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    });
    set(*part, "サイズ", 15);
    const FloatImage result = run();
    const int cx = frameWidth / 2, cy = frameHeight / 2;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(result.at(cx, cy)[i], invertedLuma(beneath.at(cx, cy))[i], 4e-3) << i;
        EXPECT_NEAR(result.at(1, 1)[i], beneath.at(1, 1)[i], 4e-3) << i;
    }
}

TEST_F(PartFilter, WithoutAFrameNothingIsDrawn) {
    // Without a frame to work on the control has nothing to do and must not fail.
    context.transform.target = nullptr;
    EXPECT_NO_THROW(part->controlVideo(context));
}

} // namespace
