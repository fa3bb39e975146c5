// The service's settings, capability checks and bind cache.
#include "foundation/exception.h"
#include "foundation/format.h"
#include "media/render_buffer.h"
#include "media/shader.h"
#include "platform/gl/gl_calls.h"
#include "tests/media/gpu_fixture.h"

#include <thread>

namespace MediaTest {
namespace {

class Direct3DServiceTest : public GpuTest {};

TEST_F(Direct3DServiceTest, DefaultsAreHalfFloatPixelsAndAlphaMasks) {
    EXPECT_EQ(service->pixelFormat, Media::DxgiFormat::R16G16B16A16Float);
    EXPECT_EQ(service->maskFormat, Media::DxgiFormat::A8Unorm);
    // One sample per pixel means that multisampling is off.
    EXPECT_EQ(service->sampleDesc.count, 1u);
    EXPECT_TRUE(service->loadsSpirv()); // llvmpipe has GL_ARB_gl_spirv
}

TEST_F(Direct3DServiceTest, SameShaderBindsOnceAndSameTargetBindsTwice) {
    Media::PixelShader shader;
    shader.compile("solid.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return 1; }", "main");
    Media::ResourceBuffer target(4, 4);
    // Both entries are cleared so that the first draw has to bind both stages, whatever ran
    // before.
    service->currentPixelShader = nullptr;
    service->currentVertexShader = nullptr; // earlier tests may have left the quad's shader bound
    Gl::resetCallCounts();
    shader.drawNoSource(target, nullptr, nullptr);
    // The second draw finds both shaders still bound and adds no call to the count.
    shader.drawNoSource(target, nullptr, nullptr);
    EXPECT_EQ(Gl::callCount("glUseProgramStages"), 1 + 1); // the pixel shader once, the quad's vertex shader once
    Gl::resetCallCounts();
    service->setRenderTarget(target);
    service->setRenderTarget(target);
    // Targets are bound again even when they are the same; only the shaders go through the cache
    // tested above.
    EXPECT_EQ(Gl::callCount("glBindFramebuffer"), 2);
}

TEST_F(Direct3DServiceTest, GpuLockMakesTheContextCurrentOnAnotherThread) {
    Media::ResourceBuffer image(2, 2);
    std::shared_ptr<Media::ImageBuffer> result;
    std::thread worker([&] {
        // These values are exact in half floats, so the result can be compared with ==.
        const float value[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        image.clear(value);
        result = image.readImageBuffer();
    });
    // Joined before the result is read, as the worker writes it without any lock of its own.
    worker.join();
    EXPECT_EQ(pixel(*result, 1, 1), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(Direct3DServiceTest, ThreadsTakeTurnsWithTheContext) {
    // Each thread draws its own value with its own shader; the shared bind cache must never let
    // one thread's shader stand in for the other's.
    auto run = [](float value, std::shared_ptr<Media::ImageBuffer>& result) {
        Media::PixelShader shader;
        shader.compile("value.hlsl",
                       System::format("float4 main(float4 p : SV_Position) : SV_Target { return %g; }", value), "main");
        Media::ResourceBuffer image(8, 8);
        for (int i = 0; i < 40; ++i) {
            // Cleared to 0 each time, so a draw that did nothing cannot pass with the value of the
            // round before. The other thread may get its turn between these three calls.
            image.clearUav(0.0f);
            shader.drawNoSource(image, nullptr, nullptr);
            result = image.readImageBuffer();
            // Stops at the first wrong pixel and leaves that image in result, so the check after
            // the join sees it.
            if (pixel(*result, 7, 7)[0] != value) {
                return;
            }
        }
    };
    std::shared_ptr<Media::ImageBuffer> first, second;
    // std::thread copies its arguments, so std::ref is needed for the result to reach the variable
    // here.
    std::thread a(run, 0.25f, std::ref(first));
    std::thread b(run, 0.75f, std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ(pixel(*first, 7, 7)[0], 0.25f);
    EXPECT_EQ(pixel(*second, 7, 7)[0], 0.75f);
}

TEST_F(Direct3DServiceTest, HelperImagesFollowTheFrameSize) {
    Media::RenderBuffer frame;
    frame.createTexture2D(8, 4);
    // This call makes the helper image at the frame's size. The reference should not be used past
    // a change of size, which drops the image.
    auto& depth = frame.getDepthBuffer();
    EXPECT_EQ(depth.width, 8u);
    EXPECT_EQ(depth.format, Media::DxgiFormat::R32Float);
    frame.createTexture2D(8, 4); // same size keeps them
    EXPECT_TRUE(frame.hasHelperImages());
    // A new size drops the helpers instead of resizing them; the next request makes them again at
    // 16 x 6.
    frame.createTexture2D(16, 6);
    EXPECT_FALSE(frame.hasHelperImages());
    EXPECT_EQ(frame.getDepthBuffer().width, 16u);
    EXPECT_EQ(frame.getFloatBuffer().height, 6u);
    auto normals = frame.getFloatBuffer().readImageBuffer();
    // A new float buffer is expected to start as {0, 0, 0, -1}; (15, 5) is the last pixel, so the
    // fill must cover the new size.
    EXPECT_EQ(pixel(*normals, 15, 5), (std::array<float, 4>{0, 0, 0, -1}));
}

} // namespace
} // namespace MediaTest
