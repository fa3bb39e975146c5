#pragma once
// Effects that really paint, with the names, roles and media of the built-in ones they stand for: a
// source giving a W x H image of one premultiplied colour and an output drawing an image with its
// top-left corner at (X, Y), premultiplied over. Frames rendered with them can be read back and
// compared with what the render engine must compose. Header-only, so that the whole-program tests
// of other folders use the same ones, with the request and the pixel checks.
#include "effect/anchor_list.h"
#include "effect/effect_base.h"
#include "media/direct3d_instance.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "render/render_video_worker.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace PaintTest {

using Rgba = std::array<float, 4>;

class ColourSource : public Effect::EffectBase {
public:
    ColourSource(std::uint32_t width, std::uint32_t height, Rgba colour)
        : width_(width), height_(height), colour_(colour) {
        name = "図形";
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Video;
    }
    Effect::ImageHandle inputVideo(Effect::EffectContext&) override {
        auto image = std::make_unique<Media::ResourceBuffer>(width_, height_);
        image->clear(colour_.data());
        return image;
    }

private:
    std::uint32_t width_, height_;
    Rgba colour_;
};

class PlacedOutput : public Effect::EffectBase {
public:
    PlacedOutput(int x, int y) : x_(x), y_(y) {
        name = "標準描画";
        role = Effect::EffectRole::Output;
        media = Effect::EffectMedia::Video;
    }
    void outputVideo(Effect::EffectContext&, Media::RenderBuffer& target, Media::ResourceBuffer& image) override {
        auto& resources = Media::DrawResources::get();
        // Target pixel p shows image pixel p - (x, y); outside the image reads transparent.
        resources.shaders.setConstants(Shader::OffsetConstants{{-x_, -y_}});
        resources.shaders.image(Shader::OffsetCopy).drawWithConstants(target, image, nullptr, resources.blendStates[0]);
    }
    // One whole-object anchor per drawn object, so that tests see the list filled and handed on.
    void publishAnchors(Effect::EffectContext& context, int, int) override {
        context.anchorList->append(9, context.object, nullptr, 100000000, 0);
    }
    Effect::ObjectTransformContext getOutputView(Effect::EffectContext& context) override { return context.transform; }

private:
    int x_, y_;
};

// A chain of the two: a width x height block of the colour with its top-left corner at (x, y).
inline std::vector<std::shared_ptr<Effect::EffectBase>> block(int x, int y, std::uint32_t width, std::uint32_t height,
                                                              Rgba colour) {
    return {std::make_shared<ColourSource>(width, height, colour), std::make_shared<PlacedOutput>(x, y)};
}

// The frame's pixels in its own format, read on the calling thread under the GPU lock.
inline std::shared_ptr<Media::ImageBuffer> readFrame(Media::RenderBuffer& frame) {
    auto gpu = Media::Direct3DService::get().lock();
    return frame.readImageBuffer();
}

inline float halfToFloat(std::uint16_t half) {
    const int exponent = (half >> 10) & 0x1f;
    const int mantissa = half & 0x3ff;
    const float magnitude = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                          : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    return (half & 0x8000) ? -magnitude : magnitude;
}

// A pixel of a frame read back in the working formats (16-bit float or 8-bit RGBA).
inline Rgba pixelAt(const Media::ImageBuffer& image, std::uint32_t x, std::uint32_t y) {
    if (image.format == Media::DxgiFormat::R16G16B16A16Float) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(image.row(y)) + x * 4;
        return {halfToFloat(row[0]), halfToFloat(row[1]), halfToFloat(row[2]), halfToFloat(row[3])};
    }
    const auto* row = image.row(y) + x * 4;
    return {row[0] / 255.0f, row[1] / 255.0f, row[2] / 255.0f, row[3] / 255.0f};
}

struct Frame {
    std::shared_ptr<Media::ImageBuffer> image; // none when the render failed
    std::size_t anchors = 0; // handed on with the frame
};

// A frame (0 unless given) of the worker's scene, requested as the kind and read back in the
// frame's callback; takeAnchors sees the anchors handed on with it.
inline Frame renderFrame(Render::RenderVideoWorker& worker, Render::RenderTaskType type, int number = 0,
                         const std::function<void(Anchor::AnchorList&)>& takeAnchors = {}) {
    std::promise<Frame> rendered;
    auto result = rendered.get_future();
    worker.requestRenderingFrame(type, number, [&](int, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors) {
        Frame frame{readFrame(buffer), anchors.size()};
        if (takeAnchors) takeAnchors(anchors);
        rendered.set_value(std::move(frame));
    });
    worker.coordinatingThread().waitTasks();
    // A failed render calls nothing back.
    if (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return {};
    return result.get();
}

struct Probe {
    int x, y;
    Rgba expected;
};

// Each probed pixel within 0.004 of what it should be.
inline void expectPixels(const Frame& frame, const std::vector<Probe>& probes, const std::string& name) {
    ASSERT_TRUE(frame.image) << name;
    for (const auto& probe : probes) {
        const auto seen = pixelAt(*frame.image, probe.x, probe.y);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(seen[c], probe.expected[c], 0.004f)
                << name << " at (" << probe.x << ", " << probe.y << ") channel " << c;
    }
}

} // namespace PaintTest
