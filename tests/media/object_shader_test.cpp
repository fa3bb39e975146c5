// The 3D object shaders drawn through the vertex lists on llvmpipe: block layouts, the three
// shader sets against CPU expectations (depth test, transparency layer, normals), footprint
// sampling, the transparency resolve and the lighting pass.
#include "foundation/exception.h"
#include "media/constant_buffer_common.h"
#include "media/render_buffer.h"
#include "media/shader.h"
#include "media/vertex_list.h"
#include "platform/gl/gl_calls.h"
#include "tests/media/draw_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace MediaTest {
namespace {

constexpr int frameSize = 4;
constexpr float farDepth = 1e10f;

// Depth value of the rasterizer for a view-space depth d: the shaders take d = 51.2 / z.
float depthFor(float d) { return 51.2f / d; }

// Pixel coordinates with the origin at the frame's centre and y downward, as the camera gives
// them, straight to clip space; z is the rasterizer's depth.
Shader::ObjectConstant screenBlock(int width, int height) {
    Shader::ObjectConstant block;
    block.projection = {
        2.0f / static_cast<float>(width), 0, 0, 0, 0, -2.0f / static_cast<float>(height), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    block.normalWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    block.alpha = 1.0f;
    block.shine = 0.5f;
    return block;
}

// A quad over the pixels [x0, x1) x [y0, y1) of a frame of the given size, at depth d, clockwise
// on screen (a front face) unless `back`.
std::array<std::array<float, 2>, 4> corners(int size, float x0, float y0, float x1, float y1, bool back = false) {
    float h = static_cast<float>(size) * 0.5f;
    std::array<std::array<float, 2>, 4> c = {{{x0 - h, y0 - h}, {x1 - h, y0 - h}, {x1 - h, y1 - h}, {x0 - h, y1 - h}}};
    if (back) {
        std::swap(c[1], c[3]);
    }
    return c;
}

void addColorQuad(Media::VertexListQuadPosColor& list, const std::array<std::array<float, 2>, 4>& quad, float d,
                  Rgba straight) {
    for (const auto& p : quad) {
        list.vertices.push_back({p[0], p[1], depthFor(d), straight[0], straight[1], straight[2], straight[3]});
    }
}

std::vector<float> readScalars(Media::ResourceBuffer& image) {
    auto data = image.readImageBuffer();
    std::vector<float> values;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            float value;
            std::memcpy(&value, data->row(y) + x * 4, 4);
            values.push_back(value);
        }
    }
    return values;
}

FloatImage readFrame(Media::RenderBuffer& frame) {
    auto data = frame.readImageBuffer();
    return FloatImage(static_cast<int>(frame.width), static_cast<int>(frame.height), [&](int x, int y) {
        return pixel(*data, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    });
}

void fill(Media::TextureImage& image, Rgba value) { image.clear(value.data()); }
void fill(Media::TextureImage& image, float value) {
    const float all[4] = {value, value, value, value};
    image.clear(all);
}

Rgba over(Rgba top, Rgba bottom) {
    Rgba out;
    for (int i = 0; i < 4; ++i) {
        out[i] = top[i] + bottom[i] * (1.0f - top[3]);
    }
    return out;
}

::testing::AssertionResult near(Rgba got, Rgba want) {
    for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(got[i] - want[i]) <= 1e-3f)) {
            return ::testing::AssertionFailure()
                   << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3] << ") want (" << want[0]
                   << ", " << want[1] << ", " << want[2] << ", " << want[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

class ObjectShaderTest : public DrawTest {
protected:
    // Binds the frame with `images` helper images (0, 3 or 5), the block, the object's image and the
    // frame copy, then the list's set, and draws it.
    // `pixelShader`, when given, replaces the set's object pixel shader.
    void drawList(Media::VertexList& list, Media::RenderBuffer& frame, int set, const Shader::ObjectConstant& block,
                  Media::ShaderResourceView texture = {}, Media::ShaderResourceView frameCopy = {},
                  std::optional<std::size_t> pixelShader = {}) {
        auto lock = service->lock();
        Media::ResourceBuffer* views[] = {&frame.getDepthBuffer(), &frame.getTempBuffer(), &frame.getDepthBuffer2(),
                                          &frame.getFloatBuffer(), &frame.getFloatBuffer2()};
        service->setRenderTargetAndUav(frame, set == 1 ? 0 : set == 2 ? 3 : 5, views);
        service->setRasterizerState(service->defaultRasterizer());
        service->setBlendState(*resources->blendStates[0], nullptr);
        shaders().uploadObjectConstants(block);
        service->bindShaderResource(0, texture);
        service->bindShaderResource(1, frameCopy);
        if (set == 1) {
            list.bindShaderSet1();
        } else if (set == 2) {
            list.bindShaderSet2();
        } else {
            list.bindShaderSet3();
        }
        if (pixelShader) shaders().objectPixel(*pixelShader).bind();
        if (set == 3) {
            list.drawWithNormal();
        } else {
            list.draw();
        }
        service->bindShaderResource(0, {});
        service->bindShaderResource(1, {});
        Gl::bindFramebuffer(0);
    }

    // The lighting pass over the frame (blend state 10 multiplies it) with the normal records as
    // its texture and the same view ray at every corner.
    void drawLighting(Media::RenderBuffer& frame, Media::ResourceBuffer& normals, const Shader::LightConstant& lights,
                      std::array<float, 3> ray) {
        Media::ConstantBufferCommon lightBuffer;
        lightBuffer.create(&lights, sizeof(lights));
        std::vector<float> vertices;
        for (std::array<float, 2> corner : {std::array<float, 2>{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}) {
            vertices.insert(vertices.end(), {corner[0], corner[1], 0, ray[0], ray[1], ray[2], 0, 0, 0, 0});
        }
        Media::VertexBufferCommon quad;
        quad.create(vertices.data(), 40, 4, Media::PrimitiveTopology::TriangleStrip);
        auto lock = service->lock();
        service->setRenderTarget(frame);
        service->setRasterizerState(service->defaultRasterizer());
        service->setBlendState(*resources->blendStates[10], nullptr);
        lightBuffer.bind(0);
        service->bindShaderResource(0, normals.createShaderResourceView());
        shaders().objectVertex(Shader::VertexLighting).bind();
        shaders().objectPixel(Shader::ObjectLighting).bind();
        service->drawVertexBuffer(quad);
        service->bindShaderResource(0, {});
        Gl::bindFramebuffer(0);
    }

    // A frame with every pixel of target, depth, layer colour and layer depth set.
    std::unique_ptr<Media::RenderBuffer> makeFrame(Rgba background, float depth, Rgba layer, float layerDepth,
                                                   int size = frameSize) {
        auto frame = std::make_unique<Media::RenderBuffer>();
        frame->createTexture2D(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size));
        fill(*frame, background);
        fill(frame->getDepthBuffer(), depth);
        fill(frame->getTempBuffer(), layer);
        fill(frame->getDepthBuffer2(), layerDepth);
        return frame;
    }
};

TEST_F(ObjectShaderTest, BlocksMatchTheirStructs) {
    // The object block as every object vertex shader with normals declares it, and the light block.
    EXPECT_EQ(shaders().objectVertex(Shader::VertexTexturedNormal).reflection().constantOffsets,
              (std::vector<unsigned>{0, 64, 68, 72, 80, 144, 152, 160, 176}));
    EXPECT_EQ(shaders().objectPixel(Shader::ObjectColorDepth).reflection().constantOffsets,
              (std::vector<unsigned>{0, 64, 68, 72, 80, 144, 152, 160, 176}));
    EXPECT_EQ(shaders().objectPixel(Shader::ObjectLighting).reflection().constantOffsets,
              (std::vector<unsigned>{0, 256, 260, 264, 268}));
    EXPECT_EQ(shaders().objectPixel(Shader::ObjectLighting).reflection().constantBufferSize,
              sizeof(Shader::LightConstant));
    EXPECT_EQ(shaders().objectConstantBuffer.size(), sizeof(Shader::ObjectConstant));
}

TEST_F(ObjectShaderTest, VertexInputsLieInTheOrderOfTheVertexFormats) {
    using F = Media::DxgiFormat;
    struct Case {
        std::size_t shader;
        std::vector<std::pair<std::string, F>> inputs;
    };
    const std::vector<std::pair<std::string, F>> textured = {
        {"POSITION", F::R32G32B32Float}, {"TEXUV", F::R32G32Float}, {"COLOR", F::R32Float}};
    const std::vector<std::pair<std::string, F>> texturedNormal = {{"POSITION", F::R32G32B32Float},
                                                                   {"NORMAL", F::R32G32B32Float},
                                                                   {"TEXUV", F::R32G32Float},
                                                                   {"COLOR", F::R32Float}};
    const std::vector<std::pair<std::string, F>> color = {{"POSITION", F::R32G32B32Float},
                                                          {"COLOR", F::R32G32B32A32Float}};
    const std::vector<std::pair<std::string, F>> colorNormal = {
        {"POSITION", F::R32G32B32Float}, {"NORMAL", F::R32G32B32Float}, {"COLOR", F::R32G32B32A32Float}};
    const std::vector<std::pair<std::string, F>> lighting = {{"POSITION", F::R32G32B32Float},
                                                             {"NORMAL", F::R32G32B32Float},
                                                             {"TEXCOORD", F::R32G32Float},
                                                             {"COLOR", F::R32Float}};
    const std::vector<Case> cases = {{0, textured}, {1, textured},    {2, texturedNormal}, {3, color},
                                     {4, color},    {5, colorNormal}, {6, lighting}};
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, F>> got;
        for (const Media::InputElement& element : shaders().objectVertex(c.shader).inputLayout()) {
            got.emplace_back(element.semantic, element.format);
        }
        EXPECT_EQ(got, c.inputs) << "vertex shader " << c.shader;
    }
}

TEST_F(ObjectShaderTest, OrderedVariantsCompileAndAreUsedOnlyWithInterlock) {
    for (std::size_t index : {Shader::ObjectTexturedDepth, Shader::ObjectTexturedNormal, Shader::ObjectColorDepth,
                              Shader::ObjectColorNormal}) {
        Media::ShaderBytecode bytecode = Shader::BuiltinShaderSet::compileObjectPixel(index, true);
        EXPECT_FALSE(bytecode.words.empty()) << index;
    }
    EXPECT_EQ(shaders().orderedObjects(), service->hasOrderedViews());
    EXPECT_FALSE(service->hasOrderedViews()); // llvmpipe: the one-quad-per-draw path is what runs here
}

TEST_F(ObjectShaderTest, EmptyBufferFailsWithTheCreateCall) {
    Media::VertexBufferCommon buffer;
    std::string text = thrownText([&] { buffer.create(nullptr, 28, 0, Media::PrimitiveTopology::TriangleList); });
    EXPECT_NE(text.find("Direct3DService::get().device->CreateBuffer"), std::string::npos) << text;
    EXPECT_NE(text.find("Media::VertexBufferCommon::create"), std::string::npos) << text;
}

TEST_F(ObjectShaderTest, ListsWithoutAWholeQuadDrawNothing) {
    auto frame = makeFrame({0.1f, 0.2f, 0.3f, 1}, farDepth, {0, 0, 0, 0}, farDepth);
    for (int count : {0, 3}) {
        Media::VertexListQuadPosColor list;
        addColorQuad(list, corners(frameSize, 0, 0, 4, 4), 100, {1, 0, 0, 1});
        list.vertices.resize(static_cast<std::size_t>(count));
        EXPECT_NO_THROW(drawList(list, *frame, 2, screenBlock(frameSize, frameSize)));
        EXPECT_NO_THROW(drawList(list, *frame, 3, screenBlock(frameSize, frameSize)));
    }
    EXPECT_TRUE(matches(readFrame(*frame), [](int, int) { return Rgba{0.1f, 0.2f, 0.3f, 1}; }));
}

TEST_F(ObjectShaderTest, SingleQuadGoesThroughTheSharedBufferRefreshedInPlace) {
    auto frame = makeFrame({0, 0, 0, 0}, farDepth, {0, 0, 0, 0}, farDepth);
    Media::VertexListQuadPosColor red, green;
    addColorQuad(red, corners(frameSize, 0, 0, 4, 4), 100, {1, 0, 0, 1});
    addColorQuad(green, corners(frameSize, 0, 0, 2, 4), 100, {0, 1, 0, 1});
    drawList(red, *frame, 1, screenBlock(frameSize, frameSize));
    std::uint32_t name = shaders().objectQuad.buffer.get();
    drawList(green, *frame, 1, screenBlock(frameSize, frameSize));
    EXPECT_EQ(shaders().objectQuad.buffer.get(), name);
    // The CPU copy holds the last quad in strip order: corners 0, 1, 3, 2.
    std::array<float, 7> third;
    std::memcpy(third.data(), shaders().objectQuad.vertices.data() + 2 * 28, 28);
    EXPECT_EQ(third[0], green.vertices[3].x);
    EXPECT_EQ(third[1], green.vertices[3].y);
    EXPECT_TRUE(matches(readFrame(*frame), [](int x, int) { return x < 2 ? Rgba{0, 1, 0, 1} : Rgba{1, 0, 0, 1}; }));
}

// Set 2 (and 3) per pixel: one quad over the whole frame against a stored depth and layer.
struct DepthCase {
    const char* name;
    float storedDepth;
    Rgba layer;
    float layerDepth;
    Rgba source; // straight colour
    float d; // the quad's depth
    int blend;
    // Expected afterwards.
    Rgba target;
    float depth;
    Rgba layerAfter;
    float layerDepthAfter;
};

constexpr Rgba background{0.1f, 0.2f, 0.3f, 1.0f};
constexpr Rgba translucentBackground{0.1f, 0.2f, 0.3f, 0.5f};
constexpr Rgba storedLayer{0.2f, 0.0f, 0.0f, 0.4f};

class DepthAndLayer : public ObjectShaderTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthAndLayer, OnePixelAgainstTheStoredDepthAndLayer) {
    const DepthCase& c = GetParam();
    for (int set : {2, 3}) {
        Rgba start = c.blend ? translucentBackground : background;
        auto frame = makeFrame(start, c.storedDepth, c.layer, c.layerDepth);
        std::unique_ptr<Media::ResourceBuffer> copy = frame->createResourceBuffer(true);
        Media::VertexListQuadPosColor list;
        addColorQuad(list, corners(frameSize, 0, 0, frameSize, frameSize), c.d, c.source);
        Shader::ObjectConstant block = screenBlock(frameSize, frameSize);
        block.blend = c.blend;
        drawList(list, *frame, set, block, {}, copy->createShaderResourceView());
        SCOPED_TRACE(::testing::Message() << "set " << set);
        EXPECT_TRUE(near(readFrame(*frame).at(1, 2), c.target));
        EXPECT_NEAR(readScalars(frame->getDepthBuffer())[5], c.depth, c.depth * 1e-5f);
        EXPECT_TRUE(near(readImage(frame->getTempBuffer()).at(1, 2), c.layerAfter));
        EXPECT_NEAR(readScalars(frame->getDepthBuffer2())[5], c.layerDepthAfter, c.layerDepthAfter * 1e-5f);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, DepthAndLayer,
    ::testing::Values(
        //        name; stored depth, layer, layer depth; source, d, blend;
        //        expected target, depth, layer, layer depth
        // e = 0.5: half strength over the frame, no depth written.
        DepthCase{"OpaqueAtTheStoredDepthHalfStrength", 100, {0, 0, 0, 0}, farDepth, {1, 0.5f, 0, 1}, 100, 0,
                  over({0.5f, 0.25f, 0, 0.5f}, background), 100, {0, 0, 0, 0}, farDepth},
        // More than half a unit behind: nothing changes.
        DepthCase{"BehindTheStoredDepthLeavesEverything", 50, storedLayer, 40, {1, 0, 0, 1}, 100, 0,
                  background, 50, storedLayer, 40},
        DepthCase{"OpaqueInFrontWritesDepth", farDepth, {0, 0, 0, 0}, farDepth, {1, 0, 0, 1}, 100, 0,
                  {1, 0, 0, 1}, 100, {0, 0, 0, 0}, 100},
        // Translucent pixels go into the layer only.
        DepthCase{"TranslucentIntoAnEmptyLayer", farDepth, {0, 0, 0, 0}, farDepth, {0, 1, 0, 0.5f}, 100, 0,
                  background, farDepth, {0, 0.5f, 0, 0.5f}, 100},
        DepthCase{"TranslucentInFrontOfTheLayer", farDepth, storedLayer, 200, {0, 1, 0, 0.5f}, 100, 0,
                  background, farDepth, over({0, 0.5f, 0, 0.5f}, storedLayer), 100},
        DepthCase{"TranslucentBehindTheLayer", farDepth, storedLayer, 50, {0, 1, 0, 0.5f}, 100, 0,
                  background, farDepth, over(storedLayer, {0, 0.5f, 0, 0.5f}), 50},
        // An opaque pixel nearer than the layer clears it; one behind keeps it.
        DepthCase{"OpaqueNearerThanTheLayerClearsIt", farDepth, storedLayer, 200, {1, 0, 0, 1}, 100, 0,
                  {1, 0, 0, 1}, 100, {0, 0, 0, 0}, 100},
        DepthCase{"OpaqueBehindTheLayerKeepsIt", farDepth, storedLayer, 50, {1, 0, 0, 1}, 100, 0,
                  {1, 0, 0, 1}, 100, storedLayer, 50},
        // Add (mode 1) over a half-transparent frame with the layer in front of the surface beneath:
        // the backdrop is frame + layer x (1 - frame alpha) = (0.2, 0.2, 0.3, 0.7).
        DepthCase{"BlendModeSeesTheLayerInFrontOfTheSurface", farDepth, storedLayer, 50, {0.25f, 0.25f, 0.25f, 1}, 100,
                  1, {0.45f, 0.45f, 0.55f, 1}, 100, storedLayer, 50},
        // Without a layer the backdrop is the frame (0.1, 0.2, 0.3, 0.5) alone.
        DepthCase{"BlendModeWithoutALayerSeesTheFrame", farDepth, {0, 0, 0, 0}, farDepth, {0.25f, 0.25f, 0.25f, 1}, 100,
                  1, {0.35f, 0.45f, 0.55f, 1}, 100, {0, 0, 0, 0}, 100}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Set 3 stores the normal record (normal, glossiness) of opaque and front translucent pixels.
TEST_F(ObjectShaderTest, NormalsOfOpaqueAndTranslucentPixels) {
    struct Case {
        const char* name;
        bool back;
        std::array<float, 3> normal; // of the vertices
        Rgba source;
        Rgba layer;
        float layerDepth;
        Rgba normalAfter;
        Rgba transparentNormalAfter;
    };
    const Rgba none{0, 0, 0, -1};
    const Rgba previous{0, 1, 0, 0.25f};
    // clang-format off
    const std::vector<Case> cases = {
        // An empty layer lies at 1e10, so every opaque pixel nearer clears the layer's normal too.
        {"OpaqueFrontFace", false, {0, 0, -2}, {1, 0, 0, 1}, {0, 0, 0, 0}, farDepth, {0, 0, -1, 0.5f}, none},
        {"OpaqueBackFaceTurnsTheNormalOver", true, {0, 0, -1}, {1, 0, 0, 1}, {0, 0, 0, 0}, farDepth,
         {0, 0, 1, 0.5f}, none},
        {"OpaqueBehindTheLayerKeepsItsNormal", false, {0, 0, -1}, {1, 0, 0, 1}, storedLayer, 50,
         {0, 0, -1, 0.5f}, previous},
        // 0.5 >= (1 - 0.5) x 0.4: the new front pixel dominates the layer.
        {"TranslucentInFrontDominating", false, {1, 0, 0}, {0, 1, 0, 0.5f}, storedLayer, 200, none, {1, 0, 0, 0.5f}},
        // 0.1 < (1 - 0.1) x 0.4: the layer keeps its normal.
        {"TranslucentInFrontFaint", false, {1, 0, 0}, {0, 1, 0, 0.1f}, storedLayer, 200, none, previous},
        // Behind the layer: 0.4 < (1 - 0.4) x 0.9 takes the normal.
        {"TranslucentBehindAFaintLayer", false, {1, 0, 0}, {0, 1, 0, 0.9f}, storedLayer, 50, none, {1, 0, 0, 0.5f}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = makeFrame(background, farDepth, c.layer, c.layerDepth);
        fill(frame->getFloatBuffer(), none);
        fill(frame->getFloatBuffer2(), previous);
        Media::VertexListQuadPosColorNorm list;
        for (const auto& p : corners(frameSize, 0, 0, frameSize, frameSize, c.back)) {
            list.vertices.push_back({p[0], p[1], depthFor(100), c.normal[0], c.normal[1], c.normal[2], c.source[0],
                                     c.source[1], c.source[2], c.source[3]});
        }
        drawList(list, *frame, 3, screenBlock(frameSize, frameSize));
        EXPECT_TRUE(near(readImage(frame->getFloatBuffer()).at(2, 1), c.normalAfter));
        EXPECT_TRUE(near(readImage(frame->getFloatBuffer2()).at(2, 1), c.transparentNormalAfter));
    }
}

TEST_F(ObjectShaderTest, NormalsTurnByTheRowsOfNormalWorldAndFaceNormalsComeFromTheQuad) {
    auto frame = makeFrame(background, farDepth, {0, 0, 0, 0}, farDepth);
    fill(frame->getFloatBuffer(), {0, 0, 0, -1});
    Shader::ObjectConstant block = screenBlock(frameSize, frameSize);
    // Rows (0, 1, 0), (-1, 0, 0), (0, 0, 1): (0, 0, -1) stays, (1, 0, 0) becomes (0, -1, 0).
    block.normalWorld = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    block.shine = 0.75f;
    // A flat list without normals: its face normal (0, 0, -1) faces the viewer.
    Media::VertexListQuadPosColor flat;
    addColorQuad(flat, corners(frameSize, 0, 0, 2, 4), 100, {1, 0, 0, 1});
    drawList(flat, *frame, 3, block);
    Media::VertexListQuadPosColorNorm turned;
    for (const auto& p : corners(frameSize, 2, 0, 4, 4)) {
        turned.vertices.push_back({p[0], p[1], depthFor(100), 1, 0, 0, 0, 0, 1, 1});
    }
    drawList(turned, *frame, 3, block);
    FloatImage normals = readImage(frame->getFloatBuffer());
    EXPECT_TRUE(near(normals.at(0, 0), {0, 0, -1, 0.75f}));
    EXPECT_TRUE(near(normals.at(3, 3), {0, -1, 0, 0.75f}));
}

// Set 1: the image (footprint-sampled) times the alpha, or composed by blend mode.
TEST_F(ObjectShaderTest, FlatSetDrawsTheImageTimesItsAlpha) {
    FloatImage image(frameSize, frameSize, [](int x, int y) {
        float a = static_cast<float>(x + 1) / 4.0f;
        return Rgba{a * static_cast<float>(y) / 4.0f, 0.5f * a, 0.25f * a, a};
    });
    auto texture = image.upload();
    auto frame = makeFrame({0, 0, 0, 0}, farDepth, {0, 0, 0, 0}, farDepth);
    auto quad = Media::VertexListQuadPosUvCommon::getQuad(frameSize, frameSize);
    for (auto& v : quad->vertices) {
        v.alpha = 0.5f;
    }
    Shader::ObjectConstant block = screenBlock(frameSize, frameSize);
    block.alpha = 0.5f;
    drawList(*quad, *frame, 1, block, texture->createShaderResourceView());
    // Corner (0, 0) of the texture at the top-left pixel; 1:1 takes one filtered sample.
    EXPECT_TRUE(matches(readFrame(*frame), [&](int x, int y) {
        Rgba c = image.at(x, y);
        return Rgba{c[0] * 0.25f, c[1] * 0.25f, c[2] * 0.25f, c[3] * 0.25f};
    }));

    // Multiply (mode 3) onto the frame; pixels without alpha leave it.
    auto second = makeFrame({0.5f, 0.5f, 1.0f, 1.0f}, farDepth, {0, 0, 0, 0}, farDepth);
    auto copy = second->createResourceBuffer(true);
    FloatImage holes(frameSize, frameSize, [](int x, int) { return x == 0 ? Rgba{0, 0, 0, 0} : Rgba{1, 0.5f, 0, 1}; });
    auto holesTexture = holes.upload();
    for (auto& v : quad->vertices) {
        v.alpha = 1.0f;
    }
    block = screenBlock(frameSize, frameSize);
    block.blend = 3;
    drawList(*quad, *second, 1, block, holesTexture->createShaderResourceView(), copy->createShaderResourceView());
    EXPECT_TRUE(matches(readFrame(*second), [](int x, int) {
        return x == 0 ? Rgba{0.5f, 0.5f, 1.0f, 1.0f} : Rgba{0.5f, 0.25f, 0.0f, 1.0f};
    }));
}

// Footprint sampling of a 1-texel checkerboard drawn smaller: each pixel averages its footprint.
TEST_F(ObjectShaderTest, FootprintSamplingAveragesWhatThePixelCovers) {
    struct Case {
        const char* name;
        int texture;
        int target;
        float shift; // texels added to the texture coordinate
    };
    // 1/8 with pixel centres on texel corners; 1/2 with pixel centres on texel centres, where one
    // filtered sample would read a single black or white texel.
    const std::vector<Case> cases = {{"EighthOnTexelCorners", 64, 8, 0.0f}, {"HalfOnTexelCentres", 64, 32, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatImage checker(c.texture, c.texture, [](int x, int y) {
            return (x + y) % 2 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
        });
        auto texture = checker.upload();
        auto frame = makeFrame({0, 0, 0, 0}, farDepth, {0, 0, 0, 0}, farDepth, c.target);
        Media::VertexListQuadPosUv quad;
        float s = c.shift / static_cast<float>(c.texture);
        float h = static_cast<float>(c.target) * 0.5f;
        quad.vertices = {{-h, -h, 0.5f, s, s, 1, 0},
                         {h, -h, 0.5f, 1 + s, s, 1, 0},
                         {h, h, 0.5f, 1 + s, 1 + s, 1, 0},
                         {-h, h, 0.5f, s, 1 + s, 1, 0}};
        service->setSampler(0, resources->samplerStates[2]); // wrapping: the pattern goes on past the edges
        drawList(quad, *frame, 1, screenBlock(c.target, c.target), texture->createShaderResourceView());
        EXPECT_TRUE(matches(readFrame(*frame), [](int, int) { return Rgba{0.5f, 0.5f, 0.5f, 1}; }));
    }
}

// The forms of the textured flat shader for draws that know every pixel's footprint give, bit for
// bit, what the form that has each pixel measure its own gives: one filtered sample at or above
// the image's size, the block's grid below it (and for a 2 x 2 or 3 x 3 grid the form with the
// grid fixed), each also in its form for the normal blend alone, at shrinking scales, unequal
// axes, a turn and off the frame's edge, over an image whose neighbouring texels all differ.
TEST_F(ObjectShaderTest, KnownFootprintFormsGiveThePerPixelResult) {
    struct Case {
        const char* name;
        float scaleX, scaleY; // of the image on the frame
        float degrees; // turned about the frame's centre
        std::array<std::int32_t, 2> grid; // what every pixel's footprint takes
        float shiftX = 0, shiftY = 0; // pixels the image's centre lies off the frame's
    };
    // Footprints 1 and 0.5 (one sample), 1.33 (2), 3.33 (3), 1.67 x 1.11 (2 x 2), 10 (6), 2.73
    // texels on both axes when turned by 30 degrees (2 x 2), and 1.43 x 1.25 (2 x 2) on a quad of
    // odd size that the frame's top-left corner cuts.
    const std::vector<Case> cases = {{"Same", 1, 1, 0, {1, 1}},
                                     {"Double", 2, 2, 0, {1, 1}},
                                     {"ThreeQuarters", 0.75f, 0.75f, 0, {2, 2}},
                                     {"ThreeTenths", 0.3f, 0.3f, 0, {3, 3}},
                                     {"UnequalAxes", 0.6f, 0.9f, 0, {2, 2}},
                                     {"Tenth", 0.1f, 0.1f, 0, {6, 6}},
                                     {"Turned", 0.5f, 0.5f, 30, {2, 2}},
                                     {"OddAcrossTheEdge", 0.7f, 0.8f, 0, {2, 2}, -21.5f, -17}};
    constexpr int textureSide = 96, target = 48;
    FloatImage image(textureSide, textureSide, [](int x, int y) {
        const float a = static_cast<float>((x * 7 + y * 13) % 17) / 16.0f;
        return Rgba{a * static_cast<float>((x * 3 + y) % 5) / 4.0f, a * 0.5f, a * static_cast<float>(y % 3) / 2.0f, a};
    });
    auto texture = image.upload();
    const auto frameBytes = [](Media::RenderBuffer& frame) {
        auto bytes = frame.readImageBuffer();
        return std::vector<std::uint8_t>(bytes->data.data(),
                                         bytes->data.data() + std::size_t{bytes->pitch} * bytes->height);
    };
    const Rgba background{0.1f, 0.2f, 0.3f, 1};
    auto empty = makeFrame(background, farDepth, {0, 0, 0, 0}, farDepth, target);
    const auto untouched = frameBytes(*empty);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float halfWidth = textureSide * c.scaleX * 0.5f, halfHeight = textureSide * c.scaleY * 0.5f;
        const float turn = c.degrees * 3.14159265f / 180.0f;
        const std::array<std::array<float, 4>, 4> corners = {{{-halfWidth, -halfHeight, 0, 0},
                                                              {halfWidth, -halfHeight, 1, 0},
                                                              {halfWidth, halfHeight, 1, 1},
                                                              {-halfWidth, halfHeight, 0, 1}}};
        Media::VertexListQuadPosUv quad;
        for (const auto& corner : corners)
            quad.vertices.push_back({corner[0] * std::cos(turn) - corner[1] * std::sin(turn) + c.shiftX,
                                     corner[0] * std::sin(turn) + corner[1] * std::cos(turn) + c.shiftY, 0.5f,
                                     corner[2], corner[3], 1, 0});
        std::vector<std::size_t> known = {Shader::ObjectTexturedOneSample, Shader::ObjectTexturedOneSampleOver};
        if (c.grid[0] > 1) known = {Shader::ObjectTexturedKnownGrid, Shader::ObjectTexturedKnownGridOver};
        if (c.grid == std::array<std::int32_t, 2>{2, 2})
            known.insert(known.end(), {Shader::ObjectTexturedGridTwo, Shader::ObjectTexturedGridTwoOver});
        if (c.grid == std::array<std::int32_t, 2>{3, 3})
            known.insert(known.end(), {Shader::ObjectTexturedGridThree, Shader::ObjectTexturedGridThreeOver});
        std::vector<std::size_t> shaders = {Shader::ObjectTextured, Shader::ObjectTexturedOver};
        shaders.insert(shaders.end(), known.begin(), known.end());
        std::vector<std::vector<std::uint8_t>> results;
        for (const std::size_t shader : shaders) {
            auto frame = makeFrame(background, farDepth, {0, 0, 0, 0}, farDepth, target);
            Shader::ObjectConstant block = screenBlock(target, target);
            if (std::find(known.begin(), known.end(), shader) != known.end()) block.drawGrid = c.grid;
            drawList(quad, *frame, 1, block, texture->createShaderResourceView(), {}, shader);
            results.push_back(frameBytes(*frame));
        }
        EXPECT_NE(results[0], untouched);
        for (std::size_t i = 1; i < results.size(); ++i)
            EXPECT_TRUE(results[0] == results[i]) << "object pixel shader " << shaders[i];
    }
}

// Translucent and opaque quads overlapping in one list give what drawing them one by one gives.
TEST_F(ObjectShaderTest, OverlappingQuadsInOneListMatchSeparateDraws) {
    constexpr int size = 8;
    struct Quad {
        std::array<float, 4> rect;
        float d;
        Rgba colour;
    };
    const std::vector<Quad> quads = {
        {{0, 0, 6, 6}, 300, {1, 0, 0, 0.5f}},  {{2, 2, 8, 8}, 200, {0, 1, 0, 0.5f}},  {{1, 3, 7, 5}, 250, {0, 0, 1, 1}},
        {{3, 0, 5, 8}, 100, {1, 1, 0, 0.25f}}, {{0, 4, 8, 8}, 250, {1, 0, 1, 0.75f}},
    };
    auto together = makeFrame(background, farDepth, {0, 0, 0, 0}, farDepth, size);
    auto apart = makeFrame(background, farDepth, {0, 0, 0, 0}, farDepth, size);
    Media::VertexListQuadPosColor all;
    for (const Quad& q : quads) {
        auto c = corners(size, q.rect[0], q.rect[1], q.rect[2], q.rect[3]);
        addColorQuad(all, c, q.d, q.colour);
        Media::VertexListQuadPosColor one;
        addColorQuad(one, c, q.d, q.colour);
        drawList(one, *apart, 3, screenBlock(size, size));
    }
    drawList(all, *together, 3, screenBlock(size, size));
    FloatImage expected = readFrame(*apart);
    EXPECT_TRUE(matches(readFrame(*together), [&](int x, int y) { return expected.at(x, y); }));
    FloatImage expectedLayer = readImage(apart->getTempBuffer());
    EXPECT_TRUE(matches(readImage(together->getTempBuffer()), [&](int x, int y) { return expectedLayer.at(x, y); }));
    EXPECT_EQ(readScalars(together->getDepthBuffer()), readScalars(apart->getDepthBuffer()));
    EXPECT_EQ(readScalars(together->getDepthBuffer2()), readScalars(apart->getDepthBuffer2()));
    FloatImage expectedNormals = readImage(apart->getFloatBuffer2());
    EXPECT_TRUE(
        matches(readImage(together->getFloatBuffer2()), [&](int x, int y) { return expectedNormals.at(x, y); }));
}

// The resolve lays the layer over the frame where it lies in front of the opaque surface.
TEST_F(ObjectShaderTest, ResolveShowsTheLayerOnlyInFrontOfTheSurface) {
    // Surface at 100 everywhere; the layer at 50 (in front) on the left half, 200 (behind) on the right.
    auto frame = makeFrame(background, 100, storedLayer, 200);
    auto nearLayer = Media::makeResourceBuffer(2, frameSize, Media::DxgiFormat::R32Float);
    fill(*nearLayer, 50.0f);
    frame->getDepthBuffer2().copyRegion(*nearLayer, 0, 0, 2, frameSize);
    Media::PixelShader& resolve = shaders().objectPixel(Shader::ObjectResolve);
    {
        auto lock = service->lock();
        Media::ResourceBuffer* views[] = {&frame->getDepthBuffer(), &frame->getTempBuffer(), &frame->getDepthBuffer2()};
        service->setRenderTargetAndUav(*frame, 3, views);
        resolve.drawRoutine(resolve, resources->blendStates[0], nullptr);
        Gl::bindFramebuffer(0);
    }
    EXPECT_TRUE(
        matches(readFrame(*frame), [](int x, int) { return x < 2 ? over(storedLayer, background) : background; }));
}

// The lighting pass against the light model computed on the CPU.
Rgba lightAt(Rgba record, std::array<float, 3> ray, const Shader::LightConstant& lights) {
    auto normalise = [](std::array<float, 3> v) {
        float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return length > 0 ? std::array<float, 3>{v[0] / length, v[1] / length, v[2] / length} : v;
    };
    auto dot = [](std::array<float, 3> a, std::array<float, 3> b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    std::array<float, 3> n = normalise({record[0], record[1], record[2]});
    std::array<float, 3> v = normalise(ray);
    float a = (1 - record[3]) * (1 - record[3]);
    float a2 = a * a;
    float nv = clamp01(dot(n, v));
    float gv = std::sqrt(nv * nv * (1 - a2) + a2);
    Rgba sum{lights.ambient[0], lights.ambient[1], lights.ambient[2], 0};
    for (int i = 0; i < lights.lightNum; ++i) {
        const Media::LightRecord& light = lights.source[i];
        if (light.kind != 1) {
            continue;
        }
        std::array<float, 3> l = light.direction;
        std::array<float, 3> h = normalise({v[0] + l[0], v[1] + l[1], v[2] + l[2]});
        float f = 0.04f + 0.96f * std::pow(1 - clamp01(dot(h, l)), 5.0f);
        float nl = clamp01(dot(n, l));
        float nh = clamp01(dot(n, h));
        float q = nh * nh * (a2 - 1) + 1;
        float distribution = a2 / (q * q);
        float visibility = 0.5f / (nv * std::sqrt(nl * nl * (1 - a2) + a2) + nl * gv + 0.00001f);
        float k = (distribution * visibility * f + (1 - f)) * nl;
        Rgba colour{light.colour[0], light.colour[1], light.colour[2], light.factor};
        for (int c = 0; c < 4; ++c) {
            sum[c] += colour[c] * k;
        }
    }
    return sum;
}

TEST_F(ObjectShaderTest, LightingMultipliesLitPixelsAndLeavesPixelsWithoutANormal) {
    // Normal records per column: facing the viewer, tilted, glossy and tilted the other way, none.
    const std::array<Rgba, frameSize> records = {Rgba{0, 0, -1, 0.7f}, Rgba{0.5f, 0, -1, 0.3f},
                                                 Rgba{-0.25f, 0.5f, -1, 0.95f}, Rgba{0, 0, 0, -1}};
    FloatImage normals(frameSize, frameSize, [&](int x, int) { return records[x]; });
    auto normalImage = normals.upload();
    const Rgba start{0.5f, 0.25f, 1.0f, 1.0f};
    auto frame = makeFrame(start, farDepth, {0, 0, 0, 0}, farDepth);

    Shader::LightConstant lights;
    lights.source[0] = {1, {0, 0, -1}, {0.5f, 0.5f, 0.5f}, 0.5f};
    lights.source[1] = {0, {0, 0, 0}, {0.25f, 0.25f, 0.25f}, 0.0f};
    lights.source[2] = {1, {0.6f, -0.8f, 0}, {1.0f, 0.5f, 0.25f}, 0.0f};
    lights.source[3] = {1, {0, 1, 0}, {9, 9, 9}, 0.0f}; // past lightNum: not used
    lights.lightNum = 3;
    lights.ambient = {0.25f, 0.2f, 0.1f};
    const std::array<float, 3> ray{0.1f, -0.2f, -1.0f};
    drawLighting(*frame, *normalImage, lights, ray);
    EXPECT_TRUE(matches(readFrame(*frame), [&](int x, int) {
        if (records[x][3] < 0) {
            return start;
        }
        Rgba light = lightAt(records[x], ray, lights);
        return Rgba{start[0] * light[0], start[1] * light[1], start[2] * light[2], start[3]};
    }));
}

TEST_F(ObjectShaderTest, PerfectMirrorSeenAlongItsHighlightStaysFinite) {
    // Glossiness 1 makes the roughness 0: along the half vector the distribution is 0 / 0.
    FloatImage normals(1, 1, [](int, int) { return Rgba{0, 0, -1, 1}; });
    auto normalImage = normals.upload();
    auto frame = makeFrame({0.5f, 0.5f, 0.5f, 1}, farDepth, {0, 0, 0, 0}, farDepth, 1);
    Shader::LightConstant lights;
    lights.source[0] = {1, {0, 0, -1}, {1, 1, 1}, 0};
    lights.lightNum = 1;
    drawLighting(*frame, *normalImage, lights, {0, 0, -1});
    // F = 0.04 along the normal, NdotL = 1: the diffuse part 0.96 remains.
    Rgba got = readFrame(*frame).at(0, 0);
    EXPECT_TRUE(near(got, {0.48f, 0.48f, 0.48f, 1})) << got[0];
}

} // namespace
} // namespace MediaTest
