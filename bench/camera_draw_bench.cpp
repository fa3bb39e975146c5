// 100 textured 256 x 256 quads under a perspective camera, lit by two lights, into a 1920 x 1080
// frame with depth and transparency on the software rasteriser: the depth shaders' one-quad-per-
// draw path (what runs without fragment interlock) against the whole list in one draw (what runs
// with it). Each iteration resets the frame's helper images, draws the list, runs the lighting
// pass and the transparency resolve, and reads the frame back.
#include "media/constant_buffer_common.h"
#include "media/direct3d_instance.h"
#include "media/render_buffer.h"
#include "media/shader.h"
#include "media/vertex_list.h"
#include "platform/gl/gl_calls.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int quadCount = 100;

// The camera at (0, 0, -1024) looking along +z with the viewing distance 1024: the view moves
// the world by 1024 along z, the projection keeps pixel sizes in the plane z = 0. Row-vector
// matrices; the block takes them transposed.
Shader::ObjectConstant cameraBlock() {
    constexpr float d = 1024.0f;
    const std::array<float, 16> view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, d, 1};
    const std::array<float, 16> projection = {2 * d / width, 0, 0, 0, 0, -2 * d / height, 0, 0, 0, 0, 0, 1, 0, 0,
                                              d / 20,        0};
    Shader::ObjectConstant block;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += view[r * 4 + k] * projection[k * 4 + c];
            }
            block.projection[c * 4 + r] = sum;
        }
    }
    block.normalWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    block.alpha = 1.0f;
    block.shine = 0.7f;
    return block;
}

// A 10 x 10 grid of overlapping quads at varying depths, every third one translucent.
Media::VertexListQuadPosUv makeQuads() {
    Media::VertexListQuadPosUv list;
    for (int i = 0; i < quadCount; ++i) {
        float x = static_cast<float>(i % 10) * 180.0f - 900.0f;
        float y = static_cast<float>(i / 10) * 100.0f - 500.0f;
        float z = static_cast<float>((i * 37) % 11) * 40.0f;
        float alpha = i % 3 == 0 ? 0.5f : 1.0f;
        list.vertices.push_back({x, y, z, 0, 0, alpha, 0});
        list.vertices.push_back({x + 256, y, z, 1, 0, alpha, 0});
        list.vertices.push_back({x + 256, y + 256, z, 1, 1, alpha, 0});
        list.vertices.push_back({x, y + 256, z, 0, 1, alpha, 0});
    }
    return list;
}

std::shared_ptr<Media::ImageBuffer> makeTexture() {
    auto image = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, 256, 256);
    // Half-float 1.0 in every channel: an opaque white image.
    for (std::uint32_t y = 0; y < 256; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(image->row(y));
        for (std::uint32_t i = 0; i < 256 * 4; ++i) {
            row[i] = 0x3c00;
        }
    }
    return image;
}

void drawFrame(Media::RenderBuffer& frame, Media::VertexListQuadPosUv& quads, Media::ResourceBuffer& texture,
               Media::VertexBufferCommon& lightingQuad, Media::ConstantBufferCommon& lights, bool perQuad) {
    Media::Direct3DService& service = Media::Direct3DService::get();
    Media::DrawResources& resources = Media::DrawResources::get();
    Shader::BuiltinShaderSet& shaders = resources.shaders;
    auto lock = service.lock();
    const float far[4] = {1e10f, 1e10f, 1e10f, 1e10f};
    const float none[4] = {0, 0, 0, -1};
    const float clear[4] = {0, 0, 0, 0};
    const float grey[4] = {0.2f, 0.2f, 0.2f, 1};
    frame.clear(grey);
    frame.getDepthBuffer().clear(far);
    frame.getDepthBuffer2().clear(far);
    frame.getTempBuffer().clear(clear);
    frame.getFloatBuffer().clear(none);
    frame.getFloatBuffer2().clear(none);
    Media::ResourceBuffer* views[] = {&frame.getDepthBuffer(), &frame.getTempBuffer(), &frame.getDepthBuffer2(),
                                      &frame.getFloatBuffer(), &frame.getFloatBuffer2()};
    service.setRenderTargetAndUav(frame, 5, views);
    service.setRasterizerState(service.defaultRasterizer());
    service.setBlendState(*resources.blendStates[0], nullptr);
    shaders.uploadObjectConstants(cameraBlock());
    service.bindShaderResource(0, texture.createShaderResourceView());
    quads.bindShaderSet3();
    if (perQuad) {
        quads.drawWithNormal();
    } else {
        Media::VertexBatch batch = quads.drawVertices(true);
        Media::VertexBufferCommon list;
        list.create(batch.data.data(), batch.stride, batch.count, batch.topology);
        service.bindSamplerOnUnit(0, 0);
        service.drawVertexBuffer(list);
    }
    // Lighting over the frame, then the transparency layer laid over it.
    service.setRenderTarget(frame);
    service.setBlendState(*resources.blendStates[10], nullptr);
    lights.bind(0);
    service.bindShaderResource(0, frame.getFloatBuffer().createShaderResourceView());
    shaders.objectVertex(Shader::VertexLighting).bind();
    shaders.objectPixel(Shader::ObjectLighting).bind();
    service.drawVertexBuffer(lightingQuad);
    service.bindShaderResource(0, {});
    service.setRenderTargetAndUav(frame, 3, views);
    Media::PixelShader& resolve = shaders.objectPixel(Shader::ObjectResolve);
    resolve.drawRoutine(resolve, resources.blendStates[0], nullptr);
    Gl::bindFramebuffer(0);
}

void CameraDraw(benchmark::State& state) {
    bool perQuad = state.range(0) != 0;
    Media::Direct3DService::acquire();
    Media::DrawResources::acquire();
    {
        Media::RenderBuffer frame;
        frame.createTexture2D(width, height);
        Media::VertexListQuadPosUv quads = makeQuads();
        Media::ResourceBuffer texture(*makeTexture());
        Shader::LightConstant block;
        block.source[0] = {1, {0, 0, -1}, {0.6f, 0.6f, 0.6f}, 0.4f};
        block.source[1] = {1, {0.6f, -0.8f, 0}, {0.5f, 0.4f, 0.3f}, 0.0f};
        block.lightNum = 2;
        Media::ConstantBufferCommon lights;
        lights.create(&block, sizeof(block));
        std::vector<float> vertices;
        for (std::array<float, 2> corner : {std::array<float, 2>{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}) {
            vertices.insert(vertices.end(), {corner[0], corner[1], 0, 0, 0, -1, 0, 0, 0, 0});
        }
        Media::VertexBufferCommon lightingQuad;
        lightingQuad.create(vertices.data(), 40, 4, Media::PrimitiveTopology::TriangleStrip);
        // The first frame compiles the programs for the rasteriser; keep it out of the timing.
        drawFrame(frame, quads, texture, lightingQuad, lights, perQuad);
        frame.readImageBuffer();
        for (auto _ : state) {
            drawFrame(frame, quads, texture, lightingQuad, lights, perQuad);
            auto result = frame.readImageBuffer();
            benchmark::DoNotOptimize(result->data.data());
        }
    }
    Media::DrawResources::release();
    Media::Direct3DService::release();
}
// Wall-clock: the rasteriser works on its own threads.
BENCHMARK(CameraDraw)->ArgName("perQuad")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
