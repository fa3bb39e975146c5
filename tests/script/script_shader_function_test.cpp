// obj.pixelshader and obj.computeshader: a script's own HLSL shaders over the object image, the
// frame and the request's cache images, with constants, blend modes and snapshot copies of images
// that a shader both reads and writes; against values worked out on the CPU.
#include "effect/script_shader_cache.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "tests/captured_log.h"
#include "tests/script/pixel_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ScriptTest;

// The shader blocks every test's script carries.
const std::string shaderText = R"(
--[[pixelshader@shift:
Texture2D src : register(t0);
float4 shift(float4 pos : SV_Position) : SV_Target {
    uint w, h;
    src.GetDimensions(w, h);
    int x = min(int(pos.x) + 1, int(w) - 1);
    return src.Load(int3(x, int(pos.y), 0));
}
]]
--[[pixelshader@invert:
Texture2D src : register(t0);
float4 invert(float4 pos : SV_Position) : SV_Target {
    float4 c = src.Load(int3(int(pos.x), int(pos.y), 0));
    return float4(c.a - c.rgb, c.a);
}
]]
--[[pixelshader@rows:
cbuffer values : register(b0) { float4 first; float4 second; };
float4 rows(float4 pos : SV_Position) : SV_Target { return pos.x < 1 ? first : second; }
]]
--[[pixelshader@packed:
cbuffer values : register(b0) { float4 a; float w[3]; float m; };
float4 packed(float4 pos : SV_Position) : SV_Target { return float4(m, w[2], w[1], 1); }
]]
--[[pixelshader@fill:
cbuffer values : register(b0) { float4 colour; };
float4 fill(float4 pos : SV_Position) : SV_Target { return colour; }
]]
--[[pixelshader@sampled:
Texture2D src : register(t0);
SamplerState smp : register(s0);
float4 sampled(float4 pos : SV_Position) : SV_Target {
    return src.Sample(smp, float2((pos.x - 0.5) * 0.5, 0.5));
}
]]
--[[computeshader@stamp:
RWTexture2D<float4> object : register(u0);
RWTexture2D<float4> frame : register(u1);
Texture2D<float4> src : register(t0);
cbuffer values : register(b0) { float4 k; };
[numthreads(1, 1, 1)]
void stamp(uint3 id : SV_DispatchThreadID) {
    float4 before = src.Load(int3(id.xy, 0));
    object[id.xy] = float4(k.x * 0.25, k.y * 0.25, k.z * 0.25, 1 - k.w);
    frame[id.xy] = before;
}
]]
)";

class ShaderHost : public PixelHost {
protected:
    ShaderHost() {
        record->name = "影";
        record->text = shaderText;
        record->folder = folder;
        record->engine = service->findScriptPlugin(GetParam().c_str());
        record->shaders = std::make_shared<Effect::ScriptShaderCache>();
        record->shaders->setSource(record->name, record->folder, record->text);
        effect = std::make_shared<TestScript>(record);
    }

    // Runs the code on a new instance holding the image; the image it holds afterwards.
    Effect::ImageHandle runShader(Effect::ImageHandle image, const std::string& code) {
        recorded().clear();
        auto instance = service->runner().createInstance(*effect, &context);
        instance->setImage(std::move(image));
        instance->run(code, Effect::ScriptOrigin::ScriptFile);
        return instance->takeImage();
    }
    std::string shaderError(const std::string& code, Effect::ImageHandle image = nullptr) {
        try {
            runShader(std::move(image), code);
        } catch (const std::exception& failure) {
            return failure.what();
        }
        return "<no error>";
    }
    FloatImage after(Effect::ImageHandle image, const std::string& code) {
        auto result = runShader(std::move(image), code);
        return result ? MediaTest::readImage(*result) : FloatImage(0, 0, [](int, int) { return Rgba{}; });
    }

    std::shared_ptr<Effect::ScriptRecord> record = std::make_shared<Effect::ScriptRecord>();
    std::shared_ptr<TestScript> effect;
};

INSTANTIATE_TEST_SUITE_P(BothEngines, ShaderHost, ::testing::ValuesIn(engines));

// A gradient of exact halves: pixel x, y is (x / 8, y / 4, 0.5, 1).
FloatImage gradient(int width, int height) {
    return filled(width, height, [](int x, int y) { return Rgba{x / 8.0f, y / 4.0f, 0.5f, 1}; });
}

TEST_P(ShaderHost, AShaderThatReadsItsOutputReadsASnapshot) {
    // Each pixel takes its right neighbour's: drawn into the image it reads, a shader without the
    // snapshot would see pixels it already moved.
    const FloatImage source = gradient(8, 4);
    const FloatImage shifted = after(source.upload(), "obj.pixelshader('shift', 'object', 'object')");
    EXPECT_TRUE(MediaTest::matches(shifted, [&](int x, int y) { return source.at(std::min(x + 1, 7), y); }));
    const FloatImage inverted = after(source.upload(), "obj.pixelshader('invert', 'object', {'object'})");
    EXPECT_TRUE(MediaTest::matches(inverted, [&](int x, int y) {
        const Rgba c = source.at(x, y);
        return Rgba{1 - c[0], 1 - c[1], 1 - c[2], 1};
    }));
}

TEST_P(ShaderHost, ConstantsFillWholeRowsByTheBufferLayout) {
    // Five numbers arrive as eight: the second row is (0.5, 0, 0, 0).
    const FloatImage rows =
        after(solid(2, 1, Rgba{1, 1, 1, 1}).upload(), "obj.pixelshader('rows', 'object', nil, {0.125, 0.25, 0.375, "
                                                      "0.5, 0.625})");
    EXPECT_EQ(rows.at(0, 0), (Rgba{0.125f, 0.25f, 0.375f, 0.5f}));
    EXPECT_EQ(rows.at(1, 0), (Rgba{0.625f, 0, 0, 0}));
    // { float4 a; float w[3]; float m; }: w[k] starts a row each (bytes 16, 32, 48) and m shares
    // the last one (byte 52, list index 13).
    const FloatImage packed =
        after(solid(1, 1, Rgba{1, 1, 1, 1}).upload(), "local t = {} for i = 0, 13 do t[#t + 1] = i / 16 end "
                                                      "obj.pixelshader('packed', 'object', {}, t)");
    EXPECT_EQ(packed.at(0, 0), (Rgba{13 / 16.0f, 12 / 16.0f, 8 / 16.0f, 1}));
}

TEST_P(ShaderHost, AnUnboundSamplerReadsLinearAndClamped) {
    // A black and a white texel: at u = 0 a clamped read is black (wrapping would mix in the
    // white), at u = 0.5 a linear read lies halfway (a point read would take one of them).
    const FloatImage twoTexels = filled(2, 1, [](int x, int) { return x == 0 ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1}; });
    cache->insert("cache:in", std::shared_ptr<Media::ResourceBuffer>(twoTexels.upload()), 2);
    // Whatever an earlier draw left at slot 0 does not count, and is there again afterwards.
    const Media::SamplerState* earlier = MediaTest::drawResources().samplerStates[2];
    gpu.setSampler(0, earlier);
    const FloatImage read = after(solid(2, 1, Rgba{}).upload(), "obj.pixelshader('sampled', 'object', 'cache:in')");
    EXPECT_TRUE(MediaTest::matches(
        read,
        [](int x, int) {
            return x == 0 ? Rgba{0, 0, 0, 1} : Rgba{0.5f, 0.5f, 0.5f, 1};
        },
        1.0f / 255));
    EXPECT_EQ(gpu.samplerAt(0), earlier);
}

TEST_P(ShaderHost, BlendModesComposeTheOutputOverTheTarget) {
    // S = (0.5, 0.25, 0, 0.5) over the half-transparent D = (0.25, 0.125, 0.375, 0.5), premultiplied.
    const Rgba s{0.5f, 0.25f, 0, 0.5f}, d{0.25f, 0.125f, 0.375f, 0.5f};
    struct Case {
        const char* mode;
        Rgba expected;
    };
    const Case cases[] = {
        {nullptr, s},
        {"copy", s},
        {"draw",
         {s[0] + d[0] * (1 - s[3]), s[1] + d[1] * (1 - s[3]), s[2] + d[2] * (1 - s[3]), s[3] + d[3] * (1 - s[3])}},
        {"mask", {d[0] * s[3], d[1] * s[3], d[2] * s[3], d[3] * s[3]}},
        {"add", {s[0] + d[0], s[1] + d[1], s[2] + d[2], s[3] + d[3] * (1 - s[3])}},
    };
    for (const auto& c : cases) {
        const std::string code = std::string("obj.pixelshader('fill', 'object', nil, {0.5, 0.25, 0, 0.5}") +
                                 (c.mode ? std::string(", '") + c.mode + "'" : std::string()) + ")";
        SCOPED_TRACE(code);
        const FloatImage blended = after(solid(2, 2, d).upload(), code);
        EXPECT_TRUE(MediaTest::matches(
            blended, [&](int, int) { return c.expected; }, 1.0f / 255));
    }
    const std::string bogus =
        shaderError("obj.pixelshader('fill', 'object', nil, {1, 1, 1, 1}, 'bogus')", solid(2, 2, d).upload());
    EXPECT_NE(bogus.find("invalid shader blend mode. mode=bogus"), std::string::npos) << bogus;
}

TEST_P(ShaderHost, BufferListsAndShaderNames) {
    cache->getOrCreate("tempbuffer", 8, 4)->clearRenderTarget(std::array<float, 4>{0, 0, 0, 0}.data());
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"obj.pixelshader('invert', {'object', 'tempbuffer'}, {})", "invalid shader output parameter"},
        {"obj.pixelshader('invert', {}, 'object')", "invalid shader output parameter"},
        {"obj.pixelshader('invert', 'nothing', 'object')", "invalid shader output parameter"},
        {"obj.computeshader('stamp', nil, 'object')", "invalid shader output parameter"},
        {"obj.pixelshader('nosuch', 'object', 'object')", "invalid shader name. name=nosuch"},
        {"obj.pixelshader('stamp', 'object', 'object')", "invalid shader name. name=stamp"},
        {"obj.computeshader('invert', 'object', 'object')", "invalid shader name. name=invert"},
        {"obj.pixelshader('invert', {'object', 5 > 4}, 'object')", "bad argument #2"},
        {"obj.pixelshader('invert', 'object')", "bad argument #3"},
        {"obj.pixelshader('invert', 'object', 'object', 'x')", "bad argument #4"},
        {"obj.computeshader('stamp', 'object', 'object', 7)", "bad argument #4"},
        {"obj.computeshader('stamp', 'object', 'object', {}, 1, 1e9)", "bad argument #6"},
        // The name is checked first, then the outputs, then the inputs and the rest.
        {"obj.pixelshader('nosuch')", "invalid shader name. name=nosuch"},
        {"obj.computeshader('nosuch', 5 > 4)", "invalid shader name. name=nosuch"},
        {"obj.pixelshader('invert', 'nothing')", "invalid shader output parameter"},
        {"obj.computeshader('stamp', nil)", "invalid shader output parameter"},
        {"obj.pixelshader('invert', 5 > 4)", "bad argument #2 to 'pixelshader' (string expected, got boolean)"},
        {"obj.computeshader('stamp', 'object')", "bad argument #3 to 'computeshader' (string expected, got no value)"},
        {"obj.pixelshader('invert', 'object', 'object', nil, {})", "bad argument #5"},
        {"obj.computeshader('stamp', 'object', 'object', {}, 'x')", "bad argument #5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string failure = shaderError(c.code, gradient(8, 4).upload());
        EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
    }
    // A cache image never stored is skipped with one log line: the object moves up to unit 0.
    TestSupport::CapturedLog log;
    const FloatImage source = gradient(8, 4);
    runShader(source.upload(), "obj.pixelshader('invert', 'tempbuffer', {'cache:never', 'object'})");
    EXPECT_EQ(log.texts("SCRIPT"), std::vector<std::string>{"invalid buffer type. name=cache:never"});
    EXPECT_TRUE(MediaTest::matches(MediaTest::readImage(*cache->find("tempbuffer")), [&](int x, int y) {
        const Rgba c = source.at(x, y);
        return Rgba{1 - c[0], 1 - c[1], 1 - c[2], 1};
    }));
    // Outside an effect script there is no effect to take shaders from.
    Effect::ScriptRecord movement{.name = "動き",
                                  .text = "obj.pixelshader('invert', 'object', 'object') return 1",
                                  .engine = service->findScriptPlugin(GetParam().c_str())};
    try {
        Effect::runScriptMovement({.record = &movement}, "test");
        ADD_FAILURE() << "ran";
    } catch (const std::exception& failure) {
        EXPECT_NE(std::string(failure.what()).find("not effect script."), std::string::npos) << failure.what();
    }
}

// A shader table that does not compile is reported when the first call asks for a shader, also
// when the call names nothing else.
TEST_P(ShaderHost, AShaderThatDoesNotCompileIsReportedAtTheFirstCallThatNamesIt) {
    record->text =
        "--[[pixelshader@broken:\nfloat4 broken(float4 pos : SV_Position) : SV_Target { return nothing; }\n]]\n";
    record->shaders->setSource(record->name, record->folder, record->text);
    for (const char* code : {"obj.pixelshader('broken')", "obj.computeshader('broken')"}) {
        SCOPED_TRACE(code);
        TestSupport::CapturedLog log;
        const std::string failure = shaderError(code);
        EXPECT_NE(failure.find("invalid shader name. name=broken"), std::string::npos) << failure;
        if (std::string(code).starts_with("obj.pixel")) {
            const auto warnings = log.find("WARN", "Effect::ScriptEffect::CommonResource::createShaderList");
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].text.find("script shader load faild [影]"), std::string::npos) << warnings[0].text;
        }
    }
}

TEST_P(ShaderHost, AComputeShaderWritesItsStorageImagesFromASnapshotOfItsInput) {
    setFrame(solid(16, 16, Rgba{0, 0, 0, 1}));
    const FloatImage source = gradient(16, 16);
    // 8 x 8 groups of one thread: the top-left 8 x 8 pixels of both images. The object is also
    // the input, read from its snapshot; (1, 2, 3) arrive as one row with a zero in w. The frame
    // read afterwards in the same run (into the temporary buffer) has the dispatch's writes.
    const FloatImage stamped = after(source.upload(), "obj.computeshader('stamp', {'object', 'framebuffer'}, "
                                                      "'object', {1, 2, 3}, 8, 8) obj.copybuffer('tmp', 'frm')");
    EXPECT_TRUE(MediaTest::matches(stamped, [&](int x, int y) {
        return x < 8 && y < 8 ? Rgba{0.25f, 0.5f, 0.75f, 1} : source.at(x, y);
    }));
    const auto frameAfter = [&](int x, int y) { return x < 8 && y < 8 ? source.at(x, y) : Rgba{0, 0, 0, 1}; };
    EXPECT_TRUE(MediaTest::matches(readFrame(), frameAfter));
    auto temp = cache->find("tempbuffer");
    ASSERT_TRUE(temp);
    EXPECT_TRUE(MediaTest::matches(MediaTest::readImage(*temp), frameAfter));
    // Counts below 1 dispatch nothing.
    for (const char* counts : {"0, 8", "8, -1", "1, 1, 0"}) {
        SCOPED_TRACE(counts);
        setFrame(solid(16, 16, Rgba{0, 0, 0, 1}));
        const FloatImage untouched = after(source.upload(), std::string("obj.computeshader('stamp', {'object', "
                                                                        "'framebuffer'}, 'object', {1, 2, 3}, ") +
                                                                counts + ")");
        EXPECT_TRUE(MediaTest::matches(untouched, [&](int x, int y) { return source.at(x, y); }));
        EXPECT_TRUE(MediaTest::matches(readFrame(), [](int, int) { return Rgba{0, 0, 0, 1}; }));
    }
}

TEST_P(ShaderHost, ACallThatFailsHalfWayLeavesNothingBound) {
    // A multisampled frame cannot be a storage image: the call fails after the object was bound.
    const unsigned samples = gpu.sampleDesc.count;
    gpu.sampleDesc.count = 4;
    frame = std::make_unique<Media::RenderBuffer>();
    gpu.sampleDesc.count = samples;
    frame->createTexture2D(16, 16);
    ASSERT_GT(frame->samples, 1u);
    context.transform.target = frame.get();
    const auto drawnFrame = [&](const std::string& code) {
        frame->clear(std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}.data());
        runShader(gradient(8, 8).upload(), code);
        return MediaTest::readImage(*frame->createResourceBuffer(true));
    };
    const std::string failing =
        "local ok, message = pcall(obj.computeshader, 'stamp', {'object', 'framebuffer'}, 'object', {1, 2, 3}, 1, 1) "
        "record(tostring(ok)) ";
    drawnFrame(failing);
    EXPECT_EQ(recorded(), std::vector<std::string>{"false"});
    for (unsigned unit = 0; unit < 2; ++unit) {
        EXPECT_EQ(gpu.storageFormatAt(unit).format, 0u) << unit;
        EXPECT_FALSE(gpu.shaderResourceAt(unit)) << unit;
    }
    const FloatImage plain = drawnFrame("obj.draw()");
    const FloatImage afterFailure = drawnFrame(failing + "obj.draw()");
    EXPECT_TRUE(MediaTest::matches(afterFailure, [&](int x, int y) { return plain.at(x, y); }));
}

} // namespace
